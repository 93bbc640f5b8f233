// Copy of the convolution's general routines before the Highway bodies (see convolution_before.h).
#include "convolution_before.h"
#if defined(__x86_64__)
#include <immintrin.h>
#define ORVISTA_X86 1
#define ORVISTA_TARGET_SSSE3 __attribute__((target("ssse3")))
#define ORVISTA_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define ORVISTA_X86 0
#endif


#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/convolution_kernels.h"

namespace orvista::before {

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
  double maxSum = 0.0;
  for (int t = 0; t < kernel.TapCount; ++t)
    maxSum += std::fabs(kernel.Taps[static_cast<size_t>(t)].K) * 255.0;
  f.DivisionFree = std::isfinite(f.Divisor) && f.Divisor != 0.0 && maxSum < 0x1p127;
  return f;
}

bool MakeBoundedKernel(const TGeneralKernel& kernel, float divisor, float bias,
                       TBoundedKernel& Kernel) {
  Kernel = TBoundedKernel{};
  if (kernel.TapCount == 0) return false;
  Kernel.Exact = kernel;
  Kernel.Divisor = divisor;
  Kernel.Bias = bias;
  const double d = std::fabs(static_cast<double>(divisor));
  if (!std::isfinite(bias) || !(d >= 0x1p-126) || !(d <= 0x1p126)) return false;

  // The terms: the taps, or for a mirrored kernel (every row the same read from either side)
  // one term per row and distance j from the centre column, read from the row's pair sums.
  const int radius = kernel.Radius;
  const int span = 2 * radius + 1;
  std::array<float, 25> matrix{};
  for (int t = 0; t < kernel.TapCount; ++t) {
    const TGeneralKernel::TTap& tap = kernel.Taps[static_cast<size_t>(t)];
    const float k = static_cast<float>(tap.K);
    if (!std::isfinite(k)) return false;
    matrix[static_cast<size_t>(tap.Row * span + tap.Dx + radius)] = k;
  }
  bool mirrored = true;
  for (int i = 0; i < span * span; ++i)
    mirrored =
        mirrored && std::memcmp(&matrix[static_cast<size_t>(i)],
                                &matrix[static_cast<size_t>(i / span * span + span - 1 - i % span)],
                                sizeof(float)) == 0;
  Kernel.Mirrored = mirrored;
  Kernel.Matrix = matrix;
  struct TTerm {
    float K;
    TBoundedKernel::TPosition At;
    int Pixels;
  };
  std::array<TTerm, 25> terms{};
  int termCount = 0;
  for (int row = 0; row < span; ++row)
    for (int col = mirrored ? radius : 0; col < span; ++col) {
      const float k = matrix[static_cast<size_t>(row * span + col)];
      if (k == 0.0f) continue;
      const int j = col - radius;
      terms[static_cast<size_t>(termCount++)] =
          mirrored ? TTerm{k, {row, 0, j}, j == 0 ? 1 : 2} : TTerm{k, {row, j, 0}, 1};
    }

  // Groups of bitwise equal weights, in the order of their first terms.
  std::array<int, 25> groupOf{};
  std::array<float, 25> weight{};
  std::array<int, 25> pixels{};
  int groups = 0;
  for (int t = 0; t < termCount; ++t) {
    const float k = terms[static_cast<size_t>(t)].K;
    // A kernel that is not mirrored keeps every tap on its own, in kernel order: the AVX-512
    // body sums it row by row from aligned loads.
    int g = mirrored ? 0 : groups;
    while (g < groups && std::memcmp(&weight[static_cast<size_t>(g)], &k, sizeof k) != 0) ++g;
    if (g == groups) weight[static_cast<size_t>(groups++)] = k;
    groupOf[static_cast<size_t>(t)] = g;
    pixels[static_cast<size_t>(g)] += terms[static_cast<size_t>(t)].Pixels;
  }
  int first = 0;
  for (int g = 0; g < groups; ++g) {
    TBoundedKernel::TGroup& group = Kernel.Groups[static_cast<size_t>(g)];
    group.K = weight[static_cast<size_t>(g)];
    group.First = first;
    for (int t = 0; t < termCount; ++t)
      if (groupOf[static_cast<size_t>(t)] == g)
        Kernel.Positions[static_cast<size_t>(first + group.Count++)] =
            terms[static_cast<size_t>(t)].At;
    first += group.Count;
  }
  Kernel.GroupCount = groups;
  Kernel.PositionCount = first;

  // The bounds of the header: eF for the float sum group by group, eR for the reference's
  // double sum tap by tap.
  const double u = 0x1p-24;
  double m = 0.0, eF = 0.0;
  for (int g = 0; g < groups; ++g) {
    m += 255.0 * std::fabs(static_cast<double>(weight[static_cast<size_t>(g)])) *
         pixels[static_cast<size_t>(g)];
    eF += u * (m + eF) + 0x1p-150;
  }
  if (!mirrored && radius == 1) {
    // The AVX-512 body sums each column down the rows, then the three columns left to right.
    double mc = 0.0, ec = 0.0;
    for (int j = 0; j < 3; ++j) {
      double mj = 0.0, ej = 0.0;
      for (int i = 0; i < 3; ++i) {
        mj += 255.0 * std::fabs(static_cast<double>(matrix[static_cast<size_t>(3 * i + j)]));
        ej += u * (mj + ej) + 0x1p-150;
      }
      mc += mj;
      ec = j == 0 ? ej : ec + ej + u * (mc + ec + ej) + 0x1p-150;
    }
    eF = std::max(eF, ec);
  }
  double partial = 0.0, eR = 0.0;
  for (int t = 0; t < kernel.TapCount; ++t) {
    partial += 255.0 * std::fabs(kernel.Taps[static_cast<size_t>(t)].K);
    eR += 0x1p-53 * (partial + eR) + 0x1p-1074;
  }
  if (!(m < 0x1p100)) return false;
  const double ms = m + eR;
  const double b = std::fabs(static_cast<double>(bias));
  const double e1 = (u * ms + 0x1p-149) / d + 0x1p-52 * (ms / d + b + 1.0);
  const double e2 = (eF + eR + u * (m + eF)) / d;
  const double e = (e1 + e2 + 0x1p-14) * (1.0 + 0x1p-20);
  if (!(e <= 1.0 / 32.0)) return false;
  // The estimate stays below 2^22 in size: it converts to an integer and back exactly.
  if (!((m + eF) / d * (1.0 + 0x1p-20) + b + 1.0 < 0x1p22)) return false;
  Kernel.Margin = e;
  const double limit = 0.5 - e - 0x1p-40;
  float f = static_cast<float>(limit);
  if (static_cast<double>(f) > limit) f = std::nextafter(f, 0.0f);
  Kernel.Limit = f;
  Kernel.Reciprocal = 1.0f / divisor;
  return true;
}

