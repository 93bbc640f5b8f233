// Copy of the convolution's integer routines before the Highway body (see convolution_before.h).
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
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "convolution_before.h"
#include "image/convolution_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define ORVISTA_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
#endif

namespace orvista::before {
namespace {

// Rows ahead of the last one read whose cache lines are requested early.
constexpr int kPrefetchRows = 3;
// The pixels of a row's last vector step: a whole number of vectors at every level.
constexpr int32_t kOverlapPixels = 16;
constexpr int kMaxWeight = 127;        // fits a signed byte (maddubs)
constexpr int kMaxAbsWeightSum = 128;  // 128 * 255 = 32640 fits a signed 16-bit lane

inline uint32_t BlendCentre(uint32_t mapped, uint32_t centre, uint32_t enabledBits) {
  return (mapped & enabledBits) | (centre & ~enabledBits & 0x00FFFFFFu);
}

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

namespace {

// Fills Kernel with the weights as whole numbers of unit; false when one of them is not such a
// number (exactly) or they are too large for 16-bit sums.
bool KernelInUnits(const ConvolutionFilter& filter, int radius, double unit,
                   TIntegerKernel& Kernel) {
  const int span = 2 * radius + 1;
  Kernel = TIntegerKernel{};
  Kernel.Radius = radius;
  Kernel.Unit = unit;
  int absSum = 0;
  for (int i = 0; i < span * span; ++i) {
    const double v = static_cast<double>(filter.Matrix[static_cast<size_t>(i)]);
    const double q = std::nearbyint(v / unit);
    if (!(std::fabs(q) <= kMaxWeight) || q * unit != v) return false;
    const int k = static_cast<int>(q);
    absSum += std::abs(k);
    Kernel.Weights[static_cast<size_t>(i)] = static_cast<int16_t>(k);
    if (k > 0) Kernel.MaxSum += 255 * k;
    if (k < 0) Kernel.MinSum += 255 * k;
    if (k != 0) {
      TIntegerKernel::TTap& tap = Kernel.Taps[static_cast<size_t>(Kernel.TapCount++)];
      tap.Row = i / span;
      tap.Dx = i % span - radius;
      tap.K = static_cast<int16_t>(k);
    }
  }
  return absSum <= kMaxAbsWeightSum;
}

}  // namespace

bool MakeIntegerKernel(const ConvolutionFilter& filter, int radius, TIntegerKernel& Kernel) {
  if (radius != 1 && radius != 2) return false;
  const int span = 2 * radius + 1;
  // Two candidate units: the weight of the lowest bit any weight has (whole numbers, and
  // fractions with few bits such as 0.5 or 0.25; never above 1), and the smallest weight itself
  // (0.1, 0.2 and 0.8 are 1, 2 and 8 times 0.1 as floats).
  int lowest = 0;
  double smallest = 0.0;
  for (int i = 0; i < span * span; ++i) {
    const float v = filter.Matrix[static_cast<size_t>(i)];
    if (!std::isfinite(v)) return false;
    if (v == 0.0f) continue;
    int exponent = 0;
    const double mantissa = std::frexp(static_cast<double>(v), &exponent);
    auto whole = static_cast<int64_t>(std::ldexp(mantissa, 24));  // exact: 24 significant bits
    int bit = exponent - 24;
    while ((whole & 1) == 0) {
      whole /= 2;
      ++bit;
    }
    lowest = std::min(lowest, bit);
    const double a = std::fabs(static_cast<double>(v));
    if (smallest == 0.0 || a < smallest) smallest = a;
  }
  if (KernelInUnits(filter, radius, std::ldexp(1.0, lowest), Kernel)) return true;
  return smallest != 0.0 && KernelInUnits(filter, radius, smallest, Kernel);
}

void BuildConvolutionMap(const TIntegerKernel& kernel, float divisor, float bias,
                         TConvolutionMap& Map) {
  Map.MinSum = kernel.MinSum;
  Map.Table.resize(static_cast<size_t>(kernel.MaxSum - kernel.MinSum + 1));
  for (int32_t s = kernel.MinSum; s <= kernel.MaxSum; ++s)
    Map.Table[static_cast<size_t>(s - kernel.MinSum)] =
        ConvolutionOutput(static_cast<double>(s) * kernel.Unit, divisor, bias);

  Map.Kind = TConvolutionMap::kTable;
  Map.EvenShift = false;
  Map.Ties = false;
  // The vector forms work on the whole-number sum: the divisor they see is scaled by the weight
  // of its unit (a power of two; out of range it just fails the checks below).
  const float unitDivisor = divisor;
  divisor = static_cast<float>(static_cast<double>(divisor) / kernel.Unit);
  auto entry = [&](int32_t sum) { return Map.Table[static_cast<size_t>(sum - kernel.MinSum)]; };

  // clamp(s + offset): take the offset from a sum that lands strictly inside 0..255.
  for (int32_t s = kernel.MinSum; s <= kernel.MaxSum; ++s) {
    const int32_t v = entry(s);
    if (v <= 0 || v >= 255) continue;
    const int32_t offset = v - s;
    // The vector add saturates in 16 bits, which is exact only for an offset that fits them.
    if (offset < INT16_MIN || offset > INT16_MAX) break;
    bool same = true;
    for (int32_t t = kernel.MinSum; t <= kernel.MaxSum && same; ++t)
      same = entry(t) == std::clamp(t + offset, 0, 255);
    if (same) {
      Map.Kind = TConvolutionMap::kAffine;
      Map.Offset = static_cast<int16_t>(offset);
      return;
    }
    break;
  }

  // The 16-bit multiply-high form: the multiplier nearest 2^(16 + shift) / divisor, the addend
  // near (bias + 1/2) * 2^shift; the first combination that gives the table's byte for every
  // sum is taken (rounding to nearest with exact ties never agrees with it for every sum, so a
  // divisor with ties to even goes on to the float forms).
  // A power-of-two divisor rounds its ties to even with the parity of the quotient:
  // (sum + 2^(k-1) - 1 + bias * 2^k + ((sum >> k) & 1)) >> k.
  for (int shift = 1; shift <= 8 && Map.Kind == TConvolutionMap::kTable; ++shift) {
    if (std::fabs(static_cast<double>(divisor)) != std::ldexp(1.0, shift) || divisor < 0) continue;
    const double addend =
        std::ldexp(1.0, shift - 1) - 1.0 + static_cast<double>(bias) * std::ldexp(1.0, shift);
    if (!(std::fabs(addend) < 32000.0) || addend != std::floor(addend)) continue;
    const int32_t a = static_cast<int32_t>(addend);
    bool same = true;
    for (int32_t t = kernel.MinSum; t <= kernel.MaxSum && same; ++t) {
      const int32_t added = std::clamp(t + a, INT16_MIN, INT16_MAX);
      const int32_t even = std::clamp(added + ((t >> shift) & 1), INT16_MIN, INT16_MAX);
      same = entry(t) == std::clamp(even >> shift, 0, 255);
    }
    if (same) {
      Map.Kind = TConvolutionMap::kMulHigh;
      Map.EvenShift = true;
      Map.Addend = static_cast<int16_t>(a);
      Map.Shift = shift;
    }
  }
  for (int shift = 0; shift <= 8 && Map.Kind == TConvolutionMap::kTable; ++shift) {
    const double scale = std::ldexp(1.0, 16 + shift) / static_cast<double>(divisor);
    if (!(std::fabs(scale) < 32766.0) || std::fabs(scale) < 1.0) continue;
    const double addend = (static_cast<double>(bias) + 0.5) * std::ldexp(1.0, shift);
    if (!(std::fabs(addend) < 32000.0)) continue;
    const int32_t m0 = static_cast<int32_t>(std::lround(scale));
    const int32_t a0 = static_cast<int32_t>(std::floor(addend));
    for (int32_t m = m0 - 1; m <= m0 + 1 && Map.Kind == TConvolutionMap::kTable; ++m) {
      for (int32_t a = a0 - 1; a <= a0 + 2 && Map.Kind == TConvolutionMap::kTable; ++a) {
        bool same = true;
        for (int32_t t = kernel.MinSum; t <= kernel.MaxSum && same; ++t) {
          const int32_t high = (t * m) >> 16;
          const int32_t added = std::clamp(high + a, INT16_MIN, INT16_MAX);
          same = entry(t) == std::clamp(added >> shift, 0, 255);
        }
        if (same) {
          Map.Kind = TConvolutionMap::kMulHigh;
          Map.EvenShift = false;
          Map.Multiplier = static_cast<int16_t>(m);
          Map.Addend = static_cast<int16_t>(a);
          Map.Shift = shift;
        }
      }
    }
  }
  // An even whole divisor d has exact ties (sum / d + bias = k + 1/2), which round to even:
  // t = sum + (bias + 1/2) * d is then exactly divisible by d and its quotient, k + 1, is one
  // too many when it is odd. Elsewhere the quotient of t is the rounded result.
  if (Map.Kind == TConvolutionMap::kTable && divisor >= 2.0f && divisor < 32768.0f &&
      divisor == std::floor(divisor)) {
    const double addend = (static_cast<double>(bias) + 0.5) * static_cast<double>(divisor);
    const auto d = static_cast<int32_t>(divisor);
    const bool wholeAddend = std::fabs(addend) < 32000.0 && addend == std::floor(addend);
    const auto a = wholeAddend ? static_cast<int32_t>(addend) : 0;
    for (int shift = 0; shift <= 8 && wholeAddend && Map.Kind == TConvolutionMap::kTable; ++shift) {
      const double scale = std::ldexp(1.0, 16 + shift) / static_cast<double>(divisor);
      const auto m0 = static_cast<int32_t>(std::ceil(scale));
      for (int32_t m = m0 - 1; m <= m0 + 1 && m <= INT16_MAX; ++m) {
        bool same = m > 0;
        for (int32_t t = kernel.MinSum; t <= kernel.MaxSum && same; ++t) {
          const int32_t added = std::clamp(t + a, INT16_MIN, INT16_MAX);
          const int32_t q = ((added * m) >> 16) >> shift;
          const bool tie = static_cast<int16_t>(q * d) == added;
          same = entry(t) == std::clamp(q - (tie ? (q & 1) : 0), 0, 255);
        }
        if (same) {
          Map.Kind = TConvolutionMap::kMulHigh;
          Map.Ties = true;
          Map.TieDivisor = static_cast<int16_t>(d);
          Map.Multiplier = static_cast<int16_t>(m);
          Map.Addend = static_cast<int16_t>(a);
          Map.Shift = shift;
          break;
        }
      }
    }
  }
  if (Map.Kind == TConvolutionMap::kMulHigh) return;

  // The float formulas, evaluated as the vector code does: float operations, conversion to the
  // nearest integer (ties to even; NaN or out of range gives INT32_MIN), saturation to 0..255.
  // With a unit other than 1 the sum is first multiplied by it in float (UnitFactor), which
  // rounds it exactly as the reference rounds its sum to float, and the quotient is taken with
  // the divisor itself; failing that, the unit is folded into the divisor.
  Map.Bias = bias;
  auto quotient = [&](TConvolutionMap::TScale scale, float f) {
    switch (scale) {
      case TConvolutionMap::kMultiply:
        return f * Map.Factor;
      case TConvolutionMap::kFused: {
        const float q = f * Map.Factor;
        return std::fma(std::fma(-q, Map.Divisor, f), Map.Factor, q);
      }
      case TConvolutionMap::kDivide:
        break;
    }
    return f / Map.Divisor;
  };
  auto exact = [&](TConvolutionMap::TScale scale) {
    for (int32_t s = kernel.MinSum; s <= kernel.MaxSum; ++s) {
      const float v = quotient(scale, static_cast<float>(s) * Map.UnitFactor) + bias;
      const int32_t n = (v >= -2147483648.0f && v < 2147483648.0f)
                            ? static_cast<int32_t>(std::nearbyint(v))
                            : INT32_MIN;
      if (entry(s) != std::clamp(n, 0, 255)) return false;
    }
    return true;
  };
  const float unit = static_cast<float>(kernel.Unit);
  const bool unitFirstPossible = kernel.Unit != 1.0 && static_cast<double>(unit) == kernel.Unit;
  for (bool unitFirst : {true, false}) {
    if (unitFirst && !unitFirstPossible) continue;
    Map.UnitFactor = unitFirst ? unit : 1.0f;
    Map.Divisor = unitFirst ? unitDivisor : divisor;
    Map.Factor = 1.0f / Map.Divisor;
    Map.Divide = exact(TConvolutionMap::kDivide);
    if (exact(TConvolutionMap::kMultiply)) {
      Map.Kind = TConvolutionMap::kScaled;
      Map.Scale = TConvolutionMap::kMultiply;
    } else if (exact(TConvolutionMap::kFused)) {
      Map.Kind = TConvolutionMap::kScaled;
      Map.Scale = TConvolutionMap::kFused;
    } else if (Map.Divide) {
      Map.Kind = TConvolutionMap::kScaled;
      Map.Scale = TConvolutionMap::kDivide;
    }
    if (Map.Kind == TConvolutionMap::kScaled) return;
  }
}

const TConvolutionMap& TConvolutionScratch::MapFor(const TIntegerKernel& kernel, float divisor,
                                                   float bias) {
  const uint32_t d = FloatBits(divisor), b = FloatBits(bias);
  if (!HaveMap || KeyRadius != kernel.Radius || KeyUnit != kernel.Unit ||
      KeyWeights != kernel.Weights || KeyDivisor != d || KeyBias != b) {
    BuildConvolutionMap(kernel, divisor, bias, Map);
    HaveMap = true;
    KeyRadius = kernel.Radius;
    KeyUnit = kernel.Unit;
    KeyWeights = kernel.Weights;
    KeyDivisor = d;
    KeyBias = b;
  }
  return Map;
}

void MapRowSums(const TConvolutionRow& row, const TConvolutionMap& map, const int16_t* sums,
                int32_t end) {
  const uint8_t* table = map.Table.data();
  const int32_t min = map.MinSum;
  for (int32_t x = row.X0; x < end; ++x) {
    const int16_t* s = sums + 4 * static_cast<size_t>(x - row.X0);
    const uint32_t mapped = static_cast<uint32_t>(table[s[0] - min]) |
                            (static_cast<uint32_t>(table[s[1] - min]) << 8) |
                            (static_cast<uint32_t>(table[s[2] - min]) << 16);
    row.Out[x] = BlendCentre(mapped, row.Centre[x], row.EnabledBits);
  }
}

void ConvolveRowTail(const TConvolutionRow& row, const TIntegerKernel& kernel,
                     const TConvolutionMap& map, int32_t from) {
  const uint8_t* table = map.Table.data();
  const int32_t min = map.MinSum;
  for (int32_t x = from; x < row.X1; ++x) {
    int32_t s0 = 0, s1 = 0, s2 = 0;
    for (int t = 0; t < kernel.TapCount; ++t) {
      const TIntegerKernel::TTap& tap = kernel.Taps[static_cast<size_t>(t)];
      const uint32_t p = row.Rows[tap.Row][x + tap.Dx];
      s0 += tap.K * static_cast<int32_t>(p & 0xFFu);
      s1 += tap.K * static_cast<int32_t>((p >> 8) & 0xFFu);
      s2 += tap.K * static_cast<int32_t>((p >> 16) & 0xFFu);
    }
    const uint32_t mapped = static_cast<uint32_t>(table[s0 - min]) |
                            (static_cast<uint32_t>(table[s1 - min]) << 8) |
                            (static_cast<uint32_t>(table[s2 - min]) << 16);
    row.Out[x] = BlendCentre(mapped, row.Centre[x], row.EnabledBits);
  }
}

#if defined(__x86_64__)

// SSE2: four pixels per step. Each tap widens its bytes to 16 bits and multiplies them by the
// weight; the 16-bit lanes cannot overflow (see kMaxAbsWeightSum). Byte 3 lanes may wrap; they
// are discarded.
namespace {

struct TSse2Sums {
  __m128i Lo;  // pixels 0, 1
  __m128i Hi;  // pixels 2, 3
};

inline TSse2Sums SumsSSE2(const TConvolutionRow& row, const TIntegerKernel& kernel, int32_t x) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lo = zero, hi = zero;
  for (int t = 0; t < kernel.TapCount; ++t) {
    const TIntegerKernel::TTap& tap = kernel.Taps[static_cast<size_t>(t)];
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.Rows[tap.Row] + x + tap.Dx));
    const __m128i k = _mm_set1_epi16(tap.K);
    lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), k));
    hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), k));
  }
  return {lo, hi};
}

}  // namespace

