/*
 * Convolves a frame in place with finite weights of any size, provided the processor has one of
 * the two vector forms. ConvolveGeneralInPlace reduces the weights to a list of non-zero taps and
 * turns source rows into planes of doubles, kept in a ring so that rows already overwritten can
 * still be read. For each output row a vector routine runs first and returns the first pixel it
 * left, and the C routine finishes from there. They add the taps in the same order, because double
 * additions round and another order could change a byte.
 */
#include "image/convolution_general.h"

#include <cmath>
#include <cstring>

#include "image/convolution_kernels.h"
#include "image/cpu_flags.h"
#include "image/simd_support.h"

namespace orvista {

// Keeps the non-zero weights in matrix order: with radius 1, entry 5 becomes Row 1 (5 / 3) and Dx
// 1 (5 % 3 - 1). Fails for a radius other than 1 or 2 and for an infinite or NaN weight, and
// Kernel may then be half filled. All-zero weights succeed with TapCount 0, so every sum is 0.
bool MakeGeneralKernel(const ConvolutionFilter& filter, int radius, TGeneralKernel& Kernel) {
  if (radius != 1 && radius != 2) return false;
  const int span = 2 * radius + 1;
  Kernel = TGeneralKernel{};
  Kernel.Radius = radius;
  for (int i = 0; i < span * span; ++i) {
    const float v = filter.Matrix[static_cast<size_t>(i)];
    if (!std::isfinite(v)) return false;
    if (v == 0.0f) continue;
    TGeneralKernel::TTap& tap = Kernel.Taps[static_cast<size_t>(Kernel.TapCount++)];
    tap.Row = i / span;
    tap.Dx = i % span - radius;
    tap.K = static_cast<double>(v);
  }
  return true;
}

TGeneralFinish MakeGeneralFinish(const TGeneralKernel& kernel, float divisor, float bias) {
  TGeneralFinish f;
  f.Divisor = static_cast<double>(divisor);
  f.Reciprocal = 1.0 / f.Divisor;
  f.Bias = static_cast<double>(bias);
  // The largest size a sum over bytes can reach. Below 2^127 it stays finite when rounded to
  // float. An infinite sum would make the remainder in the division-free form infinity minus
  // infinity, a NaN, where a true division gives infinity. A zero or infinite divisor upsets that
  // form too. One weight of 1e38 gives 2.55e40 and so keeps the division.
  double maxSum = 0.0;
  for (int t = 0; t < kernel.TapCount; ++t)
    maxSum += std::fabs(kernel.Taps[static_cast<size_t>(t)].K) * 255.0;
  f.DivisionFree = std::isfinite(f.Divisor) && f.Divisor != 0.0 && maxSum < 0x1p127;
  return f;
}

// Computes pixels from .. X1 - 1, and nothing when from has reached X1. The planes of a channel
// that is not enabled are null, so the channel test must come before any read.
void ConvolveGeneralRow_C(const TGeneralRow& row, const TGeneralKernel& kernel, int32_t from) {
  const float divisor = static_cast<float>(row.Finish.Divisor);
  const float bias = static_cast<float>(row.Finish.Bias);
  for (int32_t x = from; x < row.X1; ++x) {
    // Channels that are not enabled keep the centre's value and byte 3 becomes 0: EnabledBits
    // 0x0000FF00 keeps Centre & 0x00FF00FF.
    uint32_t out = row.Centre[x] & ~row.EnabledBits & 0x00FFFFFFu;
    for (int c = 0; c < 3; ++c) {
      if (!(row.EnabledBits & (0xFFu << (8 * c)))) continue;
      double acc = 0.0;
      for (int t = 0; t < kernel.TapCount; ++t) {
        const TGeneralKernel::TTap& tap = kernel.Taps[static_cast<size_t>(t)];
        acc += tap.K * row.Planes[tap.Row][c][x + tap.Dx];
      }
      out |= static_cast<uint32_t>(ConvolutionOutput(acc, divisor, bias)) << (8 * c);
    }
    row.Out[x] = out;
  }
}

// Asked once and cached. FMA is a separate processor feature from AVX2, so the AVX2 path has to
// check both.
bool CpuHasFma() {
#if ORVISTA_X86
  static const bool fma = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
  }();
  return fma;
#else
  return false;
#endif
}