uint8_t BoundedExactChannel(const TBoundedRow& row, const TBoundedKernel& kernel, int32_t x,
                            int c) {
  double acc = 0.0;
  for (int t = 0; t < kernel.Exact.TapCount; ++t) {
    const TGeneralKernel::TTap& tap = kernel.Exact.Taps[static_cast<size_t>(t)];
    acc += tap.K * static_cast<double>(row.Planes[tap.Row][c][x + tap.Dx]);
  }
  return ConvolutionOutput(acc, kernel.Divisor, kernel.Bias);
}

void ConvolveBoundedRow_C(const TBoundedRow& row, const TBoundedKernel& kernel, int32_t from) {
  for (int32_t x = from; x < row.X1; ++x) {
    uint32_t out = row.Centre[x] & ~row.EnabledBits & 0x00FFFFFFu;
    for (int c = 0; c < 3; ++c)
      if (row.EnabledBits & (0xFFu << (8 * c)))
        out |= static_cast<uint32_t>(BoundedExactChannel(row, kernel, x, c)) << (8 * c);
    row.Out[x] = out;
  }
}

void ChannelToFloats_C(const uint32_t* Pixels, int32_t Count, int shift, float* Out) {
  for (int32_t x = 0; x < Count; ++x) Out[x] = static_cast<float>((Pixels[x] >> shift) & 0xFFu);
}

void PairSums_C(const float* Values, int32_t From, int32_t To, int j, float* Out) {
  for (int32_t x = From; x < To; ++x) Out[x] = Values[x - j] + Values[x + j];
}

void BoundedSourceRow_C(const uint32_t* Pixels, int32_t Count, int radius, uint32_t enabledBits,
                        int pairs, float* const (*Planes)[3]) {
  for (int c = 0; c < 3; ++c) {
    if (!(enabledBits & (0xFFu << (8 * c)))) continue;
    ChannelToFloats_C(Pixels, Count, 8 * c, Planes[c][0]);
    for (int j = 1; j <= pairs; ++j)
      PairSums_C(Planes[c][0], radius, Count - radius, j, Planes[c][j]);
  }
}

void ConvolveGeneralRow_C(const TGeneralRow& row, const TGeneralKernel& kernel, int32_t from) {
  const float divisor = static_cast<float>(row.Finish.Divisor);
  const float bias = static_cast<float>(row.Finish.Bias);
  for (int32_t x = from; x < row.X1; ++x) {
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

namespace {

// Whether the processor has AVX512DQ (the 3 x 3 column form's range and reduce instructions).
bool CpuHasAvx512Dq() {
#if ORVISTA_X86
  static const bool dq = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512dq") != 0;
  }();
  return dq;
#else
  return false;
#endif
}

}  // namespace

bool ColumnFormAVX512(const TBoundedKernel& kernel, uint32_t enabledBits) {
  return !kernel.Mirrored && kernel.Exact.Radius == 1 && (enabledBits & 0x00FFFFFFu) != 0 &&
         (DetectedCpuFlags() & kCpuAVX512VBMI) && CpuHasAvx512Dq();
}

uint32_t DetectedCpuFlags() {
#if ORVISTA_X86
  static const uint32_t flags = [] {
    __builtin_cpu_init();
    uint32_t f = 0;
    if (__builtin_cpu_supports("sse2")) f |= kCpuSSE2;
    if (__builtin_cpu_supports("avx2")) f |= kCpuAVX2;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
      f |= kCpuAVX512VBMI;
    return f;
  }();
  return flags;
#else
  return 0;
#endif
}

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

void ChannelToDoubles_C(const uint32_t* Pixels, int32_t Count, int shift, double* Out) {
  for (int32_t x = 0; x < Count; ++x) Out[x] = static_cast<double>((Pixels[x] >> shift) & 0xFFu);
}

#if ORVISTA_X86

#define ORVISTA_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
#define ORVISTA_TARGET_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace {

// Per-row pointers of every tap and channel, so the vector loops only add x.
struct TTapPointers {
  int Count = 0;
  const double* Src[3][25];
  double K[25];
};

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
  _mm256_zeroupper();
  ChannelToDoubles_C(Pixels + x, Count - x, shift, Out + x);
}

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
  for (; x + 16 <= row.X1; x += 16) {
    __m256i out0 = _mm256_and_si256(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.Centre + x)), keep);
    __m256i out1 = _mm256_and_si256(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.Centre + x + 8)), keep);
    for (int c = 0; c < 3; ++c) {
      if (!(row.EnabledBits & (0xFFu << (8 * c)))) continue;
      __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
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
    const __m512i wide = _mm512_maskz_cvtepi16_epi32(
        0xFFFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Sums + 4 * i)));
    const __m256i lo = _mm512_maskz_extracti64x4_epi64(0xF, wide, 0);
    const __m256i hi = _mm512_maskz_extracti64x4_epi64(0xF, wide, 1);
    const __m256i nlo = FinishAVX512(_mm512_mul_pd(_mm512_maskz_cvtepi32_pd(0xFF, lo), scale), k);
    const __m256i nhi = FinishAVX512(_mm512_mul_pd(_mm512_maskz_cvtepi32_pd(0xFF, hi), scale), k);
    const __m512i n = _mm512_mask_inserti64x4(_mm512_castsi256_si512(nlo), 0xFF,
                                              _mm512_castsi256_si512(nlo), nhi, 1);
    const __m128i bytes = _mm512_maskz_cvtepi32_epi8(0xFFFF, n);
    const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Centre + i));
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
    _mm512_mask_storeu_epi32(row.Out + x, static_cast<__mmask16>(m), _mm512_castsi256_si512(out));
  }
  _mm256_zeroupper();
  return row.X1 > x ? x : row.X1;
}