int32_t ConvolveRowAffine_SSE2(const TConvolutionRow& row, const TIntegerKernel& kernel,
                               int16_t offset) {
  const __m128i off = _mm_set1_epi16(offset);
  const __m128i enabled = _mm_set1_epi32(static_cast<int>(row.EnabledBits));
  const __m128i keep = _mm_set1_epi32(static_cast<int>(~row.EnabledBits & 0x00FFFFFFu));
  int32_t x = row.X0;
  for (; x + 4 <= row.X1; x += 4) {
    const TSse2Sums s = SumsSSE2(row, kernel, x);
    const __m128i packed = _mm_packus_epi16(_mm_adds_epi16(s.Lo, off), _mm_adds_epi16(s.Hi, off));
    const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.Centre + x));
    const __m128i out = _mm_or_si128(_mm_and_si128(packed, enabled), _mm_and_si128(centre, keep));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.Out + x), out);
  }
  return x;
}

namespace {

// The quotient of sat16(sums + add) by the tie divisor, one less where it is exact and odd.
inline __m128i TiesSSE2(__m128i sums, __m128i mul, __m128i add, __m128i shift, __m128i divisor) {
  const __m128i t = _mm_adds_epi16(sums, add);
  const __m128i q = _mm_sra_epi16(_mm_mulhi_epi16(t, mul), shift);
  const __m128i tie = _mm_cmpeq_epi16(_mm_mullo_epi16(q, divisor), t);
  return _mm_sub_epi16(q, _mm_and_si128(tie, _mm_and_si128(q, _mm_set1_epi16(1))));
}

}  // namespace

