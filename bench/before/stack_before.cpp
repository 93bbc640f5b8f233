// The stacking combination and the progressive blend as they were before their Highway bodies:
// hand-written SSE2, AVX2 and AVX-512 routines chosen from CpuFlags() (copied unchanged apart from
// names). Kept in the benchmarks only, as the side-by-side rows the Highway bodies are measured
// against, until every stage has moved. x86 only.
#include "stack_before.h"

#include <algorithm>
#include <vector>

#include "image/cpu_flags.h"
#include "image/rgb_texture.h"
#include "pipeline/channel_scale.h"
#include "pipeline/stack_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define ORVISTA_X86 1
#define ORVISTA_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define ORVISTA_X86 0
#endif

namespace orvista::bench {
namespace {

constexpr size_t WholeSteps(size_t count, size_t step) { return count - count % step; }

inline uint32_t KeepByte3(uint32_t old, uint32_t rgb) { return (old & 0xFF000000u) | rgb; }

template <bool Minimum>
void CombineRange_C(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t first,
                    size_t last) {
  for (size_t i = first; i < last; ++i) {
    int64_t r = Minimum ? 255 : 0, g = r, b = r;
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t p = frames[k][i];
      if (Minimum) {
        r = std::min<int64_t>(r, RedOf(p));
        g = std::min<int64_t>(g, GreenOf(p));
        b = std::min<int64_t>(b, BlueOf(p));
      } else {
        r += RedOf(p);
        g += GreenOf(p);
        b += BlueOf(p);
      }
    }
    out[i] = KeepByte3(out[i], (ScaleChannelRounded(r, f) << 16) |
                                   (ScaleChannelRounded(g, f) << 8) | ScaleChannelRounded(b, f));
  }
}

}  // namespace

namespace {

// Frames whose channel sums fit the 16-bit lanes of the vector combinations (257 * 255 < 2^16).
constexpr int32_t kMaxVectorSumFrames = 257;

// The combination's factor for the vector bodies: f limited to 0..255, which gives the same
// bytes (a negative product is 0 either way, and any product from a factor above 255 and a
// non-zero sum is above 255 either way) and keeps every product of a 16-bit sum in 32 bits.
inline double VectorScaleFactor(float f) { return std::clamp(static_cast<double>(f), 0.0, 255.0); }

// The progressive blend (d * n + r) div (n + 1) in 16-bit lanes, for n >= 0. With m = n + 1,
// d * n + r = d * m + (r - d), so the result is d + floor((r - d) / m). For m above 255 the floor
// is 0 or -1 (d - 1 where r < d). Otherwise r - d is shifted by K * m into 0..765 and divided by a
// reciprocal multiply that can fall short by one, which a remainder check corrects.
struct TBlendDivisor {
  int32_t M;   // n + 1, or 256 for any larger m (only m = 1 and m > 255 are told apart)
  int16_t KM;  // K * m, K = ceil(255 / m): makes r - d + K * m non-negative
  int16_t K;
  int16_t MLane;        // m, for the remainder
  int16_t MMinus1;      // m - 1, the largest valid remainder
  uint16_t Reciprocal;  // 65536 / m (the high half of u * Reciprocal is u / m or one less)

  static TBlendDivisor For(int32_t n) {
    // In 64 bits: n may be the largest int32_t.
    const int32_t m = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(n) + 1, 256));
    const bool small = m <= 255;
    const int32_t k = (255 + m - 1) / m;
    return {m,
            static_cast<int16_t>(small ? k * m : 0),
            static_cast<int16_t>(k),
            static_cast<int16_t>(small ? m : 0),
            static_cast<int16_t>(small ? m - 1 : 0),
            static_cast<uint16_t>(m >= 2 && small ? 65536 / m : 0)};
  }
};

// The progressive blend for 1 <= n <= kMaxWeightedBlendCount as one weighted sum and one
// exact division: d * n + r comes from a multiply-add of the interleaved bytes (d, r) with the
// byte weights (n, 1) and stays below 2^15, and for m = n + 1 <= 128 the quotient
// floor(N / m) of any N <= 255 * m is the high half of N * Magic shifted right by Shift, with
// Magic = ceil(2^(15 + s) / m) below 2^16 and Shift = s - 1, s = ceil(log2 m): the product's
// excess N * (Magic * m - 2^(15 + s)) / 2^(15 + s) stays below 1 / m (checked exhaustively by the
// tests).
constexpr int32_t kMaxWeightedBlendCount = 127;

struct TWeightedBlend {
  int16_t Weights;  // bytes (n, 1): display weight in the low byte
  uint16_t Magic;
  int32_t Shift;

  static TWeightedBlend For(int32_t n) {
    const int32_t m = n + 1;
    int32_t s = 0;
    while ((1 << s) < m) ++s;
    const uint32_t k = 1u << (15 + s);
    return {static_cast<int16_t>(0x0100 | n), static_cast<uint16_t>((k + m - 1) / m), s - 1};
  }
};

