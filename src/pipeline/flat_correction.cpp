#include "pipeline/flat_correction.h"

#include "image/cpu_flags.h"
#include "pipeline/channel_scale.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace orvista {

void CaptureFlatFrame(const TRGBTexture& display, TRGBTexture& flatFrame,
                      std::vector<float>& factors) {
  const size_t n = display.PixelCount();
  factors.resize(n);
  const size_t copy = std::min(n, flatFrame.PixelCount());
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = display.Image.Pixels[i];
    if (i < copy) flatFrame.Image.Pixels[i] = p;
    const float m = static_cast<float>(RedOf(p) + GreenOf(p) + BlueOf(p)) / 3.0f;
    factors[i] = m != 0.0f ? 255.0f / m : 0.0f;
  }
}

void FlatCorrectPixels_C(uint32_t* pixels, const float* factors, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    const float f = factors[i];
    pixels[i] = (p & 0xFF000000u) | (ScaleChannelRounded(RedOf(p), f) << 16) |
                (ScaleChannelRounded(GreenOf(p), f) << 8) | ScaleChannelRounded(BlueOf(p), f);
  }
}

void FlatCorrect(TRGBTexture& frame, const std::vector<float>& factors) {
  const size_t n = std::min(frame.PixelCount(), factors.size());
  const uint32_t flags = CpuFlags();
  auto routine = (flags & kCpuAVX2)   ? FlatCorrectPixels_AVX2
                 : (flags & kCpuSSE2) ? FlatCorrectPixels_SSE2
                                      : FlatCorrectPixels_C;
  routine(frame.Data(), factors.data(), n);
}

void BinPixels2x2_C(uint32_t* pixels, int32_t width, int32_t height) {
  const size_t w = static_cast<size_t>(width);
  for (int32_t b = 0; b < height / 2; ++b) {
    for (int32_t c = 0; c < width / 2; ++c) {
      const size_t p = 2 * static_cast<size_t>(b) * w + 2 * static_cast<size_t>(c);
      const uint32_t q[4] = {pixels[p], pixels[p + 1], pixels[p + w], pixels[p + w + 1]};
      uint32_t r = 0, g = 0, bl = 0;
      for (uint32_t v : q) {
        r += RedOf(v);
        g += GreenOf(v);
        bl += BlueOf(v);
      }
      const uint32_t out = MakePixel(std::min(r, 255u), std::min(g, 255u), std::min(bl, 255u));
      pixels[p] = pixels[p + 1] = pixels[p + w] = pixels[p + w + 1] = out;
    }
  }
}

void BinPixels2x2(TRGBTexture& frame) {
  if (frame.PixelCount() < static_cast<size_t>(frame.Width()) * static_cast<size_t>(frame.Height()))
    return;
  ((CpuFlags() & kCpuSSE2) ? BinPixels2x2_SSE2 : BinPixels2x2_C)(frame.Data(), frame.Width(), frame.Height());
}

#if defined(__SSE2__)

void FlatCorrectPixels_SSE2(uint32_t* pixels, const float* factors, size_t count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i byte3 = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + i));
    const __m128i c16 = _mm_unpacklo_epi8(v, zero);
    const __m128i c0 = _mm_unpacklo_epi16(c16, zero);  // pixel i: B G R X as int32
    const __m128i c1 = _mm_unpackhi_epi16(c16, zero);  // pixel i + 1
    const __m128d f0 = _mm_set1_pd(static_cast<double>(factors[i]));
    const __m128d f1 = _mm_set1_pd(static_cast<double>(factors[i + 1]));
    // cvtpd rounds to nearest, ties to even, in the default rounding mode.
    const __m128i r0 = _mm_unpacklo_epi64(_mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(c0), f0)),
                                          _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(c0, 8)), f0)));
    const __m128i r1 = _mm_unpacklo_epi64(_mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(c1), f1)),
                                          _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(c1, 8)), f1)));
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(r0, r1), zero);
    const __m128i out = _mm_or_si128(_mm_and_si128(v, byte3), _mm_andnot_si128(byte3, packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + i), out);
  }
  FlatCorrectPixels_C(pixels + i, factors + i, count - i);
}