int32_t ConvolveRowMulHigh_SSE2(const TConvolutionRow& row, const TIntegerKernel& kernel,
                                const TConvolutionMap& map) {
  const __m128i mul = _mm_set1_epi16(map.Multiplier);
  const __m128i add = _mm_set1_epi16(map.Addend);
  const __m128i shift = _mm_cvtsi32_si128(map.Shift);
  const __m128i enabled = _mm_set1_epi32(static_cast<int>(row.EnabledBits));
  const __m128i keep = _mm_set1_epi32(static_cast<int>(~row.EnabledBits & 0x00FFFFFFu));
  const __m128i tieDivisor = _mm_set1_epi16(map.TieDivisor);
  int32_t x = row.X0;
  for (; x + 4 <= row.X1; x += 4) {
    const TSse2Sums s = SumsSSE2(row, kernel, x);
    __m128i lo, hi;
    if (map.Ties) {
      lo = TiesSSE2(s.Lo, mul, add, shift, tieDivisor);
      hi = TiesSSE2(s.Hi, mul, add, shift, tieDivisor);
    } else if (map.EvenShift) {
      const __m128i one = _mm_set1_epi16(1);
      lo =
          _mm_adds_epi16(_mm_adds_epi16(s.Lo, add), _mm_and_si128(_mm_sra_epi16(s.Lo, shift), one));
      hi =
          _mm_adds_epi16(_mm_adds_epi16(s.Hi, add), _mm_and_si128(_mm_sra_epi16(s.Hi, shift), one));
    } else {
      lo = _mm_adds_epi16(_mm_mulhi_epi16(s.Lo, mul), add);
      hi = _mm_adds_epi16(_mm_mulhi_epi16(s.Hi, mul), add);
    }
    if (!map.Ties) {
      lo = _mm_sra_epi16(lo, shift);
      hi = _mm_sra_epi16(hi, shift);
    }
    const __m128i packed = _mm_packus_epi16(lo, hi);
    const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.Centre + x));
    const __m128i out = _mm_or_si128(_mm_and_si128(packed, enabled), _mm_and_si128(centre, keep));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.Out + x), out);
  }
  return x;
}