// Pixel 0x00FF8010 with shift 8 gives 0x80, stored as 128.0.
void ChannelToDoubles_C(const uint32_t* Pixels, int32_t Count, int shift, double* Out) {
  for (int32_t x = 0; x < Count; ++x) Out[x] = static_cast<double>((Pixels[x] >> shift) & 0xFFu);
}

#if ORVISTA_X86

// Enables the instruction sets for the marked functions alone, so such a function may run only
// once the processor is known to have them.
#define ORVISTA_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
#define ORVISTA_TARGET_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace {

// Per-row pointers of every tap and channel, so the vector loops only add x.
struct TTapPointers {
  int Count = 0;
  const double* Src[3][25];
  double K[25];
};

// Folds Dx into the pointer, so Src[c][t] + x is source pixel x + Dx. At x = radius, a tap with Dx
// = -radius reads the first pixel of the row. A channel without a plane stays null and must not be
// read.
TTapPointers MakeTapPointers(const TGeneralRow& row, const TGeneralKernel& kernel) {
  TTapPointers p;
  p.Count = kernel.TapCount;
  for (int t = 0; t < kernel.TapCount; ++t) {
    const TGeneralKernel::TTap& tap = kernel.Taps[static_cast<size_t>(t)];
    p.K[t] = tap.K;
    for (int c = 0; c < 3; ++c)
      p.Src[c][t] = row.Planes[tap.Row][c] == nullptr ? nullptr : row.Planes[tap.Row][c] + tap.Dx;
  }
  return p;
}

// The vector constants of the final arithmetic.
struct TFinishAVX2 {
  __m256d Divisor, Reciprocal, Bias;
  bool DivisionFree;
};
struct TFinishAVX512 {
  __m512d Divisor, Reciprocal, Bias;
  bool DivisionFree;
};

// Four sums to float and back (the reference rounds the sum to float), then divided by the
// divisor in double.
ORVISTA_TARGET_AVX2_FMA inline __m256d QuotientAVX2(__m256d sums, const TFinishAVX2& k) {
  const __m256d s = _mm256_cvtps_pd(_mm256_cvtpd_ps(sums));
  if (!k.DivisionFree) return _mm256_div_pd(s, k.Divisor);
  // The product with a rounded reciprocal can be slightly off. The fused step takes the remainder
  // s - q * Divisor without rounding the product first, and remainder * Reciprocal then corrects
  // q.
  const __m256d q = _mm256_mul_pd(s, k.Reciprocal);
  return _mm256_fmadd_pd(_mm256_fnmadd_pd(q, k.Divisor, s), k.Reciprocal, q);
}

// Eight outputs of the reference's final arithmetic: the bias added in double, to float,
// clamped (NaN to 0 by the operand order of max), to the nearest integer with ties to even (the
// default rounding mode, as nearbyint in the reference).
ORVISTA_TARGET_AVX2_FMA inline __m256i FinishAVX2(__m256d lo, __m256d hi, const TFinishAVX2& k) {
  const __m128 vlo = _mm256_cvtpd_ps(_mm256_add_pd(QuotientAVX2(lo, k), k.Bias));
  const __m128 vhi = _mm256_cvtpd_ps(_mm256_add_pd(QuotientAVX2(hi, k), k.Bias));
  __m256 v = _mm256_set_m128(vhi, vlo);
  // Clamping before the conversion keeps each integer in 0..255, so a huge value cannot overflow
  // it and callers can shift and OR the result without disturbing a neighbouring channel. Ties go
  // to the even number: 2.5 gives 2 and 3.5 gives 4.
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  return _mm256_cvtps_epi32(v);
}

ORVISTA_TARGET_AVX2_FMA TFinishAVX2 ConstantsAVX2(const TGeneralFinish& f) {
  return {_mm256_set1_pd(f.Divisor), _mm256_set1_pd(f.Reciprocal), _mm256_set1_pd(f.Bias),
          f.DivisionFree};
}

}  // namespace

ORVISTA_TARGET_AVX2 void ChannelToDoubles_AVX2(const uint32_t* Pixels, int32_t Count, int shift,
                                               double* Out) {
  const __m256i mask = _mm256_set1_epi32(0xFF);
  const __m128i count = _mm_cvtsi32_si128(shift);
  int32_t x = 0;
  for (; x + 8 <= Count; x += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Pixels + x));
    const __m256i b = _mm256_and_si256(_mm256_srl_epi32(p, count), mask);
    _mm256_storeu_pd(Out + x, _mm256_cvtepi32_pd(_mm256_castsi256_si128(b)));
    _mm256_storeu_pd(Out + x + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(b, 1)));
  }
  // Clears the upper register halves, since leaving them set can slow down SSE code that runs
  // next.
  _mm256_zeroupper();
  ChannelToDoubles_C(Pixels + x, Count - x, shift, Out + x);
}

