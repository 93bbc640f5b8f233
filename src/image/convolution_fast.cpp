#include "image/convolution_fast.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/convolution_general.h"
#include "image/convolution_kernels.h"

namespace orvista {
namespace {

constexpr int kMaxWeight = 127;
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
  // nearest integer (ties to even), clamp to 0..255. A value that is NaN or beyond +-2^30, where
  // the targets' conversions differ, rules the form out.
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
      if (!(v > -0x1p30f && v < 0x1p30f)) return false;
      if (entry(s) != std::clamp(static_cast<int32_t>(std::nearbyint(v)), 0, 255)) return false;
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
    } else if (Map.Divide && exact(TConvolutionMap::kFused)) {
      // Only where the division is exact too, which targets without fused multiply-adds take
      // instead (the fused quotient is the correctly rounded one wherever no step underflows:
      // a fused form that gave the table's bytes without the division would be a curiosity of
      // subnormal quotients, and takes the table everywhere).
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

bool ConvolveInPlace(TRGBTexture& Frame, const ConvolutionFilter& filter, int radius,
                     uint32_t enabledBits, TConvolutionScratch& scratch) {
  if (!ConvolutionEnabled(filter)) return false;
  TIntegerKernel kernel;
  if (!MakeIntegerKernel(filter, radius, kernel))
    return ConvolveGeneralInPlace(Frame, filter, radius, enabledBits, scratch.General);
  const TConvolutionMap& map = scratch.MapFor(kernel, filter.Divisor, filter.Bias);
  const int32_t w = Frame.Width();
  const int32_t h = Frame.Height();
  if (w <= 0 || h <= 0) return true;
  scratch.Ring.resize(static_cast<size_t>(w) * static_cast<size_t>(radius + 1));
  return ConvolveIntegerFrame(Frame.Data(), w, h, kernel, map, enabledBits, scratch.Ring.data());
}

}  // namespace orvista