int32_t ConvolveRowSums_SSE2(const TConvolutionRow& row, const TIntegerKernel& kernel,
                             int16_t* Sums) {
  int32_t x = row.X0;
  for (; x + 4 <= row.X1; x += 4) {
    const TSse2Sums s = SumsSSE2(row, kernel, x);
    __m128i* at = reinterpret_cast<__m128i*>(Sums + 4 * static_cast<size_t>(x - row.X0));
    _mm_storeu_si128(at, s.Lo);
    _mm_storeu_si128(at + 1, s.Hi);
  }
  return x;
}

namespace {

// Four 32-bit sums (one pixel) through the float formula of the map, to the nearest integer.
inline __m128i ScaleSSE2(__m128i sums, const TConvolutionMap& map) {
  const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(sums), _mm_set1_ps(map.UnitFactor));
  const __m128 q = map.Scale == TConvolutionMap::kMultiply
                       ? _mm_mul_ps(f, _mm_set1_ps(map.Factor))
                       : _mm_div_ps(f, _mm_set1_ps(map.Divisor));
  return _mm_cvtps_epi32(_mm_add_ps(q, _mm_set1_ps(map.Bias)));
}

// Sign-extends the low or high four 16-bit lanes to 32 bits.
inline __m128i WidenLo(__m128i v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); }
inline __m128i WidenHi(__m128i v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); }

}  // namespace

int32_t ConvolveRowScaled_SSE2(const TConvolutionRow& row, const TIntegerKernel& kernel,
                               const TConvolutionMap& map) {
  const __m128i enabled = _mm_set1_epi32(static_cast<int>(row.EnabledBits));
  const __m128i keep = _mm_set1_epi32(static_cast<int>(~row.EnabledBits & 0x00FFFFFFu));
  int32_t x = row.X0;
  for (; x + 4 <= row.X1; x += 4) {
    const TSse2Sums s = SumsSSE2(row, kernel, x);
    const __m128i p01 =
        _mm_packs_epi32(ScaleSSE2(WidenLo(s.Lo), map), ScaleSSE2(WidenHi(s.Lo), map));
    const __m128i p23 =
        _mm_packs_epi32(ScaleSSE2(WidenLo(s.Hi), map), ScaleSSE2(WidenHi(s.Hi), map));
    const __m128i packed = _mm_packus_epi16(p01, p23);
    const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.Centre + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.Out + x),
                     _mm_or_si128(_mm_and_si128(packed, enabled), _mm_and_si128(centre, keep)));
  }
  return x;
}

// AVX2: eight pixels per step. Two taps at a time: their bytes are interleaved and multiplied
// by the interleaved weights with maddubs (unsigned bytes times signed weights, pairs added into
// 16 bits; a pair is at most 255 * 128 and never saturates).
namespace {

struct TAvx2Pairs {
  int Count = 0;
  const uint32_t* First[13];
  const uint32_t* Second[13];
  int16_t Weights[13];  // low byte: weight of First, high byte: weight of Second
};

TAvx2Pairs MakePairs(const TConvolutionRow& row, const TIntegerKernel& kernel) {
  TAvx2Pairs p;
  for (int t = 0; t < kernel.TapCount; t += 2) {
    const TIntegerKernel::TTap& a = kernel.Taps[static_cast<size_t>(t)];
    const bool single = t + 1 >= kernel.TapCount;
    const TIntegerKernel::TTap& b = single ? a : kernel.Taps[static_cast<size_t>(t + 1)];
    p.First[p.Count] = row.Rows[a.Row] + a.Dx;
    p.Second[p.Count] = row.Rows[b.Row] + b.Dx;
    const uint16_t lowByte = static_cast<uint8_t>(static_cast<int8_t>(a.K));
    const uint16_t highByte = single ? 0 : static_cast<uint8_t>(static_cast<int8_t>(b.K));
    p.Weights[p.Count] = static_cast<int16_t>(lowByte | (highByte << 8));
    ++p.Count;
  }
  return p;
}

struct TAvx2Sums {
  __m256i Lo;  // pixels 0, 1 | 4, 5
  __m256i Hi;  // pixels 2, 3 | 6, 7
};

ORVISTA_TARGET_AVX2 inline TAvx2Sums SumsAVX2(const TAvx2Pairs& p, int32_t x) {
  __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
  // Kept as a loop: unrolled, the 26 source pointers no longer fit the registers and the
  // sums are spilled to the stack in every step.
#pragma GCC unroll 1
  for (int i = 0; i < p.Count; ++i) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.First[i] + x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.Second[i] + x));
    const __m256i k = _mm256_set1_epi16(p.Weights[i]);
    lo = _mm256_add_epi16(lo, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), k));
    hi = _mm256_add_epi16(hi, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), k));
  }
  return {lo, hi};
}