// Runs only the final arithmetic, on Count ready sums. False means AVX2 or FMA is not available
// and Out is untouched; true means all Count bytes are written, the last Count % 8 of them by the
// scalar ConvolutionOutput.
ORVISTA_TARGET_AVX2_FMA bool ConvolutionOutputs_AVX2(const double* Sums, int32_t Count,
                                                     const TGeneralFinish& finish, uint8_t* Out) {
  if (!(DetectedCpuFlags() & kCpuAVX2) || !CpuHasFma()) return false;
  const TFinishAVX2 k = ConstantsAVX2(finish);
  int32_t i = 0;
  for (; i + 8 <= Count; i += 8) {
    const __m256i n = FinishAVX2(_mm256_loadu_pd(Sums + i), _mm256_loadu_pd(Sums + i + 4), k);
    alignas(32) int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), n);
    for (int j = 0; j < 8; ++j) Out[i + j] = static_cast<uint8_t>(lanes[j]);
  }
  _mm256_zeroupper();
  for (; i < Count; ++i)
    Out[i] = ConvolutionOutput(Sums[i], static_cast<float>(finish.Divisor),
                               static_cast<float>(finish.Bias));
  return true;
}

// AVX2: sixteen pixels per step (four vectors of four sums per channel, enough independent
// additions to hide their latency).
ORVISTA_TARGET_AVX2_FMA int32_t ConvolveGeneralRow_AVX2(const TGeneralRow& row,
                                                        const TGeneralKernel& kernel) {
  const TTapPointers p = MakeTapPointers(row, kernel);
  const TFinishAVX2 k = ConstantsAVX2(row.Finish);
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(~row.EnabledBits & 0x00FFFFFFu));
  int32_t x = row.X0;
  // Stops when fewer than 16 pixels remain and returns that x, so a short row returns X0 with
  // nothing written.
  for (; x + 16 <= row.X1; x += 16) {
    // Centre may be the same row as Out, so its pixels are loaded before the stores at the end of
    // the step.
    __m256i out0 = _mm256_and_si256(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.Centre + x)), keep);
    __m256i out1 = _mm256_and_si256(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.Centre + x + 8)), keep);
    for (int c = 0; c < 3; ++c) {
      if (!(row.EnabledBits & (0xFFu << (8 * c)))) continue;
      __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
      // The four accumulators split the pixels, not the taps, so each pixel still adds its taps in
      // kernel order.
      for (int t = 0; t < p.Count; ++t) {
        // The product of a float and a byte is exact, so the fused form rounds like the
        // reference's separate multiply and add.
        const __m256d w = _mm256_set1_pd(p.K[t]);
        const double* s = p.Src[c][t] + x;
        a0 = _mm256_fmadd_pd(w, _mm256_loadu_pd(s), a0);
        a1 = _mm256_fmadd_pd(w, _mm256_loadu_pd(s + 4), a1);
        a2 = _mm256_fmadd_pd(w, _mm256_loadu_pd(s + 8), a2);
        a3 = _mm256_fmadd_pd(w, _mm256_loadu_pd(s + 12), a3);
      }
      out0 = _mm256_or_si256(out0, _mm256_slli_epi32(FinishAVX2(a0, a1, k), 8 * c));
      out1 = _mm256_or_si256(out1, _mm256_slli_epi32(FinishAVX2(a2, a3, k), 8 * c));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.Out + x), out0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.Out + x + 8), out1);
  }
  _mm256_zeroupper();
  return x;
}