// The progressive blend for n >= kMaxWeightedBlendCount in bytes: with m = n + 1 >= 128 the
// quotient floor((r - d) / m) of |r - d| <= 255 is 1 where r - d >= m, -1 where d > r, and -2
// where d - r > m, so d plus that comes from saturating byte differences alone:
//   d + [(r -sat d) -sat (m - 1) > 0] - [(d -sat r) > 0] - [(d -sat r) -sat m > 0]
// (each [x > 0] is min(x, 1)). For m above 255 the limits are 255, which makes the first and
// last terms 0, as they are.
struct TByteBlend {
  uint8_t MMinus1;  // min(m - 1, 255)
  uint8_t M;        // min(m, 255)

  static TByteBlend For(int32_t n) {
    const int64_t m = static_cast<int64_t>(n) + 1;
    return {static_cast<uint8_t>(std::min<int64_t>(m - 1, 255)),
            static_cast<uint8_t>(std::min<int64_t>(m, 255))};
  }
};

using TCombineRoutine = void (*)(const uint32_t* const*, int32_t, float, uint32_t*, size_t);
using TAccumulateRoutine = void (*)(uint32_t*, const uint32_t*, size_t, int32_t);

#if ORVISTA_X86

// ---- SSE2 bodies: four pixels per step --------------------------------------------------------

// Four 32-bit channel values times f, rounded to nearest with ties to even (the default rounding
// mode): the product of a value below 2^16 and a 32-bit float is exact in double, and with f
// from VectorScaleFactor it fits the 32-bit result, so this is ScaleChannelRounded lane by lane
// once the packs clamp to 0..255.
inline __m128i ScaleExact_SSE2(__m128i v, __m128d f) {
  const __m128i lo = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(v), f));
  const __m128i hi = _mm_cvtpd_epi32(
      _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2))), f));
  return _mm_unpacklo_epi64(lo, hi);
}

// count is a multiple of 4.
template <bool Minimum>
void CombineBlocks_SSE2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                        size_t count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i byte3 = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128d fd = _mm_set1_pd(VectorScaleFactor(f));
  for (size_t i = 0; i < count; i += 4) {
    __m128i lo, hi;  // 16-bit channel sums (or minima) of pixels 0, 1 and 2, 3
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
    // One pixel's four channels per register, scaled, then narrowed back in pixel order.
    const __m128i p0 = ScaleExact_SSE2(_mm_unpacklo_epi16(lo, zero), fd);
    const __m128i p1 = ScaleExact_SSE2(_mm_unpackhi_epi16(lo, zero), fd);
    const __m128i p2 = ScaleExact_SSE2(_mm_unpacklo_epi16(hi, zero), fd);
    const __m128i p3 = ScaleExact_SSE2(_mm_unpackhi_epi16(hi, zero), fd);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_or_si128(_mm_and_si128(old, byte3), _mm_andnot_si128(byte3, bytes)));
  }
}

// The blend of 16-bit lanes d (display) and r (frame); see TBlendDivisor.
inline __m128i BlendDivide_SSE2(const TBlendDivisor& c, __m128i d, __m128i r) {
  if (c.M == 1) return r;
  if (c.M > 255) return _mm_add_epi16(d, _mm_cmpgt_epi16(d, r));  // d - 1 where r < d
  const __m128i u = _mm_add_epi16(_mm_sub_epi16(r, d), _mm_set1_epi16(c.KM));
  __m128i q = _mm_mulhi_epu16(u, _mm_set1_epi16(static_cast<int16_t>(c.Reciprocal)));
  const __m128i rem = _mm_sub_epi16(u, _mm_mullo_epi16(q, _mm_set1_epi16(c.MLane)));
  q = _mm_sub_epi16(q, _mm_cmpgt_epi16(rem, _mm_set1_epi16(c.MMinus1)));  // +1 where rem >= m
  return _mm_sub_epi16(_mm_add_epi16(d, q), _mm_set1_epi16(c.K));
}

// count is a multiple of 4; n >= 0.
void AccumulateBlocks_SSE2(uint32_t* display, const uint32_t* frame, size_t count, int32_t n) {
  const TBlendDivisor c = TBlendDivisor::For(n);
  const __m128i zero = _mm_setzero_si128();
  const __m128i byte3 = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (size_t i = 0; i < count; i += 4) {
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(display + i));
    const __m128i rv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + i));
    const __m128i lo =
        BlendDivide_SSE2(c, _mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(rv, zero));
    const __m128i hi =
        BlendDivide_SSE2(c, _mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(rv, zero));
    const __m128i q = _mm_packus_epi16(lo, hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(display + i),
                     _mm_or_si128(_mm_and_si128(dv, byte3), _mm_andnot_si128(byte3, q)));
  }
}

// ---- AVX2 bodies: eight pixels per step, the SSE2 steps on 256-bit registers -------------------
// Unpacking and packing work within 128-bit halves, so half 0 holds pixels 0..3 and half 1
// pixels 4..7 throughout. Each body ends with _mm256_zeroupper() (see image/simd_support.h).

// Four 32-bit channel values as ScaleExact_SSE2 scales them.
ORVISTA_TARGET_AVX2 inline __m128i Scale4_AVX2(__m128i v, __m256d f) {
  return _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(v), f));
}

