#include "pipeline/stack_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "image/cpu_flags.h"
#include "pipeline/channel_scale.h"
#include "image/rgb_texture.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace orvista {
namespace {

// The reference combination of pixels first..count-1: the tail after the vector loops.
template <bool Minimum>
void CombineTail(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t first,
                 size_t count);

// The scaled value of every possible channel sum 0..maxSum, so the per-pixel work is a lookup
// giving exactly ScaleChannelRounded's result.
std::vector<uint8_t> ScaleTable(int32_t maxSum, float f) {
  std::vector<uint8_t> t(static_cast<size_t>(maxSum) + 1);
  for (int32_t s = 0; s <= maxSum; ++s) t[static_cast<size_t>(s)] = static_cast<uint8_t>(ScaleChannelRounded(s, f));
  return t;
}

inline uint32_t KeepByte3(uint32_t old, uint32_t rgb) { return (old & 0xFF000000u) | rgb; }

}  // namespace

void CombineAverage_C(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    int64_t r = 0, g = 0, b = 0;
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t p = frames[k][i];
      r += RedOf(p);
      g += GreenOf(p);
      b += BlueOf(p);
    }
    out[i] = KeepByte3(out[i], (ScaleChannelRounded(r, f) << 16) | (ScaleChannelRounded(g, f) << 8) | ScaleChannelRounded(b, f));
  }
}

void CombineMinimum_C(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t r = 255, g = 255, b = 255;
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t p = frames[k][i];
      r = std::min(r, RedOf(p));
      g = std::min(g, GreenOf(p));
      b = std::min(b, BlueOf(p));
    }
    out[i] = KeepByte3(out[i], (ScaleChannelRounded(r, f) << 16) | (ScaleChannelRounded(g, f) << 8) | ScaleChannelRounded(b, f));
  }
}

namespace {
template <bool Minimum>
void CombineTail(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t first,
                 size_t count) {
  if (first >= count) return;
  std::vector<const uint32_t*> t(frames, frames + n);
  for (const uint32_t*& p : t) p += first;
  (Minimum ? CombineMinimum_C : CombineAverage_C)(t.data(), n, f, out + first, count - first);
}
}  // namespace

void AmplifyPixels_C(uint32_t* pixels, size_t count, int32_t factor) {
  auto amp = [factor](uint32_t c) -> uint32_t {
    const int64_t v = static_cast<int64_t>(c) * factor;
    return v <= 0 ? 0u : (v >= 255 ? 255u : static_cast<uint32_t>(v));
  };
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    pixels[i] = KeepByte3(p, (amp(RedOf(p)) << 16) | (amp(GreenOf(p)) << 8) | amp(BlueOf(p)));
  }
}

void AccumulatePixels_C(uint32_t* display, const uint32_t* frame, size_t count, int32_t n) {
  const int64_t nn = n;
  auto blend = [nn](uint32_t d, uint32_t r) -> uint32_t {
    return static_cast<uint32_t>((static_cast<int64_t>(d) * nn + r) / (nn + 1));
  };
  for (size_t i = 0; i < count; ++i) {
    const uint32_t d = display[i];
    const uint32_t r = frame[i];
    display[i] = KeepByte3(d, (blend(RedOf(d), RedOf(r)) << 16) |
                                  (blend(GreenOf(d), GreenOf(r)) << 8) |
                                  blend(BlueOf(d), BlueOf(r)));
  }
}

#if defined(__SSE2__)

// Sums (or minima) of four pixels' channels over all frames in 16-bit lanes, then the table.
template <bool Minimum>
void CombineSSE2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count) {
  const std::vector<uint8_t> table = ScaleTable(Minimum ? 255 : 255 * n, f);
  const __m128i zero = _mm_setzero_si128();
  alignas(16) uint16_t lanes[16];
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i lo, hi;
    if (Minimum) {
      __m128i m = _mm_set1_epi8(static_cast<char>(0xFF));
      for (int32_t k = 0; k < n; ++k)
        m = _mm_min_epu8(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames[k] + i)));
      lo = _mm_unpacklo_epi8(m, zero);
      hi = _mm_unpackhi_epi8(m, zero);
    } else {
      lo = hi = zero;
      for (int32_t k = 0; k < n; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames[k] + i));
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
      }
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 8), hi);
    for (int p = 0; p < 4; ++p) {
      const uint16_t* s = lanes + 4 * p;
      out[i + p] = KeepByte3(out[i + p], table[s[0]] | (static_cast<uint32_t>(table[s[1]]) << 8) |
                                             (static_cast<uint32_t>(table[s[2]]) << 16));
    }
  }
  CombineTail<Minimum>(frames, n, f, out, i, count);
}