namespace {

// As QuotientAVX2 and FinishAVX2. The conversions are the zero-masking forms with every lane
// selected: the same instructions, without the undefined source operand GCC warns about.
ORVISTA_TARGET_AVX512 inline __m256i FinishAVX512(__m512d sums, const TFinishAVX512& k) {
  const __mmask8 all = 0xFF;
  const __m512d s = _mm512_maskz_cvtps_pd(all, _mm512_maskz_cvtpd_ps(all, sums));
  __m512d q;
  if (k.DivisionFree) {
    q = _mm512_mul_pd(s, k.Reciprocal);
    q = _mm512_fmadd_pd(_mm512_fnmadd_pd(q, k.Divisor, s), k.Reciprocal, q);
  } else {
    q = _mm512_div_pd(s, k.Divisor);
  }
  __m256 v = _mm512_maskz_cvtpd_ps(all, _mm512_add_pd(q, k.Bias));
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  return _mm256_cvtps_epi32(v);
}

ORVISTA_TARGET_AVX512 TFinishAVX512 ConstantsAVX512(const TGeneralFinish& f) {
  return {_mm512_set1_pd(f.Divisor), _mm512_set1_pd(f.Reciprocal), _mm512_set1_pd(f.Bias),
          f.DivisionFree};
}

}  // namespace

// Same contract as ConvolutionOutputs_AVX2, with one vector holding all eight sums.
ORVISTA_TARGET_AVX512 bool ConvolutionOutputs_AVX512(const double* Sums, int32_t Count,
                                                     const TGeneralFinish& finish, uint8_t* Out) {
  if (!(DetectedCpuFlags() & kCpuAVX512VBMI)) return false;
  const TFinishAVX512 k = ConstantsAVX512(finish);
  int32_t i = 0;
  for (; i + 8 <= Count; i += 8) {
    alignas(32) int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes),
                       FinishAVX512(_mm512_loadu_pd(Sums + i), k));
    for (int j = 0; j < 8; ++j) Out[i + j] = static_cast<uint8_t>(lanes[j]);
  }
  _mm256_zeroupper();
  for (; i < Count; ++i)
    Out[i] = ConvolutionOutput(Sums[i], static_cast<float>(finish.Divisor),
                               static_cast<float>(finish.Bias));
  return true;
}

// Turns 16-bit integer sums, four per pixel, into output pixels. Returns how many pixels it wrote,
// a multiple of 4 (Count 10 gives 8), or 0 without the instruction set; the rest is left to the
// caller.
ORVISTA_TARGET_AVX512 int32_t MapSumsExact_AVX512(const int16_t* Sums, int32_t Count, double unit,
                                                  const TGeneralFinish& finish,
                                                  const uint32_t* Centre, uint32_t EnabledBits,
                                                  uint32_t* Out) {
  if (!(DetectedCpuFlags() & kCpuAVX512VBMI)) return 0;
  const TFinishAVX512 k = ConstantsAVX512(finish);
  const __m512d scale = _mm512_set1_pd(unit);
  const __m128i enabled = _mm_set1_epi32(static_cast<int>(EnabledBits));
  const __m128i keep = _mm_set1_epi32(static_cast<int>(~EnabledBits & 0x00FFFFFFu));
  int32_t i = 0;
  for (; i + 4 <= Count; i += 4) {
    // i counts pixels, so pixel 4 starts at Sums[16]. Sums can be negative and are widened with
    // their sign.
    const __m512i wide = _mm512_maskz_cvtepi16_epi32(
        0xFFFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Sums + 4 * i)));
    const __m256i lo = _mm512_maskz_extracti64x4_epi64(0xF, wide, 0);
    const __m256i hi = _mm512_maskz_extracti64x4_epi64(0xF, wide, 1);
    // A 16-bit sum times a unit of at most 24 significant bits fits the 53 bits of a double, so
    // the product is exact: sum -3 with unit 0.5 gives -1.5.
    const __m256i nlo = FinishAVX512(_mm512_mul_pd(_mm512_maskz_cvtepi32_pd(0xFF, lo), scale), k);
    const __m256i nhi = FinishAVX512(_mm512_mul_pd(_mm512_maskz_cvtepi32_pd(0xFF, hi), scale), k);
    const __m512i n = _mm512_mask_inserti64x4(_mm512_castsi256_si512(nlo), 0xFF,
                                              _mm512_castsi256_si512(nlo), nhi, 1);
    const __m128i bytes = _mm512_maskz_cvtepi32_epi8(0xFFFF, n);
    const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Centre + i));
    // Channels outside EnabledBits were mapped as well; the mask drops them and the centre's bytes
    // take their place.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + i),
                     _mm_or_si128(_mm_and_si128(bytes, enabled), _mm_and_si128(centre, keep)));
  }
  _mm256_zeroupper();
  return i;
}

