// The flat correction's pixel routine as it was before its Highway body: hand-written SSE2, AVX2
// and AVX-512 routines chosen from CpuFlags() (copied unchanged apart from names). Kept in the
// benchmarks only, as the side-by-side row the Highway body is measured against, until every
// stage has moved.
#include "flat_before.h"

#include <algorithm>

#include "image/cpu_flags.h"
#include "pipeline/flat_correction.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace orvista::bench {
namespace {

#if defined(__SSE2__)

// One channel of four pixels (int32 lanes) times the factors of pixels 0, 1 (f01) and 2, 3
// (f23) in double, where the product of a byte and a float is exact; the conversion back rounds
// to nearest, ties to even, in the default rounding mode: the reference's rounding exactly.
inline __m128i ScaleChannel_SSE2(__m128i value, __m128d f01, __m128d f23) {
  const __m128d p01 = _mm_mul_pd(_mm_cvtepi32_pd(value), f01);
  const __m128d p23 = _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(value, 8)), f23);
  return _mm_unpacklo_epi64(_mm_cvtpd_epi32(p01), _mm_cvtpd_epi32(p23));
}

// Four pixels per step. The factors are limited to 0..256 (max gives its second operand, 0, for
// a NaN). That changes no result: a negative or zero factor gives 0 for every value, any factor
// above 256 gives 255 for every non-zero value and 0 for 0, like 256 itself; and the limited
// products fit 16-bit integers, which the packs saturate at 255.
void FlatCorrectSSE2(uint32_t* pixels, const float* factors, size_t count) {
  const __m128i low = _mm_set1_epi32(0xFF);
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
    const __m128 f =
        _mm_min_ps(_mm_max_ps(_mm_loadu_ps(factors + i), _mm_setzero_ps()), _mm_set1_ps(256.0f));
    const __m128d f01 = _mm_cvtps_pd(f);
    const __m128d f23 = _mm_cvtps_pd(_mm_movehl_ps(f, f));
    const __m128i b = ScaleChannel_SSE2(_mm_and_si128(v, low), f01, f23);
    const __m128i g = ScaleChannel_SSE2(_mm_and_si128(_mm_srli_epi32(v, 8), low), f01, f23);
    const __m128i r = ScaleChannel_SSE2(_mm_and_si128(_mm_srli_epi32(v, 16), low), f01, f23);
    // Bytes b0..b3 r0..r3 g0..g3 x0..x3, then two interleaves put them in pixel order.
    const __m128i planes =
        _mm_packus_epi16(_mm_packs_epi32(b, r), _mm_packs_epi32(g, _mm_srli_epi32(v, 24)));
    const __m128i pairs = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i),
                     _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8)));
  }
  FlatCorrectPixels_C(pixels + i, factors + i, count - i);
}

#endif

#if defined(__x86_64__) || defined(__i386__)

// The AVX2 and AVX-512 bodies: one pixel per 32-bit lane, so each lane's factor is the pixel's own
// and no factor is broadcast. Per channel, with the factor limited below at 0 (max gives its
// second operand, 0, for a NaN; the limit changes no result: a negative or zero factor gives 0
// for every value):
//   - t = value * factor + 2^23 in one fused multiply-add. The sum is formed exactly and rounded
//     once to single precision, and single-precision numbers in [2^23, 2^24) are exactly the
//     integers there, so for an exact product x below 2^23 the rounding to nearest (ties to even,
//     the default mode) gives t = 2^23 + rint(x): the reference's rounding of the product in
//     double, with no second rounding. 2^23 is even, so the even neighbour of a tie in t is the
//     even neighbour in x. A product of 2^23 or more gives t >= 2^24 (or infinity).
//   - min(t, 2^23 + 255) clamps at 255; t >= 2^23 already clamps at 0.
//   - The bits of 2^23 + k (0 <= k < 2^23) are 0x4B000000 | k, so the clamped channel is the low
//     byte of t's bits, bytes 1 and 2 are zero and byte 3 is 0x4B: the three channels and byte 3
//     of the input are merged by shifts and bit selects, with no conversion back to integers.

bool HasFma() {
  static const bool has = __builtin_cpu_supports("fma");
  return has;
}

// t = value * f + 2^23 clamped to 2^23 + 255 (see above), eight pixels per step.
__attribute__((target("avx2,fma"))) inline __m256i ScaleChannel_AVX2(__m256i value, __m256 f) {
  const __m256 t = _mm256_fmadd_ps(_mm256_cvtepi32_ps(value), f, _mm256_set1_ps(8388608.0f));
  return _mm256_castps_si256(_mm256_min_ps(t, _mm256_set1_ps(8388608.0f + 255.0f)));
}

// count is a multiple of 8.
__attribute__((target("avx2,fma"))) void FlatCorrectBlocks_AVX2(uint32_t* pixels,
                                                                const float* factors,
                                                                size_t count) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  const __m256i greenBytes = _mm256_broadcastsi128_si256(
      _mm_setr_epi32(static_cast<int>(0x80808001u), static_cast<int>(0x80808005u),
                     static_cast<int>(0x80808009u), static_cast<int>(0x8080800Du)));
  const __m256i redBytes = _mm256_broadcastsi128_si256(
      _mm_setr_epi32(static_cast<int>(0x80808002u), static_cast<int>(0x80808006u),
                     static_cast<int>(0x8080800Au), static_cast<int>(0x8080800Eu)));
  const __m256i byte3 = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (size_t i = 0; i < count; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
    const __m256 f = _mm256_max_ps(_mm256_loadu_ps(factors + i), _mm256_setzero_ps());
    const __m256i tb = ScaleChannel_AVX2(_mm256_and_si256(v, low), f);
    const __m256i tg = ScaleChannel_AVX2(_mm256_shuffle_epi8(v, greenBytes), f);
    const __m256i tr = ScaleChannel_AVX2(_mm256_shuffle_epi8(v, redBytes), f);
    // Shifting green by 8 and red by 16 also drops their 0x4B bytes; blue's goes under byte 3.
    const __m256i bgr =
        _mm256_or_si256(tb, _mm256_or_si256(_mm256_slli_epi32(tg, 8), _mm256_slli_epi32(tr, 16)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), _mm256_blendv_epi8(bgr, v, byte3));
  }
  // Clean upper registers before the plain tail and the SSE stages after it, in every build.
  _mm256_zeroupper();
}