// Eight 32-bit channel values (two pixels, one per half).
ORVISTA_TARGET_AVX2 inline __m256i ScaleExact_AVX2(__m256i v, __m256d f) {
  return _mm256_set_m128i(Scale4_AVX2(_mm256_extracti128_si256(v, 1), f),
                          Scale4_AVX2(_mm256_castsi256_si128(v), f));
}

// count is a multiple of 8.
template <bool Minimum>
ORVISTA_TARGET_AVX2 void CombineBlocks_AVX2(const uint32_t* const* frames, int32_t n, float f,
                                            uint32_t* out, size_t count) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i byte3 = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256d fd = _mm256_set1_pd(VectorScaleFactor(f));
  for (size_t i = 0; i < count; i += 8) {
    __m256i lo, hi;  // 16-bit channel sums (or minima): pixels 0, 1 | 4, 5 and 2, 3 | 6, 7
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
    const __m256i p0 = ScaleExact_AVX2(_mm256_unpacklo_epi16(lo, zero), fd);  // pixels 0 | 4
    const __m256i p1 = ScaleExact_AVX2(_mm256_unpackhi_epi16(lo, zero), fd);  // pixels 1 | 5
    const __m256i p2 = ScaleExact_AVX2(_mm256_unpacklo_epi16(hi, zero), fd);  // pixels 2 | 6
    const __m256i p3 = ScaleExact_AVX2(_mm256_unpackhi_epi16(hi, zero), fd);  // pixels 3 | 7
    const __m256i bytes =
        _mm256_packus_epi16(_mm256_packs_epi32(p0, p1), _mm256_packs_epi32(p2, p3));
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out + i),
        _mm256_or_si256(_mm256_and_si256(old, byte3), _mm256_andnot_si256(byte3, bytes)));
  }
  _mm256_zeroupper();
}

ORVISTA_TARGET_AVX2 inline __m256i BlendDivide_AVX2(const TBlendDivisor& c, __m256i d, __m256i r) {
  if (c.M == 1) return r;
  if (c.M > 255) return _mm256_add_epi16(d, _mm256_cmpgt_epi16(d, r));
  const __m256i u = _mm256_add_epi16(_mm256_sub_epi16(r, d), _mm256_set1_epi16(c.KM));
  __m256i q = _mm256_mulhi_epu16(u, _mm256_set1_epi16(static_cast<int16_t>(c.Reciprocal)));
  const __m256i rem = _mm256_sub_epi16(u, _mm256_mullo_epi16(q, _mm256_set1_epi16(c.MLane)));
  q = _mm256_sub_epi16(q, _mm256_cmpgt_epi16(rem, _mm256_set1_epi16(c.MMinus1)));
  return _mm256_sub_epi16(_mm256_add_epi16(d, q), _mm256_set1_epi16(c.K));
}

// count is a multiple of 8; 1 <= n <= kMaxWeightedBlendCount.
ORVISTA_TARGET_AVX2 void AccumulateWeightedBlocks_AVX2(uint32_t* display, const uint32_t* frame,
                                                       size_t count, int32_t n) {
  const TWeightedBlend c = TWeightedBlend::For(n);
  const __m256i weights = _mm256_set1_epi16(c.Weights);
  const __m256i magic = _mm256_set1_epi16(static_cast<int16_t>(c.Magic));
  const __m128i shift = _mm_cvtsi32_si128(c.Shift);
  const __m256i byte3 = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (size_t i = 0; i < count; i += 8) {
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(display + i));
    const __m256i rv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + i));
    const __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(dv, rv), weights);
    const __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(dv, rv), weights);
    const __m256i q = _mm256_packus_epi16(_mm256_srl_epi16(_mm256_mulhi_epu16(lo, magic), shift),
                                          _mm256_srl_epi16(_mm256_mulhi_epu16(hi, magic), shift));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(display + i), _mm256_blendv_epi8(q, dv, byte3));
  }
  _mm256_zeroupper();
}

// count is a multiple of 8; n >= kMaxWeightedBlendCount.
ORVISTA_TARGET_AVX2 void AccumulateByteBlocks_AVX2(uint32_t* display, const uint32_t* frame,
                                                   size_t count, int32_t n) {
  const TByteBlend c = TByteBlend::For(n);
  const __m256i mMinus1 = _mm256_set1_epi8(static_cast<char>(c.MMinus1));
  const __m256i m = _mm256_set1_epi8(static_cast<char>(c.M));
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i byte3 = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (size_t i = 0; i < count; i += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(display + i));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + i));
    const __m256i above = _mm256_subs_epu8(r, d);
    const __m256i below = _mm256_subs_epu8(d, r);
    const __m256i up = _mm256_min_epu8(_mm256_subs_epu8(above, mMinus1), one);
    const __m256i down = _mm256_add_epi8(_mm256_min_epu8(below, one),
                                         _mm256_min_epu8(_mm256_subs_epu8(below, m), one));
    const __m256i q = _mm256_sub_epi8(_mm256_add_epi8(d, up), down);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(display + i), _mm256_blendv_epi8(q, d, byte3));
  }
  _mm256_zeroupper();
}