namespace {

// The enabled channels of a row and, per channel, a pointer per tap in group order, so the
// vector loops only add x.
struct TBoundedPointers {
  int ChannelCount = 0;
  int Channel[3] = {};
  const float* Src[3][25] = {};
  // AVX-512: after the packing of the enabled channels' bytes (four pixels of channel i at
  // bytes 4i .. 4i + 3 of each 128-bit lane), the byte that goes to each byte of a pixel (0x80:
  // none, a channel that is not enabled or byte 3).
  alignas(64) uint8_t Gather[64] = {};
};

TBoundedPointers MakeBoundedPointers(const TBoundedRow& row, const TBoundedKernel& kernel) {
  TBoundedPointers p;
  std::memset(p.Gather, 0x80, sizeof p.Gather);
  for (int c = 0; c < 3; ++c) {
    if (!(row.EnabledBits & (0xFFu << (8 * c)))) continue;
    const int ci = p.ChannelCount++;
    p.Channel[ci] = c;
    for (int lane = 0; lane < 64; lane += 16)
      for (int i = 0; i < 4; ++i) p.Gather[lane + 4 * i + c] = static_cast<uint8_t>(4 * ci + i);
    for (int t = 0; t < kernel.PositionCount; ++t) {
      const TBoundedKernel::TPosition& at = kernel.Positions[static_cast<size_t>(t)];
      p.Src[ci][t] =
          at.Feature == 0 ? row.Planes[at.Row][c] + at.Dx : row.Pairs[at.Row][c][at.Feature - 1];
    }
  }
  return p;
}

// Recomputes exactly the values a vector step did not accept: Flags[ci * vectors + v] has a bit
// per lane of vector v (lanes pixels each, from x) of the pointers' channel ci. Plain code,
// called by the vector bodies after _mm256_zeroupper().
__attribute__((noinline)) void RecomputeFlagged(const TBoundedRow& row,
                                                const TBoundedKernel& kernel,
                                                const TBoundedPointers& p, int32_t x, int lanes,
                                                int vectors, const uint32_t* Flags) {
  for (int ci = 0; ci < p.ChannelCount; ++ci) {
    const int shift = 8 * p.Channel[ci];
    for (int v = 0; v < vectors; ++v) {
      for (uint32_t m = Flags[ci * vectors + v]; m != 0; m &= m - 1) {
        const int32_t at = x + lanes * v + __builtin_ctz(m);
        const uint32_t byte = BoundedExactChannel(row, kernel, at, p.Channel[ci]);
        row.Out[at] = (row.Out[at] & ~(0xFFu << shift)) | (byte << shift);
        if (row.Recomputed != nullptr) ++*row.Recomputed;
      }
    }
  }
}

}  // namespace