void CombineAverage_SSE2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count) {
  // 16-bit lanes hold sums of up to 257 frames.
  if (n > 257) return CombineAverage_C(frames, n, f, out, count);
  CombineSSE2<false>(frames, n, f, out, count);
}

void CombineMinimum_SSE2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count) {
  CombineSSE2<true>(frames, n, f, out, count);
}

void AmplifyPixels_SSE2(uint32_t* pixels, size_t count, int32_t factor) {
  // Any factor of 255 or more saturates every non-zero channel, like 255 itself.
  const int32_t k = std::clamp(factor, 0, 255);
  const __m128i zero = _mm_setzero_si128();
  const __m128i mul = _mm_set1_epi16(static_cast<short>(k));
  const __m128i max = _mm_set1_epi16(255);
  const __m128i byte3 = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), mul);
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), mul);
    // min(x, 255) for unsigned 16-bit x: x - max(x - 255, 0).
    lo = _mm_sub_epi16(lo, _mm_subs_epu16(lo, max));
    hi = _mm_sub_epi16(hi, _mm_subs_epu16(hi, max));
    const __m128i r = _mm_packus_epi16(lo, hi);
    const __m128i blended = _mm_or_si128(_mm_and_si128(v, byte3), _mm_andnot_si128(byte3, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), blended);
  }
  AmplifyPixels_C(pixels + i, count - i, factor);
}

// (d * n + r) div (n + 1) = d + floor((r - d) / m) with m = n + 1, since d * n + r = d * m + r - d.
// For m above 255 the floor is 0 or -1; otherwise r - d is shifted by K * m into 0..765 and
// divided in 16-bit lanes by a reciprocal multiply that can fall short by one, then corrected.
void AccumulatePixels_SSE2(uint32_t* display, const uint32_t* frame, size_t count, int32_t n) {
  if (n < 0) return AccumulatePixels_C(display, frame, count, n);
  const int32_t m = n + 1;
  const int32_t k = (255 + m - 1) / m;
  const __m128i zero = _mm_setzero_si128();
  const __m128i byte3 = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i km = _mm_set1_epi16(static_cast<short>(m <= 255 ? k * m : 0));
  const __m128i kv = _mm_set1_epi16(static_cast<short>(k));
  const __m128i mv = _mm_set1_epi16(static_cast<short>(m <= 255 ? m : 0));
  const __m128i mMinus1 = _mm_set1_epi16(static_cast<short>(m <= 255 ? m - 1 : 0));
  const __m128i recip = _mm_set1_epi16(static_cast<short>(m >= 2 && m <= 255 ? 65536 / m : 0));
  auto divide = [&](__m128i d, __m128i r) -> __m128i {
    if (m == 1) return r;
    if (m > 255) return _mm_add_epi16(d, _mm_cmpgt_epi16(d, r));  // d - 1 where r < d
    const __m128i u = _mm_add_epi16(_mm_sub_epi16(r, d), km);
    __m128i q = _mm_mulhi_epu16(u, recip);
    const __m128i rem = _mm_sub_epi16(u, _mm_mullo_epi16(q, mv));
    q = _mm_sub_epi16(q, _mm_cmpgt_epi16(rem, mMinus1));  // +1 where rem >= m
    return _mm_sub_epi16(_mm_add_epi16(d, q), kv);
  };
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(display + i));
    const __m128i rv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + i));
    const __m128i lo = divide(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(rv, zero));
    const __m128i hi = divide(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(rv, zero));
    const __m128i q = _mm_packus_epi16(lo, hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(display + i),
                     _mm_or_si128(_mm_and_si128(dv, byte3), _mm_andnot_si128(byte3, q)));
  }
  AccumulatePixels_C(display + i, frame + i, count - i, n);
}

#else

void AccumulatePixels_SSE2(uint32_t* display, const uint32_t* frame, size_t count, int32_t n) {
  AccumulatePixels_C(display, frame, count, n);
}