// AVX-512: thirty-two pixels per step, then eight at a time with the last vector masked (masked
// lanes neither load nor store).
ORVISTA_TARGET_AVX512 int32_t ConvolveGeneralRow_AVX512(const TGeneralRow& row,
                                                        const TGeneralKernel& kernel) {
  const TTapPointers p = MakeTapPointers(row, kernel);
  const TFinishAVX512 k = ConstantsAVX512(row.Finish);
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(~row.EnabledBits & 0x00FFFFFFu));
  int32_t x = row.X0;
  for (; x + 32 <= row.X1; x += 32) {
    __m256i out[4];
    for (int j = 0; j < 4; ++j)
      out[j] = _mm256_and_si256(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.Centre + x + 8 * j)), keep);
    for (int c = 0; c < 3; ++c) {
      if (!(row.EnabledBits & (0xFFu << (8 * c)))) continue;
      __m512d a0 = _mm512_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
      for (int t = 0; t < p.Count; ++t) {
        const __m512d w = _mm512_set1_pd(p.K[t]);
        const double* s = p.Src[c][t] + x;
        a0 = _mm512_fmadd_pd(w, _mm512_loadu_pd(s), a0);
        a1 = _mm512_fmadd_pd(w, _mm512_loadu_pd(s + 8), a1);
        a2 = _mm512_fmadd_pd(w, _mm512_loadu_pd(s + 16), a2);
        a3 = _mm512_fmadd_pd(w, _mm512_loadu_pd(s + 24), a3);
      }
      const int shift = 8 * c;
      out[0] = _mm256_or_si256(out[0], _mm256_slli_epi32(FinishAVX512(a0, k), shift));
      out[1] = _mm256_or_si256(out[1], _mm256_slli_epi32(FinishAVX512(a1, k), shift));
      out[2] = _mm256_or_si256(out[2], _mm256_slli_epi32(FinishAVX512(a2, k), shift));
      out[3] = _mm256_or_si256(out[3], _mm256_slli_epi32(FinishAVX512(a3, k), shift));
    }
    for (int j = 0; j < 4; ++j)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.Out + x + 8 * j), out[j]);
  }
  for (; x < row.X1; x += 8) {
    const int32_t n = row.X1 - x < 8 ? row.X1 - x : 8;
    // Selects the pixels that remain: n = 3 gives mask 7, n = 8 gives 255.
    const __mmask8 m = static_cast<__mmask8>((1u << n) - 1u);
    const __m512i centre = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(m), row.Centre + x);
    __m256i out = _mm256_and_si256(_mm512_maskz_extracti64x4_epi64(0xF, centre, 0), keep);
    for (int c = 0; c < 3; ++c) {
      if (!(row.EnabledBits & (0xFFu << (8 * c)))) continue;
      __m512d a = _mm512_setzero_pd();
      for (int t = 0; t < p.Count; ++t)
        a = _mm512_fmadd_pd(_mm512_set1_pd(p.K[t]), _mm512_maskz_loadu_pd(m, p.Src[c][t] + x), a);
      out = _mm256_or_si256(out, _mm256_slli_epi32(FinishAVX512(a, k), 8 * c));
    }
    // Lanes outside the mask went through the arithmetic as zeros and may hold a bias value. The
    // masked store drops them, so pixels from X1 on are not overwritten.
    _mm512_mask_storeu_epi32(row.Out + x, static_cast<__mmask16>(m), _mm512_castsi256_si512(out));
  }
  _mm256_zeroupper();
  // The last step can carry x past X1: with X0 = 1 and X1 = 40 it goes 1, 33, 41, and 40 is
  // returned, which leaves the C routine nothing to do.
  return row.X1 > x ? x : row.X1;
}

#else  // no x86 SIMD

// The conversion still works here through the C form, while the functions below report that
// nothing was done: false, 0, or X0 as the first pixel not computed.
void ChannelToDoubles_AVX2(const uint32_t* Pixels, int32_t Count, int shift, double* Out) {
  ChannelToDoubles_C(Pixels, Count, shift, Out);
}
bool ConvolutionOutputs_AVX2(const double*, int32_t, const TGeneralFinish&, uint8_t*) {
  return false;
}
bool ConvolutionOutputs_AVX512(const double*, int32_t, const TGeneralFinish&, uint8_t*) {
  return false;
}
int32_t MapSumsExact_AVX512(const int16_t*, int32_t, double, const TGeneralFinish&, const uint32_t*,
                            uint32_t, uint32_t*) {
  return 0;
}
int32_t ConvolveGeneralRow_AVX2(const TGeneralRow& row, const TGeneralKernel&) { return row.X0; }
int32_t ConvolveGeneralRow_AVX512(const TGeneralRow& row, const TGeneralKernel&) { return row.X0; }