namespace {

template <bool kMasked>
ORVISTA_TARGET_AVX512 inline __m512 LoadLanes(const float* at, __mmask16 m) {
  if constexpr (kMasked) return _mm512_maskz_loadu_ps(m, at);
  return _mm512_loadu_ps(at);
}

// The sums of a mirrored kernel: group by group, the group's planes (aligned: the pair sums are
// read at x) added exactly, then one fused multiply-add.
template <int NC, int NV, bool kMasked>
ORVISTA_TARGET_AVX512 inline void GroupSumsAVX512(const TBoundedKernel& k,
                                                  const TBoundedPointers& p, int32_t x,
                                                  const __mmask16* m, __m512 (&acc)[NC][NV]) {
  for (int g = 0; g < k.GroupCount; ++g) {
    const TBoundedKernel::TGroup& group = k.Groups[static_cast<size_t>(g)];
    __m512 sum[NC][NV];
    for (int ci = 0; ci < NC; ++ci)
      for (int v = 0; v < NV; ++v)
        sum[ci][v] = LoadLanes<kMasked>(p.Src[ci][group.First] + x + 16 * v, m[v]);
    // Whole numbers below 2^24: these additions are exact.
    for (int t = group.First + 1; t < group.First + group.Count; ++t)
      for (int ci = 0; ci < NC; ++ci)
        for (int v = 0; v < NV; ++v)
          sum[ci][v] =
              _mm512_add_ps(sum[ci][v], LoadLanes<kMasked>(p.Src[ci][t] + x + 16 * v, m[v]));
    const __m512 w = _mm512_set1_ps(group.K);
    for (int ci = 0; ci < NC; ++ci)
      for (int v = 0; v < NV; ++v)
        acc[ci][v] =
            g == 0 ? _mm512_mul_ps(w, sum[ci][v]) : _mm512_fmadd_ps(w, sum[ci][v], acc[ci][v]);
  }
}

// Tap J (and the ones after it) of one source row: the lane shift is an immediate, so the taps
// are unrolled at compile time.
template <int R, int J, int NC, int NV>
ORVISTA_TARGET_AVX512 inline void RowTapsAVX512(const __m512i (&lines)[NV + 2], const float* w,
                                                bool first, int ci, __m512 (&acc)[NC][NV]) {
  if constexpr (J < 2 * R + 1) {
    constexpr int kDx = J - R;
    const __m512 weight = _mm512_set1_ps(w[J]);
    for (int v = 0; v < NV; ++v) {
      __m512i s;
      if constexpr (kDx == 0)
        s = lines[v + 1];
      else if constexpr (kDx > 0)
        s = _mm512_maskz_alignr_epi32(0xFFFF, lines[v + 2], lines[v + 1], kDx);
      else
        s = _mm512_maskz_alignr_epi32(0xFFFF, lines[v + 1], lines[v], 16 + kDx);
      acc[ci][v] = first && J == 0 ? _mm512_mul_ps(weight, _mm512_castsi512_ps(s))
                                   : _mm512_fmadd_ps(weight, _mm512_castsi512_ps(s), acc[ci][v]);
    }
    RowTapsAVX512<R, J + 1, NC, NV>(lines, w, first, ci, acc);
  }
}

// The sums of any other kernel: tap after tap in kernel order (a zero weight adds an exact
// zero), each source row read with aligned loads from x - 16 to x + 16 * NV + 16 and its
// neighbours x - R .. x + R taken from them by lane shifts: unaligned loads would cross a cache
// line nearly every time, at half the rate. The planes extend 16 * NV + 32 floats beyond X1.
template <int R, int NC, int NV>
ORVISTA_TARGET_AVX512 inline void RowSumsAVX512(const TBoundedRow& row, const TBoundedKernel& k,
                                                const TBoundedPointers& p, int32_t x,
                                                __m512 (&acc)[NC][NV]) {
  constexpr int kSpan = 2 * R + 1;
  bool first = true;
  for (int i = 0; i < kSpan; ++i) {
    const float* w = k.Matrix.data() + i * kSpan;
    bool any = false;
    for (int j = 0; j < kSpan; ++j) any = any || w[j] != 0.0f;
    if (!any) continue;
    for (int ci = 0; ci < NC; ++ci) {
      const float* plane = row.Planes[i][p.Channel[ci]] + x;
      __m512i lines[NV + 2];
      for (int v = 0; v < NV + 2; ++v)
        lines[v] = _mm512_castps_si512(_mm512_load_ps(plane + 16 * (v - 1)));
      RowTapsAVX512<R, 0, NC, NV>(lines, w, first, ci, acc);
    }
    first = false;
  }
}

// One step of the bounded form: NV vectors of 16 pixels from x for each of the NC enabled
// channels (NC * NV independent sums hide the latency of the fused multiply-adds); when kMasked
// only the first count pixels (masked lanes neither load nor store the frame). R is the radius
// of a kernel that is not mirrored, 0 for a mirrored one.
template <int R, int NC, int NV, bool kMasked>
ORVISTA_TARGET_AVX512 inline void BoundedStepAVX512(const TBoundedRow& row, const TBoundedKernel& k,
                                                    const TBoundedPointers& p, int32_t x,
                                                    int32_t count) {
  __mmask16 m[NV];
  for (int v = 0; v < NV; ++v) {
    const int32_t n = count - 16 * v;
    m[v] = !kMasked || n >= 16 ? 0xFFFF : n <= 0 ? 0 : static_cast<__mmask16>((1u << n) - 1u);
  }
  __m512 acc[NC][NV];
  for (int ci = 0; ci < NC; ++ci)
    for (int v = 0; v < NV; ++v) acc[ci][v] = _mm512_setzero_ps();
  if constexpr (R == 0)
    GroupSumsAVX512<NC, NV, kMasked>(k, p, x, m, acc);
  else
    RowSumsAVX512<R, NC, NV>(row, k, p, x, acc);

  // y' = float(F * r + b) below 2^22 in size: n = y' rounded to the nearest integer (ties to
  // even) and y' - n are exact. The bytes: signed then unsigned saturation clamps n to 0 .. 255.
  const __m512 reciprocal = _mm512_set1_ps(k.Reciprocal);
  const __m512 bias = _mm512_set1_ps(k.Bias);
  const __m512 limit = _mm512_set1_ps(k.Limit);
  const __m512i gather = _mm512_load_si512(p.Gather);
  const __m512i select = _mm512_set1_epi32(static_cast<int>(row.EnabledBits | 0xFF000000u));
  uint32_t flags[NC * NV];
  uint32_t any = 0;
  for (int v = 0; v < NV; ++v) {
    __m512i n[NC];
    for (int ci = 0; ci < NC; ++ci) {
      const __m512 y = _mm512_fmadd_ps(acc[ci][v], reciprocal, bias);
      // The zero-masking forms with every lane selected: the same instructions, without the
      // undefined source operand GCC warns about.
      n[ci] = _mm512_maskz_cvtps_epi32(0xFFFF, y);
      const __m512 off = _mm512_abs_ps(_mm512_sub_ps(y, _mm512_maskz_cvtepi32_ps(0xFFFF, n[ci])));
      const __mmask16 flagged = _mm512_mask_cmp_ps_mask(m[v], off, limit, _CMP_GE_OQ);
      flags[ci * NV + v] = flagged;
      any |= flagged;
    }
    const __m512i words0 = _mm512_packs_epi32(n[0], n[NC > 1 ? 1 : 0]);
    const __m512i words1 = _mm512_packs_epi32(n[NC > 2 ? 2 : 0], n[NC > 2 ? 2 : 0]);
    const __m512i bytes = _mm512_shuffle_epi8(_mm512_packus_epi16(words0, words1), gather);
    const __m512i centre = _mm512_maskz_loadu_epi32(m[v], row.Centre + x + 16 * v);
    const __m512i out = _mm512_ternarylogic_epi32(select, bytes, centre, 0xCA);
    if (kMasked)
      _mm512_mask_storeu_epi32(row.Out + x + 16 * v, m[v], out);
    else
      _mm512_storeu_si512(row.Out + x + 16 * v, out);
  }
  if (any != 0) {
    _mm256_zeroupper();
    RecomputeFlagged(row, k, p, x, 16, NV, flags);
  }
}

template <int R, int NC, int NV>
ORVISTA_TARGET_AVX512 void BoundedRowAVX512(const TBoundedRow& row, const TBoundedKernel& k,
                                            const TBoundedPointers& p) {
  int32_t x = row.X0;
  for (; x + 16 * NV <= row.X1; x += 16 * NV)
    BoundedStepAVX512<R, NC, NV, false>(row, k, p, x, 16 * NV);
  if (x < row.X1) BoundedStepAVX512<R, NC, NV, true>(row, k, p, x, row.X1 - x);
  _mm256_zeroupper();
}

// The column sums of a 3 x 3 kernel that is not mirrored, 16 pixels of NC channels at x:
// C[ci][j] = sum over rows i (in order) of w(i, j) * p_i(x), from aligned loads.
template <int NC>
ORVISTA_TARGET_AVX512 inline void ColumnSums3AVX512(const TBoundedKernel& k,
                                                    const float* const (&planes)[NC][3], int32_t x,
                                                    __m512 (&C)[NC][3]) {
  for (int ci = 0; ci < NC; ++ci) {
    const __m512 p0 = _mm512_load_ps(planes[ci][0] + x);
    const __m512 p1 = _mm512_load_ps(planes[ci][1] + x);
    const __m512 p2 = _mm512_load_ps(planes[ci][2] + x);
    for (int j = 0; j < 3; ++j) {
      __m512 c = _mm512_mul_ps(_mm512_set1_ps(k.Matrix[static_cast<size_t>(j)]), p0);
      c = _mm512_fmadd_ps(_mm512_set1_ps(k.Matrix[static_cast<size_t>(3 + j)]), p1, c);
      C[ci][j] = _mm512_fmadd_ps(_mm512_set1_ps(k.Matrix[static_cast<size_t>(6 + j)]), p2, c);
    }
  }
}

// A row of a 3 x 3 kernel that is not mirrored: the sum at x is C_0(x - 1) + C_1(x) + C_2(x + 1)
// (added in that order). Each source row is read once per vector with aligned loads, and the
// columns of the vectors on either side are kept from the step before and computed one step
// ahead, so a vector takes two lane shifts instead of two per source row.
// As ColumnSums3AVX512, with the bottom source row converted from its pixels at x (the lanes
// from Count on zero) and stored into its planes.
template <int NC>
ORVISTA_TARGET_AVX512 inline void ColumnSumsConverting3AVX512(const TBoundedKernel& k,
                                                              const float* const (&planes)[NC][3],
                                                              float* const (&out)[NC],
                                                              const __m512i (&widen)[NC],
                                                              const uint32_t* pixels, int32_t count,
                                                              int32_t x, __m512 (&C)[NC][3]) {
  const __mmask16 m = count - x >= 16 ? 0xFFFF
                      : count <= x    ? 0
                                      : static_cast<__mmask16>((1u << (count - x)) - 1u);
  const __m512i px = _mm512_maskz_loadu_epi32(m, pixels + x);
  for (int ci = 0; ci < NC; ++ci) {
    const __m512 p0 = _mm512_load_ps(planes[ci][0] + x);
    const __m512 p1 = _mm512_load_ps(planes[ci][1] + x);
    const __m512 p2 = _mm512_maskz_cvtepi32_ps(0xFFFF, _mm512_shuffle_epi8(px, widen[ci]));
    _mm512_store_ps(out[ci] + x, p2);
    for (int j = 0; j < 3; ++j) {
      __m512 c = _mm512_mul_ps(_mm512_set1_ps(k.Matrix[static_cast<size_t>(j)]), p0);
      c = _mm512_fmadd_ps(_mm512_set1_ps(k.Matrix[static_cast<size_t>(3 + j)]), p1, c);
      C[ci][j] = _mm512_fmadd_ps(_mm512_set1_ps(k.Matrix[static_cast<size_t>(6 + j)]), p2, c);
    }
  }
}

template <int NC, bool kConverting>
__attribute__((target("avx512f,avx512bw,avx512dq"))) void ColumnRowAVX512(
    const TBoundedRow& row, const TBoundedKernel& k, const TBoundedPointers& p) {
  const float* planes[NC][3];
  for (int ci = 0; ci < NC; ++ci)
    for (int i = 0; i < 3; ++i) planes[ci][i] = row.Planes[i][p.Channel[ci]];
  // Converting: the bottom row's pixels up to X0 + 15 first, the rest a vector ahead of the
  // sums (byte c of each pixel to the low byte of its lane by a shuffle).
  float* out[NC] = {};
  __m512i widen[NC];
  for (int ci = 0; ci < NC; ++ci) {
    const int c = p.Channel[ci];
    alignas(64) uint32_t lanes[16];
    for (int i = 0; i < 16; ++i) lanes[i] = 0x80808000u | static_cast<uint32_t>(c + 4 * (i % 4));
    widen[ci] = _mm512_load_si512(lanes);
    if constexpr (kConverting) {
      out[ci] = row.NextPlanes[c];
      ChannelToFloats_C(row.Next, std::min(row.NextCount, row.X0 + 16), 8 * c, out[ci]);
    }
  }
  const __m512 reciprocal = _mm512_set1_ps(k.Reciprocal);
  const __m512 bias = _mm512_set1_ps(k.Bias);
  const __m512 limit = _mm512_set1_ps(k.Limit);
  const __m512i gather = _mm512_load_si512(p.Gather);
  const __m512i select = _mm512_set1_epi32(static_cast<int>(row.EnabledBits | 0xFF000000u));
  // The planes hold valid values from pixel 0 and 16 * 8 + 32 floats of room beyond X1.
  __m512 left[NC], cur[NC][3], next[NC][3];
  ColumnSums3AVX512<NC>(k, planes, row.X0 - 16, next);
  for (int ci = 0; ci < NC; ++ci) left[ci] = next[ci][0];
  ColumnSums3AVX512<NC>(k, planes, row.X0, cur);
  for (int32_t x = row.X0; x < row.X1; x += 16) {
    const int32_t count = row.X1 - x;
    const __mmask16 m = count >= 16 ? 0xFFFF : static_cast<__mmask16>((1u << count) - 1u);
    if constexpr (kConverting)
      ColumnSumsConverting3AVX512<NC>(k, planes, out, widen, row.Next, row.NextCount, x + 16, next);
    else
      ColumnSums3AVX512<NC>(k, planes, x + 16, next);
    __m512i n[NC];
    __m512 worst = _mm512_setzero_ps();
    for (int ci = 0; ci < NC; ++ci) {
      const __m512 l = _mm512_castsi512_ps(_mm512_maskz_alignr_epi32(
          0xFFFF, _mm512_castps_si512(cur[ci][0]), _mm512_castps_si512(left[ci]), 15));
      const __m512 r = _mm512_castsi512_ps(_mm512_maskz_alignr_epi32(
          0xFFFF, _mm512_castps_si512(next[ci][2]), _mm512_castps_si512(cur[ci][2]), 1));
      const __m512 sum = _mm512_add_ps(_mm512_add_ps(l, cur[ci][1]), r);
      // As BoundedStepAVX512, with y' - n in one instruction (y' less y' rounded to the
      // nearest integer, ties to even: the same n) and the largest |y' - n| of the channels
      // taken pairwise (the larger magnitude, its sign cleared).
      const __m512 y = _mm512_fmadd_ps(sum, reciprocal, bias);
      n[ci] = _mm512_maskz_cvtps_epi32(0xFFFF, y);
      const __m512 off =
          _mm512_maskz_reduce_ps(0xFFFF, y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
      worst = ci == 0 ? _mm512_maskz_range_ps(0xFFFF, off, off, 0x0B)
                      : _mm512_maskz_range_ps(0xFFFF, worst, off, 0x0B);
    }
    // A pixel any of whose channels is flagged has all of them recomputed (rarely: the same
    // bytes).
    const uint32_t any = _mm512_mask_cmp_ps_mask(m, worst, limit, _CMP_GE_OQ);
    uint32_t flags[NC];
    for (int ci = 0; ci < NC; ++ci) flags[ci] = any;
    const __m512i words0 = _mm512_packs_epi32(n[0], n[NC > 1 ? 1 : 0]);
    const __m512i words1 = _mm512_packs_epi32(n[NC > 2 ? 2 : 0], n[NC > 2 ? 2 : 0]);
    const __m512i bytes = _mm512_shuffle_epi8(_mm512_packus_epi16(words0, words1), gather);
    const __m512i centre = _mm512_maskz_loadu_epi32(m, row.Centre + x);
    _mm512_mask_storeu_epi32(row.Out + x, m,
                             _mm512_ternarylogic_epi32(select, bytes, centre, 0xCA));
    if (any != 0) {
      _mm256_zeroupper();
      RecomputeFlagged(row, k, p, x, 16, 1, flags);
    }
    for (int ci = 0; ci < NC; ++ci) {
      left[ci] = cur[ci][0];
      for (int j = 0; j < 3; ++j) cur[ci][j] = next[ci][j];
    }
  }
  _mm256_zeroupper();
}

// As BoundedStepAVX512 with 8 lanes and no masks.
template <int NC, int NV>
ORVISTA_TARGET_AVX2_FMA inline void BoundedStepAVX2(const TBoundedRow& row, const TBoundedKernel& k,
                                                    const TBoundedPointers& p, int32_t x) {
  __m256 acc[NC][NV];
  for (int ci = 0; ci < NC; ++ci)
    for (int v = 0; v < NV; ++v) acc[ci][v] = _mm256_setzero_ps();
  for (int g = 0; g < k.GroupCount; ++g) {
    const TBoundedKernel::TGroup& group = k.Groups[static_cast<size_t>(g)];
    __m256 sum[NC][NV];
    for (int ci = 0; ci < NC; ++ci)
      for (int v = 0; v < NV; ++v) sum[ci][v] = _mm256_loadu_ps(p.Src[ci][group.First] + x + 8 * v);
    for (int t = group.First + 1; t < group.First + group.Count; ++t)
      for (int ci = 0; ci < NC; ++ci)
        for (int v = 0; v < NV; ++v)
          sum[ci][v] = _mm256_add_ps(sum[ci][v], _mm256_loadu_ps(p.Src[ci][t] + x + 8 * v));
    const __m256 w = _mm256_set1_ps(group.K);
    // The first group starts the sums (there is at least one).
    for (int ci = 0; ci < NC; ++ci)
      for (int v = 0; v < NV; ++v)
        acc[ci][v] =
            g == 0 ? _mm256_mul_ps(w, sum[ci][v]) : _mm256_fmadd_ps(w, sum[ci][v], acc[ci][v]);
  }
  const __m256 reciprocal = _mm256_set1_ps(k.Reciprocal);
  const __m256 bias = _mm256_set1_ps(k.Bias);
  const __m256 limit = _mm256_set1_ps(k.Limit);
  const __m256 top = _mm256_set1_ps(255.0f);
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(~row.EnabledBits & 0x00FFFFFFu));
  __m256i out[NV];
  for (int v = 0; v < NV; ++v)
    out[v] = _mm256_and_si256(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.Centre + x + 8 * v)), keep);
  uint32_t flags[NC * NV];
  uint32_t any = 0;
  for (int ci = 0; ci < NC; ++ci) {
    for (int v = 0; v < NV; ++v) {
      __m256 y = _mm256_fmadd_ps(acc[ci][v], reciprocal, bias);
      y = _mm256_min_ps(_mm256_max_ps(y, _mm256_setzero_ps()), top);
      const __m256i n = _mm256_cvtps_epi32(y);
      const __m256 off = _mm256_and_ps(_mm256_sub_ps(y, _mm256_cvtepi32_ps(n)), magnitude);
      const uint32_t flagged =
          static_cast<uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(off, limit, _CMP_GE_OQ)));
      flags[ci * NV + v] = flagged;
      any |= flagged;
      out[v] = _mm256_or_si256(out[v], _mm256_sll_epi32(n, _mm_cvtsi32_si128(8 * p.Channel[ci])));
    }
  }
  for (int v = 0; v < NV; ++v)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.Out + x + 8 * v), out[v]);
  if (any != 0) {
    _mm256_zeroupper();
    RecomputeFlagged(row, k, p, x, 8, NV, flags);
  }
}