#define ORVISTA_TARGET_AVX512BW __attribute__((target("avx512f,avx512bw")))

// GCC 12 reports the AVX-512 intrinsics' own undefined pass-through operand as maybe
// uninitialised once they are inlined here; the operand is never read (all lanes are written).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// t = value * f + 2^23 clamped to 2^23 + 255 (see above), sixteen pixels per step.
ORVISTA_TARGET_AVX512BW inline __m512i ScaleChannel_AVX512(__m512i value, __m512 f) {
  const __m512 t = _mm512_fmadd_ps(_mm512_cvtepi32_ps(value), f, _mm512_set1_ps(8388608.0f));
  return _mm512_castps_si512(_mm512_min_ps(t, _mm512_set1_ps(8388608.0f + 255.0f)));
}

// count is a multiple of 16.
ORVISTA_TARGET_AVX512BW void FlatCorrectBlocks_AVX512(uint32_t* pixels, const float* factors,
                                                      size_t count) {
  const __m512i low = _mm512_set1_epi32(0xFF);
  // Byte 1 (green) and byte 2 (red) of each pixel to the bottom of its lane, the rest zero (the
  // byte shuffle indexes within each 128-bit quarter: pixel k of a quarter starts at byte 4k).
  const __m512i greenBytes = _mm512_broadcast_i32x4(
      _mm_setr_epi32(static_cast<int>(0x80808001u), static_cast<int>(0x80808005u),
                     static_cast<int>(0x80808009u), static_cast<int>(0x8080800Du)));
  const __m512i redBytes = _mm512_broadcast_i32x4(
      _mm_setr_epi32(static_cast<int>(0x80808002u), static_cast<int>(0x80808006u),
                     static_cast<int>(0x8080800Au), static_cast<int>(0x8080800Eu)));
  const __m512i byte3 = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  for (size_t i = 0; i < count; i += 16) {
    const __m512i v = _mm512_loadu_si512(pixels + i);
    const __m512 f = _mm512_max_ps(_mm512_loadu_ps(factors + i), _mm512_setzero_ps());
    const __m512i tb = ScaleChannel_AVX512(_mm512_and_si512(v, low), f);
    const __m512i tg = ScaleChannel_AVX512(_mm512_shuffle_epi8(v, greenBytes), f);
    const __m512i tr = ScaleChannel_AVX512(_mm512_shuffle_epi8(v, redBytes), f);
    // Shifting green by 8 and red by 16 also drops their 0x4B bytes; byte 3 from v over blue's.
    const __m512i gr = _mm512_or_si512(_mm512_slli_epi32(tg, 8), _mm512_slli_epi32(tr, 16));
    const __m512i bv = _mm512_ternarylogic_epi32(byte3, v, tb, 0xCA);  // byte3 ? v : tb
    _mm512_storeu_si512(pixels + i, _mm512_or_si512(bv, gr));
  }
  _mm256_zeroupper();
}

#pragma GCC diagnostic pop

void FlatCorrectAVX2(uint32_t* pixels, const float* factors, size_t count) {
  if (!HasFma()) {
    FlatCorrectSSE2(pixels, factors, count);
    return;
  }
  const size_t whole = count - count % 8;
  FlatCorrectBlocks_AVX2(pixels, factors, whole);
  FlatCorrectPixels_C(pixels + whole, factors + whole, count - whole);
}

void FlatCorrectAVX512(uint32_t* pixels, const float* factors, size_t count) {
  // The pixels before the first 64-byte boundary by the reference: a 64-byte access across two
  // cache lines costs about twice one inside a line, and frames are 16-byte aligned.
  const size_t head =
      std::min(count, ((64 - (reinterpret_cast<uintptr_t>(pixels) & 63)) & 63) / sizeof(uint32_t));
  FlatCorrectPixels_C(pixels, factors, head);
  pixels += head;
  factors += head;
  count -= head;
  const size_t whole = count - count % 16;
  FlatCorrectBlocks_AVX512(pixels, factors, whole);
  FlatCorrectPixels_C(pixels + whole, factors + whole, count - whole);
}

#endif

}  // namespace

void FlatCorrectPixelsBefore(uint32_t* pixels, const float* factors, size_t count) {
#if defined(__x86_64__) || defined(__i386__)
  const uint32_t flags = CpuFlags();
  if (flags & kCpuAVX512VBMI) return FlatCorrectAVX512(pixels, factors, count);
  if (flags & kCpuAVX2) return FlatCorrectAVX2(pixels, factors, count);
  if (flags & kCpuSSE2) return FlatCorrectSSE2(pixels, factors, count);
#endif
  FlatCorrectPixels_C(pixels, factors, count);
}

}  // namespace orvista::bench