// count is a multiple of 8; n >= 0.
ORVISTA_TARGET_AVX2 void AccumulateBlocks_AVX2(uint32_t* display, const uint32_t* frame,
                                               size_t count, int32_t n) {
  const TBlendDivisor c = TBlendDivisor::For(n);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i byte3 = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (size_t i = 0; i < count; i += 8) {
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(display + i));
    const __m256i rv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + i));
    const __m256i lo =
        BlendDivide_AVX2(c, _mm256_unpacklo_epi8(dv, zero), _mm256_unpacklo_epi8(rv, zero));
    const __m256i hi =
        BlendDivide_AVX2(c, _mm256_unpackhi_epi8(dv, zero), _mm256_unpackhi_epi8(rv, zero));
    const __m256i q = _mm256_packus_epi16(lo, hi);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(display + i),
        _mm256_or_si256(_mm256_and_si256(dv, byte3), _mm256_andnot_si256(byte3, q)));
  }
  _mm256_zeroupper();
}

// ---- AVX-512 bodies (F, BW, DQ): sixteen pixels per step -------------------------------------
// GCC 12 reports the AVX-512 intrinsics' own undefined pass-through operand as (maybe)
// uninitialised once they are inlined; the operand is never read (all lanes are written).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#define ORVISTA_TARGET_AVX512BW __attribute__((target("avx512f,avx512bw")))
#define ORVISTA_TARGET_AVX512DQ __attribute__((target("avx512f,avx512bw,avx512dq")))

// The AVX-512 combination takes the frames chunk by chunk: the 16-bit sums (or byte minima) of
// kCombineChunk pixels (256 KB of sums) stay in the second level cache while the frames are added
// kCombineFramesPerPass at a time, and the last pass scales straight into out. Every stream's lines
// are fetched kCombinePrefetch pixels ahead (near the end of a run, the first lines of the next
// pass's streams), and out's in the last pass: the hardware prefetcher alone restarts slowly at
// every new run and keeps too few lines in flight for one core to stream at the rate of a single
// long read (20 frames took 1.3 to 1.5 times as long as reading them once; with the software
// prefetch 0.85 to 0.95).
constexpr size_t kCombineChunk = 32768;
constexpr int32_t kCombineFramesPerPass = 4;
constexpr size_t kCombinePrefetch = 768;
// The progressive blend's prefetch distance (both arrays), in pixels.
constexpr size_t kAccumulatePrefetch = 1536;

// Pixels the AVX-512 bodies may read beyond both ends of the range they work on: a stream read in
// whole cache lines (TLineStream) starts up to 15 pixels before its first pixel and ends up to 15
// after its last.
constexpr size_t kLineMargin = 16;

// One register's worth of sums, aligned like a register.
struct alignas(64) TCacheLine {
  uint8_t Bytes[64];
};

// An array of pixels read in whole aligned 64-byte lines: the sixteen pixels from i (i a multiple
// of 16) are one two-source permute of the lines at Lines + i and Lines + i + 16. The routines
// align their stores to cache lines, and the frames they read are 16-byte aligned anywhere within
// a line (heap blocks), so plain loads would mostly cross two lines; such a load costs about
// twice one inside a line (the progressive blend of a 1080p frame from the third level cache took
// 15 % longer with them; the compiler's habit of folding one load into both byte unpacks, which
// crosses two lines twice, made a 4K blend from memory take 1.4 times as long).
struct TLineStream {
  const uint32_t* Lines;  // the line holding pixel 0: Shift pixels before it
  int32_t Shift;

  static TLineStream Of(const uint32_t* p) {
    const auto shift = static_cast<int32_t>((reinterpret_cast<uintptr_t>(p) & 63) / 4);
    return {p - shift, shift};
  }
};

// Shift + 0 .. Shift + 15: the lanes of a stream's pixels in two consecutive lines.
ORVISTA_TARGET_AVX512BW inline __m512i LineIndex(const TLineStream& s) {
  const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  return _mm512_add_epi32(lanes, _mm512_set1_epi32(s.Shift));
}

// The sixteen pixels of a stream from i, given line = its line at Lines + i; line becomes the one
// at Lines + i + 16.
ORVISTA_TARGET_AVX512BW inline __m512i NextPixels(const TLineStream& s, __m512i index, size_t i,
                                                  __m512i& line) {
  const __m512i next = _mm512_load_si512(s.Lines + i + 16);
  const __m512i v = _mm512_permutex2var_epi32(line, index, next);
  line = next;
  return v;
}