void BinPixels2x2_SSE2(uint32_t* pixels, int32_t width, int32_t height) {
  const size_t w = static_cast<size_t>(width);
  const size_t blocks = static_cast<size_t>(width / 2);
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  for (int32_t b = 0; b < height / 2; ++b) {
    uint32_t* row0 = pixels + 2 * static_cast<size_t>(b) * w;
    uint32_t* row1 = row0 + w;
    size_t c = 0;
    for (; c + 2 <= blocks; c += 2) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 2 * c));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + 2 * c));
      // Saturating sums in any order equal the saturated total.
      const __m128i s = _mm_adds_epu8(a, d);
      const __m128i t = _mm_adds_epu8(s, _mm_srli_epi64(s, 32));
      const __m128i out = _mm_and_si128(_mm_shuffle_epi32(t, _MM_SHUFFLE(2, 2, 0, 0)), colour);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row0 + 2 * c), out);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row1 + 2 * c), out);
    }
    for (; c < blocks; ++c) {
      // The last block of an odd block count: the reference rule on a 2 x 2 view.
      uint32_t q[4] = {row0[2 * c], row0[2 * c + 1], row1[2 * c], row1[2 * c + 1]};
      BinPixels2x2_C(q, 2, 2);
      row0[2 * c] = row0[2 * c + 1] = row1[2 * c] = row1[2 * c + 1] = q[0];
    }
  }
}

#endif

#if defined(__x86_64__) || defined(__i386__)

// Four pixels per step: each pixel's channels become four doubles (the product of an 8-bit value
// and a 32-bit float is exact there), one multiply by its factor, and a conversion that rounds to
// nearest with ties to even, as the reference does.
__attribute__((target("avx2"))) static inline __m128i ScaleChannels_AVX2(__m128i channels,
                                                                          float f) {
  return _mm256_cvtpd_epi32(
      _mm256_mul_pd(_mm256_cvtepi32_pd(channels), _mm256_set1_pd(static_cast<double>(f))));
}

__attribute__((target("avx2"))) void FlatCorrectPixels_AVX2(uint32_t* pixels, const float* factors,
                                                            size_t count) {
  const __m128i byte3 = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
    const __m256i c01 = _mm256_cvtepu8_epi32(v);                      // pixels i, i + 1
    const __m256i c23 = _mm256_cvtepu8_epi32(_mm_srli_si128(v, 8));  // pixels i + 2, i + 3
    const __m128i r0 = ScaleChannels_AVX2(_mm256_castsi256_si128(c01), factors[i]);
    const __m128i r1 = ScaleChannels_AVX2(_mm256_extracti128_si256(c01, 1), factors[i + 1]);
    const __m128i r2 = ScaleChannels_AVX2(_mm256_castsi256_si128(c23), factors[i + 2]);
    const __m128i r3 = ScaleChannels_AVX2(_mm256_extracti128_si256(c23, 1), factors[i + 3]);
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(r0, r1), _mm_packs_epi32(r2, r3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i),
                     _mm_or_si128(_mm_and_si128(v, byte3), _mm_andnot_si128(byte3, packed)));
  }
  // Clean upper registers before the plain tail and the SSE stages after it, in every build.
  _mm256_zeroupper();
  FlatCorrectPixels_C(pixels + i, factors + i, count - i);
}

#else

void FlatCorrectPixels_AVX2(uint32_t* pixels, const float* factors, size_t count) {
  FlatCorrectPixels_C(pixels, factors, count);
}

#endif

#if !defined(__SSE2__)

void FlatCorrectPixels_SSE2(uint32_t* pixels, const float* factors, size_t count) {
  FlatCorrectPixels_C(pixels, factors, count);
}
void BinPixels2x2_SSE2(uint32_t* pixels, int32_t width, int32_t height) {
  BinPixels2x2_C(pixels, width, height);
}

#endif

}  // namespace orvista