// Whole steps, then single vectors, then one vector ending at X1 over pixels already done
// (recomputing a pixel writes the same bytes: the planes are the source, and the bytes of the
// channels that are not enabled were copied from the centre unchanged).
template <int NC, int NV>
ORVISTA_TARGET_AVX2_FMA void BoundedRowAVX2(const TBoundedRow& row, const TBoundedKernel& k,
                                            const TBoundedPointers& p) {
  int32_t x = row.X0;
  for (; x + 8 * NV <= row.X1; x += 8 * NV) BoundedStepAVX2<NC, NV>(row, k, p, x);
  for (; x + 8 <= row.X1; x += 8) BoundedStepAVX2<NC, 1>(row, k, p, x);
  if (x < row.X1) BoundedStepAVX2<NC, 1>(row, k, p, row.X1 - 8);
  _mm256_zeroupper();
}

}  // namespace

ORVISTA_TARGET_AVX2 void ChannelToFloats_AVX2(const uint32_t* Pixels, int32_t Count, int shift,
                                              float* Out) {
  const __m256i mask = _mm256_set1_epi32(0xFF);
  const __m128i count = _mm_cvtsi32_si128(shift);
  int32_t x = 0;
  for (; x + 8 <= Count; x += 8) {
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Pixels + x));
    _mm256_storeu_ps(Out + x,
                     _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(px, count), mask)));
  }
  _mm256_zeroupper();
  ChannelToFloats_C(Pixels + x, Count - x, shift, Out + x);
}