ORVISTA_TARGET_AVX2 inline __m256i TiesAVX2(__m256i sums, __m256i mul, __m256i add, __m128i shift,
                                             __m256i divisor) {
  const __m256i t = _mm256_adds_epi16(sums, add);
  const __m256i q = _mm256_sra_epi16(_mm256_mulhi_epi16(t, mul), shift);
  const __m256i tie = _mm256_cmpeq_epi16(_mm256_mullo_epi16(q, divisor), t);
  return _mm256_sub_epi16(q, _mm256_and_si256(tie, _mm256_and_si256(q, _mm256_set1_epi16(1))));
}

}  // namespace

ORVISTA_TARGET_AVX2 int32_t ConvolveRowAffine_AVX2(const TConvolutionRow& row,
                                                   const TIntegerKernel& kernel, int16_t offset) {
  const TAvx2Pairs pairs = MakePairs(row, kernel);
  const __m256i off = _mm256_set1_epi16(offset);
  const __m256i enabled = _mm256_set1_epi32(static_cast<int>(row.EnabledBits));
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(~row.EnabledBits & 0x00FFFFFFu));
  int32_t x = row.X0;
  for (; x + 8 <= row.X1; x += 8) {
    const TAvx2Sums s = SumsAVX2(pairs, x);
    // packus works within 128-bit lanes: lane 0 gets pixels 0..3, lane 1 pixels 4..7.
    const __m256i packed =
        _mm256_packus_epi16(_mm256_adds_epi16(s.Lo, off), _mm256_adds_epi16(s.Hi, off));
    const __m256i centre = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.Centre + x));
    const __m256i out =
        _mm256_or_si256(_mm256_and_si256(packed, enabled), _mm256_and_si256(centre, keep));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.Out + x), out);
  }
  _mm256_zeroupper();
  return x;
}

ORVISTA_TARGET_AVX2 int32_t ConvolveRowMulHigh_AVX2(const TConvolutionRow& row,
                                                    const TIntegerKernel& kernel,
                                                    const TConvolutionMap& map) {
  const TAvx2Pairs pairs = MakePairs(row, kernel);
  const __m256i mul = _mm256_set1_epi16(map.Multiplier);
  const __m256i add = _mm256_set1_epi16(map.Addend);
  const __m128i shift = _mm_cvtsi32_si128(map.Shift);
  const __m256i enabled = _mm256_set1_epi32(static_cast<int>(row.EnabledBits));
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(~row.EnabledBits & 0x00FFFFFFu));
  const __m256i tieDivisor = _mm256_set1_epi16(map.TieDivisor);
  int32_t x = row.X0;
  for (; x + 8 <= row.X1; x += 8) {
    const TAvx2Sums s = SumsAVX2(pairs, x);
    __m256i lo, hi;
    if (map.Ties) {
      lo = TiesAVX2(s.Lo, mul, add, shift, tieDivisor);
      hi = TiesAVX2(s.Hi, mul, add, shift, tieDivisor);
    } else if (map.EvenShift) {
      const __m256i one = _mm256_set1_epi16(1);
      lo = _mm256_adds_epi16(_mm256_adds_epi16(s.Lo, add),
                             _mm256_and_si256(_mm256_sra_epi16(s.Lo, shift), one));
      hi = _mm256_adds_epi16(_mm256_adds_epi16(s.Hi, add),
                             _mm256_and_si256(_mm256_sra_epi16(s.Hi, shift), one));
    } else {
      lo = _mm256_adds_epi16(_mm256_mulhi_epi16(s.Lo, mul), add);
      hi = _mm256_adds_epi16(_mm256_mulhi_epi16(s.Hi, mul), add);
    }
    if (!map.Ties) {
      lo = _mm256_sra_epi16(lo, shift);
      hi = _mm256_sra_epi16(hi, shift);
    }
    const __m256i packed = _mm256_packus_epi16(lo, hi);
    const __m256i centre = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.Centre + x));
    const __m256i out =
        _mm256_or_si256(_mm256_and_si256(packed, enabled), _mm256_and_si256(centre, keep));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.Out + x), out);
  }
  _mm256_zeroupper();
  return x;
}

ORVISTA_TARGET_AVX2 int32_t ConvolveRowSums_AVX2(const TConvolutionRow& row,
                                                 const TIntegerKernel& kernel, int16_t* Sums) {
  const TAvx2Pairs pairs = MakePairs(row, kernel);
  int32_t x = row.X0;
  for (; x + 8 <= row.X1; x += 8) {
    const TAvx2Sums s = SumsAVX2(pairs, x);
    __m256i* at = reinterpret_cast<__m256i*>(Sums + 4 * static_cast<size_t>(x - row.X0));
    _mm256_storeu_si256(at, _mm256_permute2x128_si256(s.Lo, s.Hi, 0x20));      // pixels 0..3
    _mm256_storeu_si256(at + 1, _mm256_permute2x128_si256(s.Lo, s.Hi, 0x31));  // pixels 4..7
  }
  _mm256_zeroupper();
  return x;
}

namespace {

// Eight 32-bit sums (two pixels) through the float formula of the map.
// The fused form divides without a division: the remainder of f * (1 / d) by a fused
// multiply-add and one correction (checked over every sum when the map was built).
ORVISTA_TARGET_AVX2_FMA inline __m256i ScaleAVX2(__m256i sums, const TConvolutionMap& map) {
  const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(sums), _mm256_set1_ps(map.UnitFactor));
  __m256 q;
  if (map.Scale == TConvolutionMap::kMultiply) {
    q = _mm256_mul_ps(f, _mm256_set1_ps(map.Factor));
  } else if (map.Scale == TConvolutionMap::kFused) {
    const __m256 r = _mm256_set1_ps(map.Factor);
    q = _mm256_mul_ps(f, r);
    q = _mm256_fmadd_ps(_mm256_fnmadd_ps(q, _mm256_set1_ps(map.Divisor), f), r, q);
  } else {
    q = _mm256_div_ps(f, _mm256_set1_ps(map.Divisor));
  }
  return _mm256_cvtps_epi32(_mm256_add_ps(q, _mm256_set1_ps(map.Bias)));
}

}  // namespace