// Sixty-four channel sums (four registers of 32-bit lanes) times f, each rounded to nearest with
// ties to even and limited to 255. f is limited to 0..255 (VectorScaleFactor), so the
// single-precision product p of a sum below 2^16 stays below 2^24; it can round to a different
// integer than the exact product only when p lies exactly on a half-integer (the float nearest
// the exact product, and half-integers below 2^23 are floats). Those lanes move a quarter towards
// the exact product by the sign of the product's error, which a fused multiply-add gives exactly;
// an error of 0 is a true tie, which the conversion rounds to even.
ORVISTA_TARGET_AVX512DQ inline void ScaleSums_AVX512(__m512i s[4], __m512 f) {
  const __m512 top = _mm512_set1_ps(255.0f);
  const __m512 half = _mm512_set1_ps(0.5f);
  constexpr int kFloorFraction = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
  __m512 p[4];
  __mmask16 onHalf[4];
  for (int k = 0; k < 4; ++k) {
    p[k] = _mm512_min_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(s[k]), f), top);
    onHalf[k] = _mm512_cmp_ps_mask(_mm512_reduce_ps(p[k], kFloorFraction), half, _CMP_EQ_OQ);
  }
  if ((onHalf[0] | onHalf[1] | onHalf[2] | onHalf[3]) != 0) {
    const __m512 zero = _mm512_setzero_ps();
    const __m512 quarter = _mm512_set1_ps(0.25f);
    for (int k = 0; k < 4; ++k) {
      const __m512 e = _mm512_fmsub_ps(_mm512_cvtepi32_ps(s[k]), f, p[k]);
      p[k] = _mm512_mask_add_ps(p[k], _mm512_mask_cmp_ps_mask(onHalf[k], e, zero, _CMP_GT_OQ), p[k],
                                quarter);
      p[k] = _mm512_mask_sub_ps(p[k], _mm512_mask_cmp_ps_mask(onHalf[k], e, zero, _CMP_LT_OQ), p[k],
                                quarter);
    }
  }
  for (int k = 0; k < 4; ++k) s[k] = _mm512_cvtps_epi32(p[k]);
}

// Sixteen pixels' channel sums (or minima) in 16-bit lanes, unpacked within 128-bit quarters
// (lo: pixels 0, 1, hi: pixels 2, 3 of each quarter), scaled into dst; byte 3 of dst stays.
ORVISTA_TARGET_AVX512DQ inline void StoreScaled_AVX512(__m512i lo, __m512i hi, __m512 fv,
                                                       uint32_t* dst) {
  const __m512i zero = _mm512_setzero_si512();
  __m512i s[4] = {_mm512_unpacklo_epi16(lo, zero), _mm512_unpackhi_epi16(lo, zero),
                  _mm512_unpacklo_epi16(hi, zero), _mm512_unpackhi_epi16(hi, zero)};
  ScaleSums_AVX512(s, fv);
  const __m512i bytes =
      _mm512_packus_epi16(_mm512_packs_epi32(s[0], s[1]), _mm512_packs_epi32(s[2], s[3]));
  _mm512_store_si512(dst,
                     _mm512_mask_blend_epi8(0x8888888888888888ull, bytes, _mm512_load_si512(dst)));
}

// What one pass of the combination reads and where its streams go on.
struct TCombinePass {
  const uint32_t* const* Frames;      // the pass's frames (for the prefetch)
  const TLineStream* Streams;         // the same frames read in lines
  size_t First, Length;               // the chunk
  const uint32_t* const* NextFrames;  // the frames of the pass after this one
  int32_t NextCount;
  size_t NextFirst;  // and its chunk
  size_t Count;      // pixels of the whole range (nothing is fetched beyond)
};

// One pass over a chunk with F frames; the first pass starts the sums, the last one scales them
// into out instead of keeping them. acc: two lines of sums (one of minima) per sixteen pixels.
template <bool Minimum, int F, bool FirstPass, bool LastPass>
ORVISTA_TARGET_AVX512DQ void CombinePass_AVX512(const TCombinePass& p, __m512i* acc, __m512 fv,
                                                uint32_t* out) {
  const __m512i zero = _mm512_setzero_si512();
  __m512i line[F], index[F];
  for (int k = 0; k < F; ++k) {
    line[k] = _mm512_load_si512(p.Streams[k].Lines + p.First);
    index[k] = LineIndex(p.Streams[k]);
  }
  for (size_t j = 0; j < p.Length; j += 16) {
    const size_t at = p.First + j, ahead = j + kCombinePrefetch;
    if (ahead < p.Length) {
      for (int k = 0; k < F; ++k) _mm_prefetch(p.Frames[k] + p.First + ahead, _MM_HINT_T0);
    } else if (p.NextFirst + (ahead - p.Length) < p.Count) {
      const size_t next = p.NextFirst + (ahead - p.Length);
      for (int32_t k = 0; k < p.NextCount; ++k) _mm_prefetch(p.NextFrames[k] + next, _MM_HINT_T0);
    }
    if (LastPass && ahead < p.Length) _mm_prefetch(out + p.First + ahead, _MM_HINT_T0);
    const size_t g = j / 16;
    if (Minimum) {
      __m512i m = FirstPass ? _mm512_set1_epi8(static_cast<char>(0xFF)) : acc[g];
      for (int k = 0; k < F; ++k)
        m = _mm512_min_epu8(m, NextPixels(p.Streams[k], index[k], at, line[k]));
      if (LastPass)
        StoreScaled_AVX512(_mm512_unpacklo_epi8(m, zero), _mm512_unpackhi_epi8(m, zero), fv,
                           out + at);
      else
        acc[g] = m;
    } else {
      __m512i lo = FirstPass ? zero : acc[2 * g];
      __m512i hi = FirstPass ? zero : acc[2 * g + 1];
      for (int k = 0; k < F; ++k) {
        const __m512i v = NextPixels(p.Streams[k], index[k], at, line[k]);
        lo = _mm512_add_epi16(lo, _mm512_unpacklo_epi8(v, zero));
        hi = _mm512_add_epi16(hi, _mm512_unpackhi_epi8(v, zero));
      }
      if (LastPass) {
        StoreScaled_AVX512(lo, hi, fv, out + at);
      } else {
        acc[2 * g] = lo;
        acc[2 * g + 1] = hi;
      }
    }
  }
}