ORVISTA_TARGET_AVX2 void PairSums_AVX2(const float* Values, int32_t From, int32_t To, int j,
                                       float* Out) {
  int32_t x = From;
  for (; x + 8 <= To; x += 8)
    _mm256_storeu_ps(
        Out + x, _mm256_add_ps(_mm256_loadu_ps(Values + x - j), _mm256_loadu_ps(Values + x + j)));
  _mm256_zeroupper();
  PairSums_C(Values, x, To, j, Out);
}

void BoundedSourceRow_AVX2(const uint32_t* Pixels, int32_t Count, int radius, uint32_t enabledBits,
                           int pairs, float* const (*Planes)[3]) {
  for (int c = 0; c < 3; ++c) {
    if (!(enabledBits & (0xFFu << (8 * c)))) continue;
    ChannelToFloats_AVX2(Pixels, Count, 8 * c, Planes[c][0]);
    for (int j = 1; j <= pairs; ++j)
      PairSums_AVX2(Planes[c][0], radius, Count - radius, j, Planes[c][j]);
  }
}

// Sixteen pixels per step: one load for the three channels (a byte shuffle widens each), then
// the pair sums from the row just written (in the first-level cache).
ORVISTA_TARGET_AVX512 bool BoundedSourceRow_AVX512(const uint32_t* Pixels, int32_t Count,
                                                   int radius, uint32_t enabledBits, int pairs,
                                                   float* const (*Planes)[3]) {
  if (!(DetectedCpuFlags() & kCpuAVX512VBMI)) return false;
  int channels[3];
  int n = 0;
  for (int c = 0; c < 3; ++c)
    if (enabledBits & (0xFFu << (8 * c))) channels[n++] = c;
  __m512i widen[3];
  for (int i = 0; i < n; ++i) {
    // Byte c of every pixel to the low byte of its lane, the other bytes zero.
    const int c = channels[i];
    const uint32_t lane = 0x80808000u | static_cast<uint32_t>(c);
    widen[i] = _mm512_set_epi32(
        static_cast<int>(lane + 0x0C), static_cast<int>(lane + 0x08), static_cast<int>(lane + 0x04),
        static_cast<int>(lane), static_cast<int>(lane + 0x0C), static_cast<int>(lane + 0x08),
        static_cast<int>(lane + 0x04), static_cast<int>(lane), static_cast<int>(lane + 0x0C),
        static_cast<int>(lane + 0x08), static_cast<int>(lane + 0x04), static_cast<int>(lane),
        static_cast<int>(lane + 0x0C), static_cast<int>(lane + 0x08), static_cast<int>(lane + 0x04),
        static_cast<int>(lane));
  }
  // Whole vectors with plain stores (the pair sums read them back soon), the tail masked.
  int32_t x = 0;
  for (; x + 16 <= Count; x += 16) {
    const __m512i px = _mm512_loadu_si512(Pixels + x);
    for (int i = 0; i < n; ++i)
      _mm512_storeu_ps(Planes[channels[i]][0] + x,
                       _mm512_maskz_cvtepi32_ps(0xFFFF, _mm512_shuffle_epi8(px, widen[i])));
  }
  if (x < Count) {
    const __mmask16 m = static_cast<__mmask16>((1u << (Count - x)) - 1u);
    const __m512i px = _mm512_maskz_loadu_epi32(m, Pixels + x);
    for (int i = 0; i < n; ++i)
      _mm512_mask_storeu_ps(Planes[channels[i]][0] + x, m,
                            _mm512_maskz_cvtepi32_ps(0xFFFF, _mm512_shuffle_epi8(px, widen[i])));
  }
  const int32_t to = Count - radius;
  for (int i = 0; i < n; ++i) {
    const float* v = Planes[channels[i]][0];
    for (int j = 1; j <= pairs; ++j) {
      float* out = Planes[channels[i]][j];
      int32_t at = radius;
      for (; at + 16 <= to; at += 16)
        _mm512_storeu_ps(out + at,
                         _mm512_add_ps(_mm512_loadu_ps(v + at - j), _mm512_loadu_ps(v + at + j)));
      if (at < to) {
        const __mmask16 m = static_cast<__mmask16>((1u << (to - at)) - 1u);
        _mm512_mask_storeu_ps(out + at, m,
                              _mm512_add_ps(_mm512_maskz_loadu_ps(m, v + at - j),
                                            _mm512_maskz_loadu_ps(m, v + at + j)));
      }
    }
  }
  _mm256_zeroupper();
  return true;
}