ORVISTA_TARGET_AVX2_FMA int32_t ConvolveRowScaled_AVX2(const TConvolutionRow& row,
                                                       const TIntegerKernel& kernel,
                                                       const TConvolutionMap& map) {
  const TAvx2Pairs pairs = MakePairs(row, kernel);
  const __m256i enabled = _mm256_set1_epi32(static_cast<int>(row.EnabledBits));
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(~row.EnabledBits & 0x00FFFFFFu));
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int32_t x = row.X0;
  for (; x + 8 <= row.X1; x += 8) {
    const TAvx2Sums s = SumsAVX2(pairs, x);
    // Lo holds pixels 0, 1 | 4, 5 and Hi pixels 2, 3 | 6, 7 (16-bit); widened, each 256-bit
    // vector holds two pixels: a = 0 | 1, b = 4 | 5, c = 2 | 3, d = 6 | 7.
    const __m256i a = ScaleAVX2(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(s.Lo)), map);
    const __m256i b = ScaleAVX2(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(s.Lo, 1)), map);
    const __m256i c = ScaleAVX2(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(s.Hi)), map);
    const __m256i d = ScaleAVX2(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(s.Hi, 1)), map);
    // Packs within lanes give pixels 0, 2, 4, 6 | 1, 3, 5, 7; the permute restores the order.
    const __m256i packed = _mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(_mm256_packs_epi32(a, c), _mm256_packs_epi32(b, d)), order);
    const __m256i centre = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.Centre + x));
    const __m256i out =
        _mm256_or_si256(_mm256_and_si256(packed, enabled), _mm256_and_si256(centre, keep));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.Out + x), out);
  }
  _mm256_zeroupper();
  return x;
}

// AVX-512 (BW): sixteen pixels per step, the AVX2 arithmetic on registers twice as wide.
#define ORVISTA_TARGET_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace {

struct TAvx512Sums {
  __m512i Lo;  // per 128-bit lane i: pixels 4i, 4i + 1
  __m512i Hi;  // per 128-bit lane i: pixels 4i + 2, 4i + 3
};

ORVISTA_TARGET_AVX512 inline TAvx512Sums SumsAVX512(const TAvx2Pairs& p, int32_t x) {
  __m512i lo = _mm512_setzero_si512(), hi = _mm512_setzero_si512();
  // Kept as a loop, as in SumsAVX2.
#pragma GCC unroll 1
  for (int i = 0; i < p.Count; ++i) {
    const __m512i a = _mm512_loadu_si512(p.First[i] + x);
    const __m512i b = _mm512_loadu_si512(p.Second[i] + x);
    const __m512i k = _mm512_set1_epi16(p.Weights[i]);
    lo = _mm512_add_epi16(lo, _mm512_maddubs_epi16(_mm512_unpacklo_epi8(a, b), k));
    hi = _mm512_add_epi16(hi, _mm512_maddubs_epi16(_mm512_unpackhi_epi8(a, b), k));
  }
  return {lo, hi};
}

// Packs within 128-bit lanes give pixels 4i .. 4i + 3 in lane i: already in order.
ORVISTA_TARGET_AVX512 inline void StoreAVX512(const TConvolutionRow& row, int32_t x,
                                              __m512i packed) {
  const __m512i enabled = _mm512_set1_epi32(static_cast<int>(row.EnabledBits));
  const __m512i keep = _mm512_set1_epi32(static_cast<int>(~row.EnabledBits & 0x00FFFFFFu));
  const __m512i centre = _mm512_loadu_si512(row.Centre + x);
  _mm512_storeu_si512(row.Out + x, _mm512_or_si512(_mm512_and_si512(packed, enabled),
                                                   _mm512_and_si512(centre, keep)));
}

ORVISTA_TARGET_AVX512 inline __m512i TiesAVX512(__m512i sums, __m512i mul, __m512i add,
                                                __m128i shift, __m512i divisor) {
  const __m512i t = _mm512_adds_epi16(sums, add);
  const __m512i q = _mm512_sra_epi16(_mm512_mulhi_epi16(t, mul), shift);
  const __mmask32 tie = _mm512_cmpeq_epi16_mask(_mm512_mullo_epi16(q, divisor), t);
  return _mm512_mask_sub_epi16(q, tie, q, _mm512_and_si512(q, _mm512_set1_epi16(1)));
}

}  // namespace

ORVISTA_TARGET_AVX512 int32_t ConvolveRowAffine_AVX512(const TConvolutionRow& row,
                                                       const TIntegerKernel& kernel,
                                                       int16_t offset) {
  const TAvx2Pairs pairs = MakePairs(row, kernel);
  const __m512i off = _mm512_set1_epi16(offset);
  int32_t x = row.X0;
  for (; x + 16 <= row.X1; x += 16) {
    const TAvx512Sums s = SumsAVX512(pairs, x);
    StoreAVX512(row, x,
                _mm512_packus_epi16(_mm512_adds_epi16(s.Lo, off), _mm512_adds_epi16(s.Hi, off)));
  }
  _mm256_zeroupper();
  return x;
}

ORVISTA_TARGET_AVX512 int32_t ConvolveRowMulHigh_AVX512(const TConvolutionRow& row,
                                                        const TIntegerKernel& kernel,
                                                        const TConvolutionMap& map) {
  const TAvx2Pairs pairs = MakePairs(row, kernel);
  const __m512i mul = _mm512_set1_epi16(map.Multiplier);
  const __m512i add = _mm512_set1_epi16(map.Addend);
  const __m128i shift = _mm_cvtsi32_si128(map.Shift);
  const __m512i tieDivisor = _mm512_set1_epi16(map.TieDivisor);
  int32_t x = row.X0;
  for (; x + 16 <= row.X1; x += 16) {
    const TAvx512Sums s = SumsAVX512(pairs, x);
    __m512i lo, hi;
    if (map.Ties) {
      lo = TiesAVX512(s.Lo, mul, add, shift, tieDivisor);
      hi = TiesAVX512(s.Hi, mul, add, shift, tieDivisor);
    } else if (map.EvenShift) {
      const __m512i one = _mm512_set1_epi16(1);
      lo = _mm512_adds_epi16(_mm512_adds_epi16(s.Lo, add),
                             _mm512_and_si512(_mm512_sra_epi16(s.Lo, shift), one));
      hi = _mm512_adds_epi16(_mm512_adds_epi16(s.Hi, add),
                             _mm512_and_si512(_mm512_sra_epi16(s.Hi, shift), one));
    } else {
      lo = _mm512_adds_epi16(_mm512_mulhi_epi16(s.Lo, mul), add);
      hi = _mm512_adds_epi16(_mm512_mulhi_epi16(s.Hi, mul), add);
    }
    if (!map.Ties) {
      lo = _mm512_sra_epi16(lo, shift);
      hi = _mm512_sra_epi16(hi, shift);
    }
    StoreAVX512(row, x, _mm512_packus_epi16(lo, hi));
  }
  _mm256_zeroupper();
  return x;
}