using TCombinePassRoutine = void (*)(const TCombinePass&, __m512i*, __m512, uint32_t*);

template <bool Minimum, int F>
TCombinePassRoutine CombinePassFor(bool firstPass, bool lastPass) {
  if (firstPass)
    return lastPass ? CombinePass_AVX512<Minimum, F, true, true>
                    : CombinePass_AVX512<Minimum, F, true, false>;
  return lastPass ? CombinePass_AVX512<Minimum, F, false, true>
                  : CombinePass_AVX512<Minimum, F, false, false>;
}

template <bool Minimum>
TCombinePassRoutine CombinePassFor(int32_t frames, bool firstPass, bool lastPass) {
  static_assert(kCombineFramesPerPass >= 1 && kCombineFramesPerPass <= 4);
  switch (frames) {
    case 1:
      return CombinePassFor<Minimum, 1>(firstPass, lastPass);
    case 2:
      return CombinePassFor<Minimum, 2>(firstPass, lastPass);
    case 3:
      return CombinePassFor<Minimum, 3>(firstPass, lastPass);
    default:
      return CombinePassFor<Minimum, 4>(firstPass, lastPass);
  }
}

// count is a multiple of 16; 1 <= n <= kMaxVectorSumFrames; out is 64-byte aligned and every
// frame readable kLineMargin pixels before and after the range.
template <bool Minimum>
ORVISTA_TARGET_AVX512DQ void CombineBlocks_AVX512(const uint32_t* const* frames, int32_t n, float f,
                                                  uint32_t* out, size_t count,
                                                  std::vector<TCacheLine>& sums,
                                                  std::vector<TLineStream>& streams) {
  const size_t lines = (Minimum ? 1 : 2) * std::min(kCombineChunk, count) / 16;
  if (sums.size() < lines) sums.resize(lines);
  __m512i* acc = reinterpret_cast<__m512i*>(sums.data());
  if (streams.size() < static_cast<size_t>(n)) streams.resize(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) streams[static_cast<size_t>(k)] = TLineStream::Of(frames[k]);
  const __m512 fv = _mm512_set1_ps(static_cast<float>(VectorScaleFactor(f)));
  for (size_t first = 0; first < count; first += kCombineChunk) {
    const size_t length = std::min(kCombineChunk, count - first);
    for (int32_t k0 = 0; k0 < n; k0 += kCombineFramesPerPass) {
      const int32_t frameCount = std::min(kCombineFramesPerPass, n - k0);
      const int32_t k1 = k0 + frameCount;
      TCombinePass p{frames + k0, streams.data() + k0,
                     first,       length,
                     frames + k1, std::min(kCombineFramesPerPass, n - k1),
                     first,       count};
      if (k1 == n) {  // the next pass is the first one of the next chunk
        p.NextFrames = frames;
        p.NextCount = std::min(kCombineFramesPerPass, n);
        p.NextFirst = first + length;
      }
      CombinePassFor<Minimum>(frameCount, k0 == 0, k1 == n)(p, acc, fv, out);
    }
  }
  _mm256_zeroupper();
}

// The progressive blend of sixteen pixels by a weighted byte sum (TWeightedBlend) or by byte
// differences (TByteBlend); byte 3 of d stays.
struct TWeightedBlend_AVX512 {
  __m512i Weights, Magic;
  __m128i Shift;
};

ORVISTA_TARGET_AVX512BW inline __m512i Blend_AVX512(const TWeightedBlend_AVX512& c, __m512i d,
                                                    __m512i r) {
  const __m512i lo = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(d, r), c.Weights);
  const __m512i hi = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(d, r), c.Weights);
  const __m512i q = _mm512_packus_epi16(_mm512_srl_epi16(_mm512_mulhi_epu16(lo, c.Magic), c.Shift),
                                        _mm512_srl_epi16(_mm512_mulhi_epu16(hi, c.Magic), c.Shift));
  return _mm512_mask_blend_epi8(0x8888888888888888ull, q, d);
}

struct TByteBlend_AVX512 {
  __m512i MMinus1, M;
};

ORVISTA_TARGET_AVX512BW inline __m512i Blend_AVX512(const TByteBlend_AVX512& c, __m512i d,
                                                    __m512i r) {
  const __m512i one = _mm512_set1_epi8(1);
  const __m512i above = _mm512_subs_epu8(r, d);
  const __m512i below = _mm512_subs_epu8(d, r);
  const __m512i up = _mm512_min_epu8(_mm512_subs_epu8(above, c.MMinus1), one);
  const __m512i down = _mm512_add_epi8(_mm512_min_epu8(below, one),
                                       _mm512_min_epu8(_mm512_subs_epu8(below, c.M), one));
  const __m512i q = _mm512_sub_epi8(_mm512_add_epi8(d, up), down);
  return _mm512_mask_blend_epi8(0x8888888888888888ull, q, d);
}