bool ConvolveBoundedRow_AVX2(const TBoundedRow& row, const TBoundedKernel& kernel) {
  if (!(DetectedCpuFlags() & kCpuAVX2) || !CpuHasFma()) return false;
  if (row.X1 - row.X0 < 8) {
    ConvolveBoundedRow_C(row, kernel, row.X0);
    return true;
  }
  const TBoundedPointers p = MakeBoundedPointers(row, kernel);
  switch (p.ChannelCount) {
    case 1:
      BoundedRowAVX2<1, 6>(row, kernel, p);
      break;
    case 2:
      BoundedRowAVX2<2, 3>(row, kernel, p);
      break;
    case 3:
      BoundedRowAVX2<3, 2>(row, kernel, p);
      break;
    default:
      ConvolveBoundedRow_C(row, kernel, row.X0);
      break;
  }
  return true;
}

// A 3 x 3 kernel without mirror symmetry over NC channels: the column form where it applies
// (converting the next source row in the same walk when there is one), else the lane shifts.
template <int NC, int NV>
static void UnmirroredRowAVX512(const TBoundedRow& row, const TBoundedKernel& kernel,
                                const TBoundedPointers& p, bool column) {
  if (!column)
    BoundedRowAVX512<1, NC, NV>(row, kernel, p);
  else if (row.Next != nullptr)
    ColumnRowAVX512<NC, true>(row, kernel, p);
  else
    ColumnRowAVX512<NC, false>(row, kernel, p);
}

bool ConvolveBoundedRow_AVX512(const TBoundedRow& row, const TBoundedKernel& kernel) {
  if (!(DetectedCpuFlags() & kCpuAVX512VBMI)) return false;
  const TBoundedPointers p = MakeBoundedPointers(row, kernel);
  const int r = kernel.Exact.Radius;
  const bool column = ColumnFormAVX512(kernel, row.EnabledBits);
  if (row.Next != nullptr && !column) {
    float* planes[3][3] = {};
    for (int c = 0; c < 3; ++c) planes[c][0] = row.NextPlanes[c];
    BoundedSourceRow_AVX512(row.Next, row.NextCount, r, row.EnabledBits, 0, planes);
  }
  switch (p.ChannelCount * 4 + (kernel.Mirrored ? 0 : r)) {
    case 4:
      BoundedRowAVX512<0, 1, 8>(row, kernel, p);
      break;
    case 5:
      UnmirroredRowAVX512<1, 8>(row, kernel, p, column);
      break;
    case 6:
      BoundedRowAVX512<2, 1, 8>(row, kernel, p);
      break;
    case 8:
      BoundedRowAVX512<0, 2, 6>(row, kernel, p);
      break;
    case 9:
      UnmirroredRowAVX512<2, 6>(row, kernel, p, column);
      break;
    case 10:
      BoundedRowAVX512<2, 2, 6>(row, kernel, p);
      break;
    case 12:
      BoundedRowAVX512<0, 3, 4>(row, kernel, p);
      break;
    case 13:
      UnmirroredRowAVX512<3, 4>(row, kernel, p, column);
      break;
    case 14:
      BoundedRowAVX512<2, 3, 4>(row, kernel, p);
      break;
    default:
      ConvolveBoundedRow_C(row, kernel, row.X0);
      break;
  }
  return true;
}

#else  // no x86 SIMD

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
void ChannelToFloats_AVX2(const uint32_t* Pixels, int32_t Count, int shift, float* Out) {
  ChannelToFloats_C(Pixels, Count, shift, Out);
}
bool ConvolveBoundedRow_AVX2(const TBoundedRow&, const TBoundedKernel&) { return false; }
void PairSums_AVX2(const float* Values, int32_t From, int32_t To, int j, float* Out) {
  PairSums_C(Values, From, To, j, Out);
}
void BoundedSourceRow_AVX2(const uint32_t* Pixels, int32_t Count, int radius, uint32_t enabledBits,
                           int pairs, float* const (*Planes)[3]) {
  BoundedSourceRow_C(Pixels, Count, radius, enabledBits, pairs, Planes);
}
bool BoundedSourceRow_AVX512(const uint32_t*, int32_t, int, uint32_t, int, float* const (*)[3]) {
  return false;
}
bool ConvolveBoundedRow_AVX512(const TBoundedRow&, const TBoundedKernel&) { return false; }
int32_t ConvolveGeneralRow_AVX512(const TGeneralRow& row, const TGeneralKernel&) { return row.X0; }

#endif