namespace {

// The zero-masking forms with every lane selected stand for the plain conversions and
// extractions: the same instructions, without the undefined source operand GCC warns about.
constexpr __mmask16 kAll16 = 0xFFFF;

// The low (half 0) or high (half 1) sixteen 16-bit lanes, sign-extended to 32 bits.
#define ORVISTA_WIDEN_HALF(v, half) \
  _mm512_maskz_cvtepi16_epi32(kAll16, _mm512_maskz_extracti64x4_epi64(0xF, (v), (half)))

// Sixteen 32-bit sums (four pixels) through the float formula of the map.
ORVISTA_TARGET_AVX512 inline __m512i ScaleAVX512(__m512i sums, const TConvolutionMap& map) {
  const __m512 f =
      _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(kAll16, sums), _mm512_set1_ps(map.UnitFactor));
  __m512 q;
  if (map.Scale == TConvolutionMap::kMultiply) {
    q = _mm512_mul_ps(f, _mm512_set1_ps(map.Factor));
  } else if (map.Scale == TConvolutionMap::kFused) {
    const __m512 r = _mm512_set1_ps(map.Factor);
    q = _mm512_mul_ps(f, r);
    q = _mm512_fmadd_ps(_mm512_fnmadd_ps(q, _mm512_set1_ps(map.Divisor), f), r, q);
  } else {
    q = _mm512_div_ps(f, _mm512_set1_ps(map.Divisor));
  }
  return _mm512_maskz_cvtps_epi32(kAll16, _mm512_add_ps(q, _mm512_set1_ps(map.Bias)));
}

}  // namespace

ORVISTA_TARGET_AVX512 int32_t ConvolveRowScaled_AVX512(const TConvolutionRow& row,
                                                       const TIntegerKernel& kernel,
                                                       const TConvolutionMap& map) {
  const TAvx2Pairs pairs = MakePairs(row, kernel);
  // Widened, each vector holds four pixels, one per 128-bit lane: a = 0, 1, 4, 5 (low half of
  // Lo), b = 8, 9, 12, 13, c = 2, 3, 6, 7 (low half of Hi), d = 10, 11, 14, 15. The packs give
  // lanes (0, 2, 8, 10), (1, 3, 9, 11), (4, 6, 12, 14), (5, 7, 13, 15); the permute puts the
  // pixels back in order.
  const __m512i order = _mm512_setr_epi32(0, 4, 1, 5, 8, 12, 9, 13, 2, 6, 3, 7, 10, 14, 11, 15);
  int32_t x = row.X0;
  for (; x + 16 <= row.X1; x += 16) {
    const TAvx512Sums s = SumsAVX512(pairs, x);
    const __m512i a = ScaleAVX512(ORVISTA_WIDEN_HALF(s.Lo, 0), map);
    const __m512i b = ScaleAVX512(ORVISTA_WIDEN_HALF(s.Lo, 1), map);
    const __m512i c = ScaleAVX512(ORVISTA_WIDEN_HALF(s.Hi, 0), map);
    const __m512i d = ScaleAVX512(ORVISTA_WIDEN_HALF(s.Hi, 1), map);
    const __m512i packed = _mm512_packus_epi16(_mm512_packs_epi32(a, c), _mm512_packs_epi32(b, d));
    StoreAVX512(row, x, _mm512_maskz_permutexvar_epi32(kAll16, order, packed));
  }
  _mm256_zeroupper();
  return x;
}

#else  // no x86 SIMD: the tail routine does every pixel

int32_t ConvolveRowAffine_SSE2(const TConvolutionRow& row, const TIntegerKernel&, int16_t) {
  return row.X0;
}
int32_t ConvolveRowAffine_AVX2(const TConvolutionRow& row, const TIntegerKernel&, int16_t) {
  return row.X0;
}
int32_t ConvolveRowSums_SSE2(const TConvolutionRow& row, const TIntegerKernel&, int16_t*) {
  return row.X0;
}
int32_t ConvolveRowMulHigh_SSE2(const TConvolutionRow& row, const TIntegerKernel&,
                                const TConvolutionMap&) {
  return row.X0;
}
int32_t ConvolveRowMulHigh_AVX2(const TConvolutionRow& row, const TIntegerKernel&,
                                const TConvolutionMap&) {
  return row.X0;
}
int32_t ConvolveRowAffine_AVX512(const TConvolutionRow& row, const TIntegerKernel&, int16_t) {
  return row.X0;
}
int32_t ConvolveRowMulHigh_AVX512(const TConvolutionRow& row, const TIntegerKernel&,
                                  const TConvolutionMap&) {
  return row.X0;
}
int32_t ConvolveRowScaled_AVX512(const TConvolutionRow& row, const TIntegerKernel&,
                                 const TConvolutionMap&) {
  return row.X0;
}
int32_t ConvolveRowSums_AVX2(const TConvolutionRow& row, const TIntegerKernel&, int16_t*) {
  return row.X0;
}
int32_t ConvolveRowScaled_SSE2(const TConvolutionRow& row, const TIntegerKernel&,
                               const TConvolutionMap&) {
  return row.X0;
}
int32_t ConvolveRowScaled_AVX2(const TConvolutionRow& row, const TIntegerKernel&,
                               const TConvolutionMap&) {
  return row.X0;
}

#endif