// count is a multiple of 16; display is 64-byte aligned and frame readable kLineMargin pixels
// before and after the range. Both arrays are fetched kAccumulatePrefetch pixels ahead: a 4K frame
// from memory blends about 8 % faster so (either array alone is slower than neither), one that the
// third level cache holds about as fast.
template <class Blend>
ORVISTA_TARGET_AVX512BW void AccumulateBlocks_AVX512(uint32_t* display, const uint32_t* frame,
                                                     size_t count, const Blend& c) {
  const TLineStream s = TLineStream::Of(frame);
  const __m512i index = LineIndex(s);
  __m512i line = _mm512_load_si512(s.Lines);
  for (size_t i = 0; i < count; i += 16) {
    if (i + kAccumulatePrefetch < count) {
      _mm_prefetch(display + i + kAccumulatePrefetch, _MM_HINT_T0);
      _mm_prefetch(frame + i + kAccumulatePrefetch, _MM_HINT_T0);
    }
    const __m512i r = NextPixels(s, index, i, line);
    _mm512_store_si512(display + i, Blend_AVX512(c, _mm512_load_si512(display + i), r));
  }
  _mm256_zeroupper();
}

// 1 <= n <= kMaxWeightedBlendCount.
ORVISTA_TARGET_AVX512BW void AccumulateWeightedBlocks_AVX512(uint32_t* display,
                                                             const uint32_t* frame, size_t count,
                                                             int32_t n) {
  const TWeightedBlend c = TWeightedBlend::For(n);
  const TWeightedBlend_AVX512 v{_mm512_set1_epi16(c.Weights),
                                _mm512_set1_epi16(static_cast<int16_t>(c.Magic)),
                                _mm_cvtsi32_si128(c.Shift)};
  AccumulateBlocks_AVX512(display, frame, count, v);
}

// n >= kMaxWeightedBlendCount.
ORVISTA_TARGET_AVX512BW void AccumulateByteBlocks_AVX512(uint32_t* display, const uint32_t* frame,
                                                         size_t count, int32_t n) {
  const TByteBlend c = TByteBlend::For(n);
  const TByteBlend_AVX512 v{_mm512_set1_epi8(static_cast<char>(c.MMinus1)),
                            _mm512_set1_epi8(static_cast<char>(c.M))};
  AccumulateBlocks_AVX512(display, frame, count, v);
}

#pragma GCC diagnostic pop

bool HasAvx512Dq() {
  static const bool has = __builtin_cpu_supports("avx512dq");
  return has;
}

#endif  // ORVISTA_X86

// ---- Tail wrappers: a block body over whole steps, the reference over the rest ----------------

template <bool Minimum, TCombineRoutine Body, size_t Step>
void CombineWithTail(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                     size_t count) {
  const size_t whole =
      ((!Minimum && n > kMaxVectorSumFrames) || n < 1) ? 0 : WholeSteps(count, Step);
  Body(frames, n, f, out, whole);
  CombineRange_C<Minimum>(frames, n, f, out, whole, count);
}

template <TAccumulateRoutine Body, size_t Step>
void AccumulateWithTail(uint32_t* display, const uint32_t* frame, size_t count, int32_t n) {
  const size_t whole = n < 0 ? 0 : WholeSteps(count, Step);
  Body(display, frame, whole, n);
  AccumulatePixels_C(display + whole, frame + whole, count - whole, n);
}

}  // namespace

#if ORVISTA_X86

void CombineAverage_SSE2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                         size_t count) {
  CombineWithTail<false, CombineBlocks_SSE2<false>, 4>(frames, n, f, out, count);
}
void CombineMinimum_SSE2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                         size_t count) {
  CombineWithTail<true, CombineBlocks_SSE2<true>, 4>(frames, n, f, out, count);
}
void CombineAverage_AVX2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                         size_t count) {
  CombineWithTail<false, CombineBlocks_AVX2<false>, 8>(frames, n, f, out, count);
}
void CombineMinimum_AVX2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                         size_t count) {
  CombineWithTail<true, CombineBlocks_AVX2<true>, 8>(frames, n, f, out, count);
}

namespace {

// Pixels from p to the next 64-byte boundary (at most count): the AVX-512 routines leave them to
// the reference, since a 64-byte access across two cache lines costs about twice one inside a
// line, and frames are only 16-byte aligned.
size_t HeadToCacheLine(const void* p, size_t count) {
  return std::min(count, ((64 - (reinterpret_cast<uintptr_t>(p) & 63)) & 63) / sizeof(uint32_t));
}

}  // namespace

struct TCombineScratchBefore::TBuffers {
  std::vector<TCacheLine> Sums;
  std::vector<TLineStream> Streams;
  std::vector<const uint32_t*> From;
};

void TCombineScratchBefore::Reserve(int32_t n) {
  const size_t frames = static_cast<size_t>(std::max(n, 1));
  // Built aside, so a failed allocation leaves the scratch as it was.
  TBuffers grown;
  grown.Sums.resize(std::max(Memory->Sums.size(), 2 * kCombineChunk / 16));
  grown.Streams.resize(std::max(Memory->Streams.size(), frames));
  grown.From.resize(std::max(Memory->From.size(), frames));
  *Memory = std::move(grown);
}