namespace {

// How many rows ahead of the one being converted the bounded form prefetches.
constexpr int kPrefetchRows = 2;

// Filters Frame in place in the bounded form: a ring of 2r + 1 source rows, each as floats per
// enabled channel (and, for a mirrored kernel, the pair sums of distance 1 .. r). Every plane
// starts so that pixel r lies on a 64-byte boundary: the vector steps from X0 = r then read the
// pair sums with aligned loads.
bool ConvolveBoundedInPlace(TRGBTexture& Frame, const TBoundedKernel& kernel, uint32_t enabledBits,
                            bool avx512, std::vector<float>& Values, int64_t* Recomputed) {
  const int radius = kernel.Exact.Radius;
  const int32_t w = Frame.Width();
  const int32_t h = Frame.Height();
  uint32_t* frame = Frame.Data();
  const size_t rowLength = static_cast<size_t>(w);
  const int span = 2 * radius + 1;
  const int planesPerChannel = kernel.Mirrored ? 1 + radius : 1;
  // Room after each row for the reads of the last vector step of a kernel that is not
  // mirrored (see RowSumsAVX512).
  const size_t stride = (rowLength + (kernel.Mirrored ? 16 : 16 * 8 + 32) + 15) / 16 * 16;
  const size_t planeCount = static_cast<size_t>(span) * 3 * static_cast<size_t>(planesPerChannel);
  Values.resize(stride * planeCount + 32);
  const uintptr_t start = reinterpret_cast<uintptr_t>(Values.data());
  float* base = Values.data() + ((64 - start % 64) % 64) / sizeof(float) + 16 - radius;
  auto plane = [&](int32_t y, int c, int j) {
    return base + ((static_cast<size_t>(y % span) * 3 + static_cast<size_t>(c)) *
                       static_cast<size_t>(planesPerChannel) +
                   static_cast<size_t>(j)) *
                      stride;
  };
  auto convert = [&](int32_t y) {
    const uint32_t* src = frame + static_cast<size_t>(y) * rowLength;
    float* planes[3][3] = {};
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < planesPerChannel; ++j) planes[c][j] = plane(y, c, j);
    if (!avx512 ||
        !BoundedSourceRow_AVX512(src, w, radius, enabledBits, planesPerChannel - 1, planes))
      BoundedSourceRow_AVX2(src, w, radius, enabledBits, planesPerChannel - 1, planes);
  };
  for (int32_t y = 0; y < span - 1; ++y) convert(y);

  TBoundedRow row;
  row.X0 = radius;
  row.X1 = w - radius;
  row.EnabledBits = enabledBits;
  row.Recomputed = Recomputed;
  // The 3 x 3 column form converts each source row as it sums the row above.
  const bool converting = avx512 && ColumnFormAVX512(kernel, enabledBits);
  for (int32_t y = radius; y < h - radius; ++y) {
    if (converting) {
      row.Next = frame + static_cast<size_t>(y + 1) * rowLength;
      row.NextCount = w;
      for (int c = 0; c < 3; ++c)
        row.NextPlanes[c] = (enabledBits & (0xFFu << (8 * c))) ? plane(y + 1, c, 0) : nullptr;
    } else {
      convert(y + radius);
    }
    // The row converted a few rows from now is fetched meanwhile: a frame larger than the
    // caches otherwise stalls on each row as it is first read.
    if (y + radius + kPrefetchRows < h) {
      const char* next = reinterpret_cast<const char*>(
          frame + static_cast<size_t>(y + radius + kPrefetchRows) * rowLength);
      for (size_t b = 0; b < rowLength * sizeof(uint32_t); b += 64) __builtin_prefetch(next + b);
    }
    uint32_t* out = frame + static_cast<size_t>(y) * rowLength;
    for (int i = 0; i < span; ++i)
      for (int c = 0; c < 3; ++c) {
        const bool on = (enabledBits & (0xFFu << (8 * c))) != 0;
        row.Planes[i][c] = on ? plane(y - radius + i, c, 0) : nullptr;
        for (int j = 1; j < planesPerChannel; ++j)
          row.Pairs[i][c][j - 1] = on ? plane(y - radius + i, c, j) : nullptr;
      }
    row.Centre = out;
    row.Out = out;
    if (!(avx512 ? ConvolveBoundedRow_AVX512(row, kernel) : ConvolveBoundedRow_AVX2(row, kernel)))
      ConvolveBoundedRow_C(row, kernel, row.X0);
    for (int i = 0; i < radius; ++i) {
      out[i] = 0;
      out[w - 1 - i] = 0;
    }
  }
  for (int i = 0; i < radius; ++i) {
    std::memset(frame + static_cast<size_t>(i) * rowLength, 0, rowLength * sizeof(uint32_t));
    std::memset(frame + static_cast<size_t>(h - 1 - i) * rowLength, 0,
                rowLength * sizeof(uint32_t));
  }
  return true;
}

}  // namespace

bool ConvolveGeneralInPlace(TRGBTexture& Frame, const ConvolutionFilter& filter, int radius,
                            uint32_t enabledBits, uint32_t cpuFlags, TGeneralScratch& scratch,
                            bool forceDouble, int64_t* Recomputed) {
  if (!ConvolutionEnabled(filter)) return false;
  const bool avx512 = (cpuFlags & kCpuAVX512VBMI) != 0;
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
  if (w < span || h < span) {
    std::memset(frame, 0, rowLength * static_cast<size_t>(h) * sizeof(uint32_t));
    return true;
  }
  TBoundedKernel bounded;
  if (!forceDouble && MakeBoundedKernel(kernel, filter.Divisor, filter.Bias, bounded))
    return ConvolveBoundedInPlace(Frame, bounded, enabledBits, avx512, scratch.Values, Recomputed);
  std::vector<double>& Planes = scratch.Planes;

  // Ring of span source rows, three channel planes each.
  Planes.resize(rowLength * 3 * static_cast<size_t>(span));
  auto plane = [&](int32_t y, int c) {
    return Planes.data() + (static_cast<size_t>(y % span) * 3 + static_cast<size_t>(c)) * rowLength;
  };
  auto convert = [&](int32_t y) {
    const uint32_t* src = frame + static_cast<size_t>(y) * rowLength;
    for (int c = 0; c < 3; ++c)
      if (enabledBits & (0xFFu << (8 * c))) ChannelToDoubles_AVX2(src, w, 8 * c, plane(y, c));
  };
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
    for (int i = 0; i < radius; ++i) {
      out[i] = 0;
      out[w - 1 - i] = 0;
    }
  }
  for (int i = 0; i < radius; ++i) {
    std::memset(frame + static_cast<size_t>(i) * rowLength, 0, rowLength * sizeof(uint32_t));
    std::memset(frame + static_cast<size_t>(h - 1 - i) * rowLength, 0,
                rowLength * sizeof(uint32_t));
  }
  return true;
}

}  // namespace orvista::before