#endif

// Every false return comes before the first write to the frame. Planes is working memory only;
// passing the same vector again can save an allocation.
bool ConvolveGeneralInPlace(TRGBTexture& Frame, const ConvolutionFilter& filter, int radius,
                            uint32_t enabledBits, uint32_t cpuFlags, std::vector<double>& Planes) {
  if (!ConvolutionEnabled(filter)) return false;
  const bool avx512 = (cpuFlags & kCpuAVX512VBMI) != 0;
  // AVX-512 has its own fused multiply-adds, so only the AVX2 path asks for FMA.
  const bool avx2 = (cpuFlags & kCpuAVX2) != 0 && CpuHasFma();
  if (!avx512 && !avx2) return false;
  TGeneralKernel kernel;
  if (!MakeGeneralKernel(filter, radius, kernel)) return false;

  const int32_t w = Frame.Width();
  const int32_t h = Frame.Height();
  if (w <= 0 || h <= 0) return true;
  uint32_t* frame = Frame.Data();
  const size_t rowLength = static_cast<size_t>(w);
  const int span = 2 * radius + 1;
  // No pixel has a full neighbourhood in so small a frame, so all of it is treated as border and
  // becomes 0.
  if (w < span || h < span) {
    std::memset(frame, 0, rowLength * static_cast<size_t>(h) * sizeof(uint32_t));
    return true;
  }

  // Ring of span source rows, three channel planes each.
  Planes.resize(rowLength * 3 * static_cast<size_t>(span));
  // Row y lives in slot y % span. With radius 1, output row 5 converts row 6 into slot 0 over row
  // 3, which is no longer needed because the window is now rows 4 to 6.
  auto plane = [&](int32_t y, int c) {
    return Planes.data() + (static_cast<size_t>(y % span) * 3 + static_cast<size_t>(c)) * rowLength;
  };
  auto convert = [&](int32_t y) {
    const uint32_t* src = frame + static_cast<size_t>(y) * rowLength;
    for (int c = 0; c < 3; ++c)
      if (enabledBits & (0xFFu << (8 * c))) ChannelToDoubles_AVX2(src, w, 8 * c, plane(y, c));
  };
  // Loads rows 0 .. 2r - 1; each pass of the loop then adds the one row its window still lacks.
  for (int32_t y = 0; y < span - 1; ++y) convert(y);

  TGeneralRow row;
  row.X0 = radius;
  row.X1 = w - radius;
  row.EnabledBits = enabledBits;
  row.Finish = MakeGeneralFinish(kernel, filter.Divisor, filter.Bias);
  for (int32_t y = radius; y < h - radius; ++y) {
    // Row y + r is still as it was (rows below y are not written yet); rows y - r .. y + r - 1
    // are in the ring.
    convert(y + radius);
    uint32_t* out = frame + static_cast<size_t>(y) * rowLength;
    for (int i = 0; i < span; ++i)
      for (int c = 0; c < 3; ++c)
        row.Planes[i][c] = (enabledBits & (0xFFu << (8 * c))) ? plane(y - radius + i, c) : nullptr;
    // The centre is read from the frame row itself, each vector before it is written.
    row.Centre = out;
    row.Out = out;
    const int32_t done =
        avx512 ? ConvolveGeneralRow_AVX512(row, kernel) : ConvolveGeneralRow_AVX2(row, kernel);
    ConvolveGeneralRow_C(row, kernel, done);
    // The side columns can be cleared now because their source values are already in the ring for
    // the rows below.
    for (int i = 0; i < radius; ++i) {
      out[i] = 0;
      out[w - 1 - i] = 0;
    }
  }
  // The border rows are cleared last, since the bottom ones are still read as sources up to the
  // final pass of the loop.
  for (int i = 0; i < radius; ++i) {
    std::memset(frame + static_cast<size_t>(i) * rowLength, 0, rowLength * sizeof(uint32_t));
    std::memset(frame + static_cast<size_t>(h - 1 - i) * rowLength, 0,
                rowLength * sizeof(uint32_t));
  }
  return true;
}

}  // namespace orvista