bool ConvolveInPlace(TRGBTexture& Frame, const ConvolutionFilter& filter, int radius,
                     uint32_t enabledBits, uint32_t cpuFlags, TConvolutionScratch& scratch) {
  if (!ConvolutionEnabled(filter)) return false;
  TIntegerKernel kernel;
  if (!MakeIntegerKernel(filter, radius, kernel))
    return ConvolveGeneralInPlace(Frame, filter, radius, enabledBits, cpuFlags, scratch.General);
  const TConvolutionMap& map = scratch.MapFor(kernel, filter.Divisor, filter.Bias);

  const int32_t w = Frame.Width();
  const int32_t h = Frame.Height();
  if (w <= 0 || h <= 0) return true;
  const size_t rowLength = static_cast<size_t>(w);
  const int ringRows = radius + 1;
  scratch.Ring.resize(rowLength * static_cast<size_t>(ringRows));
  scratch.Sums.resize(4 * rowLength);

  const bool avx512 = (cpuFlags & kCpuAVX512VBMI) != 0;
  const bool avx2 = (cpuFlags & kCpuAVX2) != 0;
  // The final arithmetic in vector form for the table kind (see MapSumsExact_AVX512).
  TGeneralFinish finish;
  finish.Divisor = static_cast<double>(filter.Divisor);
  finish.Reciprocal = 1.0 / finish.Divisor;
  finish.Bias = static_cast<double>(filter.Bias);
  finish.DivisionFree =
      std::isfinite(finish.Divisor) &&
      static_cast<double>(std::max(-kernel.MinSum, kernel.MaxSum)) * kernel.Unit < 0x1p127;
  const bool sse2 = (cpuFlags & kCpuSSE2) != 0;
  const bool fma = CpuHasFma();
  uint32_t* frame = Frame.Data();
  auto ringRow = [&](int32_t y) {
    return scratch.Ring.data() + static_cast<size_t>(y % ringRows) * rowLength;
  };

  for (int32_t y = 0; y < h; ++y) {
    uint32_t* out = frame + static_cast<size_t>(y) * rowLength;
    // Keep row y as it was: rows y + 1 .. y + r are still untouched in the frame, rows
    // y - r .. y live in the ring.
    std::memcpy(ringRow(y), out, rowLength * sizeof(uint32_t));
    // A row the coming output rows read, fetched while this one is computed: a frame larger
    // than the caches otherwise stalls on each row as it is first read.
    if (y + radius + kPrefetchRows < h) {
      const char* next = reinterpret_cast<const char*>(
          frame + static_cast<size_t>(y + radius + kPrefetchRows) * rowLength);
      for (size_t b = 0; b < rowLength * sizeof(uint32_t); b += 64) __builtin_prefetch(next + b);
    }
    if (y < radius || y >= h - radius || w < 2 * radius + 1) {
      std::memset(out, 0, rowLength * sizeof(uint32_t));
      continue;
    }
    TConvolutionRow row;
    for (int dy = -radius; dy <= radius; ++dy)
      row.Rows[dy + radius] =
          dy <= 0 ? ringRow(y + dy) : frame + static_cast<size_t>(y + dy) * rowLength;
    row.Centre = row.Rows[radius];
    row.Out = out;
    row.X0 = radius;
    row.X1 = w - radius;
    row.EnabledBits = enabledBits;

    // The vector routines do whole vectors from X0; the pixels left before X1 are done again
    // by the last 16 pixels of the row, which the routines finish exactly. Recomputing a pixel
    // writes the same bytes, as no routine reads the row it writes.
    auto vectors = [&](const TConvolutionRow& part) {
      int32_t done = part.X0;
      if (map.Kind == TConvolutionMap::kAffine) {
        if (avx512)
          done = ConvolveRowAffine_AVX512(part, kernel, map.Offset);
        else if (avx2)
          done = ConvolveRowAffine_AVX2(part, kernel, map.Offset);
        else if (sse2)
          done = ConvolveRowAffine_SSE2(part, kernel, map.Offset);
      } else if (map.Kind == TConvolutionMap::kMulHigh) {
        if (avx512)
          done = ConvolveRowMulHigh_AVX512(part, kernel, map);
        else if (avx2)
          done = ConvolveRowMulHigh_AVX2(part, kernel, map);
        else if (sse2)
          done = ConvolveRowMulHigh_SSE2(part, kernel, map);
      } else if (map.Kind == TConvolutionMap::kScaled && (avx2 || sse2) &&
                 (map.Scale != TConvolutionMap::kFused || avx512 || (avx2 && fma) || map.Divide)) {
        if (avx512) {
          done = ConvolveRowScaled_AVX512(part, kernel, map);
        } else if (avx2 && (map.Scale != TConvolutionMap::kFused || fma)) {
          done = ConvolveRowScaled_AVX2(part, kernel, map);
        } else {
          // Without fused multiply-adds the division form stands in (also exact here).
          TConvolutionMap divide = map;
          if (divide.Scale == TConvolutionMap::kFused) divide.Scale = TConvolutionMap::kDivide;
          done = avx2 ? ConvolveRowScaled_AVX2(part, kernel, divide)
                      : ConvolveRowScaled_SSE2(part, kernel, divide);
        }
      } else if (avx512) {
        // The reference's final arithmetic in vector form beats reading the table per byte.
        done = ConvolveRowSums_AVX2(part, kernel, scratch.Sums.data());
        done = part.X0 + MapSumsExact_AVX512(scratch.Sums.data(), done - part.X0, kernel.Unit, finish,
                                            part.Centre + part.X0, part.EnabledBits, part.Out + part.X0);
      } else {
        if (avx2)
          done = ConvolveRowSums_AVX2(part, kernel, scratch.Sums.data());
        else if (sse2)
          done = ConvolveRowSums_SSE2(part, kernel, scratch.Sums.data());
        MapRowSums(part, map, scratch.Sums.data(), done);
      }
      return done;
    };
    int32_t done = vectors(row);
    if (done < row.X1 && row.X1 - row.X0 >= kOverlapPixels) {
      TConvolutionRow last = row;
      last.X0 = row.X1 - kOverlapPixels;
      if (vectors(last) == row.X1) done = row.X1;
    }
    ConvolveRowTail(row, kernel, map, done);
    for (int i = 0; i < radius; ++i) {
      out[i] = 0;
      out[w - 1 - i] = 0;
    }
  }
  return true;
}

}  // namespace orvista::before