void CombineAverage_SSE2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count) {
  CombineAverage_C(frames, n, f, out, count);
}
void CombineMinimum_SSE2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count) {
  CombineMinimum_C(frames, n, f, out, count);
}
void AmplifyPixels_SSE2(uint32_t* pixels, size_t count, int32_t factor) {
  AmplifyPixels_C(pixels, count, factor);
}

#endif

#if defined(__x86_64__) || defined(__i386__)

#define ORVISTA_AVX2 __attribute__((target("avx2")))

// Eight 32-bit channel values (two pixels, one per 128-bit half) times f, rounded to nearest with
// ties to even: the product of a value below 2^16 and a 32-bit float is exact in double.
ORVISTA_AVX2 static inline __m256i ScaleExact_AVX2(__m256i v, __m256d f) {
  const __m128i a = _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(v)), f));
  const __m128i b = _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)), f));
  return _mm256_set_m128i(b, a);
}

template <bool Minimum>
ORVISTA_AVX2 static void CombineAVX2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                                     size_t count) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i byte3 = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256d fd = _mm256_set1_pd(static_cast<double>(f));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i lo, hi;  // 16-bit channel sums (or minima): pixels 0,1 | 4,5 and 2,3 | 6,7
    if (Minimum) {
      __m256i m = _mm256_set1_epi8(static_cast<char>(0xFF));
      for (int32_t k = 0; k < n; ++k)
        m = _mm256_min_epu8(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames[k] + i)));
      lo = _mm256_unpacklo_epi8(m, zero);
      hi = _mm256_unpackhi_epi8(m, zero);
    } else {
      lo = hi = zero;
      for (int32_t k = 0; k < n; ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames[k] + i));
        lo = _mm256_add_epi16(lo, _mm256_unpacklo_epi8(v, zero));
        hi = _mm256_add_epi16(hi, _mm256_unpackhi_epi8(v, zero));
      }
    }
    // Widen to 32 bits: pixel 0 | 4, 1 | 5, 2 | 6, 3 | 7; scale; narrow back in the same order.
    const __m256i p0 = ScaleExact_AVX2(_mm256_unpacklo_epi16(lo, zero), fd);
    const __m256i p1 = ScaleExact_AVX2(_mm256_unpackhi_epi16(lo, zero), fd);
    const __m256i p2 = ScaleExact_AVX2(_mm256_unpacklo_epi16(hi, zero), fd);
    const __m256i p3 = ScaleExact_AVX2(_mm256_unpackhi_epi16(hi, zero), fd);
    // Packing works per 128-bit half: half 0 gets pixels 0, 1 then 2, 3; half 1 gets 4..7.
    const __m256i q01 = _mm256_packs_epi32(p0, p1);
    const __m256i q23 = _mm256_packs_epi32(p2, p3);
    const __m256i bytes = _mm256_packus_epi16(q01, q23);
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_or_si256(_mm256_and_si256(old, byte3), _mm256_andnot_si256(byte3, bytes)));
  }
  CombineTail<Minimum>(frames, n, f, out, i, count);
}

ORVISTA_AVX2 void AmplifyPixels_AVX2(uint32_t* pixels, size_t count, int32_t factor) {
  // The SSE2 routine on 256-bit registers (unpacking and packing stay within 128-bit halves).
  const int32_t k = std::clamp(factor, 0, 255);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i mul = _mm256_set1_epi16(static_cast<short>(k));
  const __m256i max = _mm256_set1_epi16(255);
  const __m256i byte3 = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
    __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), mul);
    __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), mul);
    // min(x, 255) for unsigned 16-bit x: x - max(x - 255, 0).
    lo = _mm256_sub_epi16(lo, _mm256_subs_epu16(lo, max));
    hi = _mm256_sub_epi16(hi, _mm256_subs_epu16(hi, max));
    const __m256i r = _mm256_packus_epi16(lo, hi);
    const __m256i blended = _mm256_or_si256(_mm256_and_si256(v, byte3), _mm256_andnot_si256(byte3, r));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), blended);
  }
  AmplifyPixels_C(pixels + i, count - i, factor);
}

// The progressive blend's division in 16-bit lanes, as in AccumulatePixels_SSE2.
struct TBlendDivisor {
  int32_t m;
  __m256i km, kv, mv, mMinus1, recip;
};