namespace {

template <bool Minimum>
void CombineAligned_AVX512(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                           size_t count, TCombineScratchBefore::TBuffers& b) {
  const bool vector = n >= 1 && (Minimum || n <= kMaxVectorSumFrames);
  const size_t head = vector ? std::min(count, HeadToCacheLine(out, count) + kLineMargin) : count;
  const size_t rest = count - head;
  const size_t whole = rest > kLineMargin ? WholeSteps(rest - kLineMargin, 16) : 0;
  CombineRange_C<Minimum>(frames, n, f, out, 0, head);
  if (whole > 0) {
    std::vector<const uint32_t*>& from = b.From;
    if (from.size() < static_cast<size_t>(n)) from.resize(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) from[static_cast<size_t>(k)] = frames[k] + head;
    CombineBlocks_AVX512<Minimum>(from.data(), n, f, out + head, whole, b.Sums, b.Streams);
  }
  CombineRange_C<Minimum>(frames, n, f, out, head + whole, count);
}

}  // namespace

void CombineAverage_AVX512(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                           size_t count, TCombineScratchBefore& scratch) {
  if (!HasAvx512Dq()) return CombineAverage_AVX2(frames, n, f, out, count);
  CombineAligned_AVX512<false>(frames, n, f, out, count, scratch.Buffers());
}
void CombineMinimum_AVX512(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                           size_t count, TCombineScratchBefore& scratch) {
  if (!HasAvx512Dq()) return CombineMinimum_AVX2(frames, n, f, out, count);
  CombineAligned_AVX512<true>(frames, n, f, out, count, scratch.Buffers());
}

void AccumulatePixels_SSE2(uint32_t* display, const uint32_t* frame, size_t count, int32_t n) {
  AccumulateWithTail<AccumulateBlocks_SSE2, 4>(display, frame, count, n);
}
void AccumulatePixels_AVX2(uint32_t* display, const uint32_t* frame, size_t count, int32_t n) {
  if (n >= 1 && n <= kMaxWeightedBlendCount)
    AccumulateWithTail<AccumulateWeightedBlocks_AVX2, 8>(display, frame, count, n);
  else if (n > kMaxWeightedBlendCount)
    AccumulateWithTail<AccumulateByteBlocks_AVX2, 8>(display, frame, count, n);
  else
    AccumulateWithTail<AccumulateBlocks_AVX2, 8>(display, frame, count, n);
}
void AccumulatePixels_AVX512(uint32_t* display, const uint32_t* frame, size_t count, int32_t n) {
  // n = 0 copies the frame's channels: the AVX2 routine's divisor blend.
  if (n == 0) return AccumulatePixels_AVX2(display, frame, count, n);
  const size_t head =
      n < 0 ? count : std::min(count, HeadToCacheLine(display, count) + kLineMargin);
  const size_t rest = count - head;
  const size_t whole = rest > kLineMargin ? WholeSteps(rest - kLineMargin, 16) : 0;
  AccumulatePixels_C(display, frame, head, n);
  if (whole > 0) {
    if (n <= kMaxWeightedBlendCount)
      AccumulateWeightedBlocks_AVX512(display + head, frame + head, whole, n);
    else
      AccumulateByteBlocks_AVX512(display + head, frame + head, whole, n);
  }
  AccumulatePixels_C(display + head + whole, frame + head + whole, count - head - whole, n);
}

#endif

TCombineScratchBefore::TCombineScratchBefore() : Memory(std::make_unique<TBuffers>()) {}
TCombineScratchBefore::~TCombineScratchBefore() = default;

void CombineBefore(bool minimum, const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                   size_t count, TCombineScratchBefore& scratch) {
#if ORVISTA_X86
  const uint32_t flags = CpuFlags();
  if (flags & kCpuAVX512VBMI) {
    return minimum ? CombineMinimum_AVX512(frames, n, f, out, count, scratch)
                   : CombineAverage_AVX512(frames, n, f, out, count, scratch);
  }
  if (flags & kCpuAVX2) {
    return minimum ? CombineMinimum_AVX2(frames, n, f, out, count)
                   : CombineAverage_AVX2(frames, n, f, out, count);
  }
  if (flags & kCpuSSE2) {
    return minimum ? CombineMinimum_SSE2(frames, n, f, out, count)
                   : CombineAverage_SSE2(frames, n, f, out, count);
  }
#endif
  CombineRange_C<false>(frames, n, f, out, 0, minimum ? 0 : count);
  CombineRange_C<true>(frames, n, f, out, 0, minimum ? count : 0);
}

void AccumulatePixelsBefore(uint32_t* display, const uint32_t* frame, size_t count, int32_t n) {
#if ORVISTA_X86
  const uint32_t flags = CpuFlags();
  if (flags & kCpuAVX512VBMI) return AccumulatePixels_AVX512(display, frame, count, n);
  if (flags & kCpuAVX2) return AccumulatePixels_AVX2(display, frame, count, n);
  if (flags & kCpuSSE2) return AccumulatePixels_SSE2(display, frame, count, n);
#endif
  AccumulatePixels_C(display, frame, count, n);
}

}  // namespace orvista::bench