ORVISTA_AVX2 static inline __m256i BlendDivide_AVX2(const TBlendDivisor& c, __m256i d, __m256i r) {
  if (c.m == 1) return r;
  if (c.m > 255) return _mm256_add_epi16(d, _mm256_cmpgt_epi16(d, r));
  const __m256i u = _mm256_add_epi16(_mm256_sub_epi16(r, d), c.km);
  __m256i q = _mm256_mulhi_epu16(u, c.recip);
  const __m256i rem = _mm256_sub_epi16(u, _mm256_mullo_epi16(q, c.mv));
  q = _mm256_sub_epi16(q, _mm256_cmpgt_epi16(rem, c.mMinus1));
  return _mm256_sub_epi16(_mm256_add_epi16(d, q), c.kv);
}

ORVISTA_AVX2 void AccumulatePixels_AVX2(uint32_t* display, const uint32_t* frame, size_t count,
                                        int32_t n) {
  if (n < 0) return AccumulatePixels_C(display, frame, count, n);
  const int32_t m = n + 1;
  const int32_t k = (255 + m - 1) / m;
  const TBlendDivisor c{m,
                        _mm256_set1_epi16(static_cast<short>(m <= 255 ? k * m : 0)),
                        _mm256_set1_epi16(static_cast<short>(k)),
                        _mm256_set1_epi16(static_cast<short>(m <= 255 ? m : 0)),
                        _mm256_set1_epi16(static_cast<short>(m <= 255 ? m - 1 : 0)),
                        _mm256_set1_epi16(static_cast<short>(m >= 2 && m <= 255 ? 65536 / m : 0))};
  const __m256i zero = _mm256_setzero_si256();
  const __m256i byte3 = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(display + i));
    const __m256i rv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + i));
    const __m256i lo = BlendDivide_AVX2(c, _mm256_unpacklo_epi8(dv, zero), _mm256_unpacklo_epi8(rv, zero));
    const __m256i hi = BlendDivide_AVX2(c, _mm256_unpackhi_epi8(dv, zero), _mm256_unpackhi_epi8(rv, zero));
    const __m256i q = _mm256_packus_epi16(lo, hi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(display + i),
                        _mm256_or_si256(_mm256_and_si256(dv, byte3), _mm256_andnot_si256(byte3, q)));
  }
  AccumulatePixels_C(display + i, frame + i, count - i, n);
}

void CombineAverage_AVX2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count) {
  // 16-bit lanes hold sums of up to 257 frames.
  if (n > 257) return CombineAverage_C(frames, n, f, out, count);
  CombineAVX2<false>(frames, n, f, out, count);
}
void CombineMinimum_AVX2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count) {
  CombineAVX2<true>(frames, n, f, out, count);
}

#else

void CombineAverage_AVX2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count) {
  CombineAverage_C(frames, n, f, out, count);
}
void CombineMinimum_AVX2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count) {
  CombineMinimum_C(frames, n, f, out, count);
}
void AccumulatePixels_AVX2(uint32_t* display, const uint32_t* frame, size_t count, int32_t n) {
  AccumulatePixels_C(display, frame, count, n);
}
void AmplifyPixels_AVX2(uint32_t* pixels, size_t count, int32_t factor) {
  AmplifyPixels_C(pixels, count, factor);
}

#endif

namespace {
bool UseSSE2() { return (CpuFlags() & kCpuSSE2) != 0; }
bool UseAVX2() { return (CpuFlags() & kCpuAVX2) != 0; }
}  // namespace

void CombineAverage(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count) {
  (UseAVX2() ? CombineAverage_AVX2 : UseSSE2() ? CombineAverage_SSE2 : CombineAverage_C)(frames, n, f, out, count);
}
void CombineMinimum(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count) {
  (UseAVX2() ? CombineMinimum_AVX2 : UseSSE2() ? CombineMinimum_SSE2 : CombineMinimum_C)(frames, n, f, out, count);
}
void AmplifyPixels(uint32_t* pixels, size_t count, int32_t factor) {
  (UseAVX2() ? AmplifyPixels_AVX2 : UseSSE2() ? AmplifyPixels_SSE2 : AmplifyPixels_C)(pixels, count,
                                                                                   factor);
}
void AccumulatePixels(uint32_t* display, const uint32_t* frame, size_t count, int32_t n) {
  (UseAVX2() ? AccumulatePixels_AVX2 : UseSSE2() ? AccumulatePixels_SSE2 : AccumulatePixels_C)(
      display, frame, count, n);
}

}  // namespace orvista
