/*
 * Turns a filter into the data its row routines need and picks the form in which a frame is
 * convolved. ConvolveGeneralInPlace first lists the non-zero weights as taps, then tries to derive
 * the bounded form from that list, and falls back to the double form when MakeBoundedKernel
 * refuses. Both forms keep the taps in kernel order, because the exact sums depend on the order of
 * their additions. The routines ending in _C do the same work one value at a time, reading channel
 * planes that must be filled beforehand and finishing through ConvolutionOutput.
 */
#include "image/convolution_general.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/convolution_kernels.h"

namespace orvista {

// The radius check keeps the loop inside the 25 matrix entries. A false return can leave Kernel
// partly filled, so its contents count only after true. Entry 7 of a 3x3 kernel becomes Row 7 / 3
// = 2 and Dx 7 % 3 - 1 = 0.
bool MakeGeneralKernel(const ConvolutionFilter& filter, int radius, TGeneralKernel& Kernel) {
  if (radius != 1 && radius != 2) return false;
  const int span = 2 * radius + 1;
  Kernel = TGeneralKernel{};
  Kernel.Radius = radius;
  for (int i = 0; i < span * span; ++i) {
    const float v = filter.Matrix[static_cast<size_t>(i)];
    if (!std::isfinite(v)) return false;
    // Catches -0 as well as 0. A kernel of zeros alone still succeeds, with TapCount 0;
    // MakeBoundedKernel refuses it, which leaves it to the double form.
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
  // The largest size a sum can reach: every pixel at 255 and all the products of one sign.
  for (int t = 0; t < kernel.TapCount; ++t)
    maxSum += std::fabs(kernel.Taps[static_cast<size_t>(t)].K) * 255.0;
  // The limit 2^127 lies a factor of two below the overflow of float, so rounding a sum to float
  // cannot give infinity. A zero divisor makes Reciprocal infinite, but then DivisionFree is
  // false.
  f.DivisionFree = std::isfinite(f.Divisor) && f.Divisor != 0.0 && maxSum < 0x1p127;
  return f;
}

// Works in three stages: collect the terms, group them by weight, then bound the error and accept
// or refuse. Margin, Limit and Reciprocal are set only on success, so after false Kernel must not
// be used.
bool MakeBoundedKernel(const TGeneralKernel& kernel, float divisor, float bias,
                       TBoundedKernel& Kernel) {
  Kernel = TBoundedKernel{};
  if (kernel.TapCount == 0) return false;
  Kernel.Exact = kernel;
  Kernel.Divisor = divisor;
  Kernel.Bias = bias;
  const double d = std::fabs(static_cast<double>(divisor));
  // The comparisons are negated so that a NaN divisor fails them too. From 2^-126 to 2^126 both
  // the divisor and its reciprocal are normal floats.
  if (!std::isfinite(bias) || !(d >= 0x1p-126) || !(d <= 0x1p126)) return false;

  // The terms: the taps, or for a mirrored kernel (every row the same read from either side)
  // one term per row and distance j from the centre column, read from the row's pair sums.
  const int radius = kernel.Radius;
  const int span = 2 * radius + 1;
  // Rebuilds the dense matrix from the taps, undoing the split in MakeGeneralKernel. Weights of -0
  // were dropped there and come back as +0, so the bitwise comparison below cannot take two zeros
  // for different weights.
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
  // A mirrored kernel is scanned from its centre column outwards, as the left half is covered by
  // the pair sums. A 3x3 kernel of ones gives six terms, two per row, standing for 1 + 2 pixels
  // each and 9 in all.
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
    // A kernel that is not mirrored keeps every tap on its own, in kernel order.
    int g = mirrored ? 0 : groups;
    while (g < groups && std::memcmp(&weight[static_cast<size_t>(g)], &k, sizeof k) != 0) ++g;
    if (g == groups) weight[static_cast<size_t>(groups++)] = k;
    groupOf[static_cast<size_t>(t)] = g;
    pixels[static_cast<size_t>(g)] += terms[static_cast<size_t>(t)].Pixels;
  }
  // Lays the terms out group by group, so that each group's positions are contiguous; Count serves
  // as the write cursor while it grows.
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

  // The bounds of docs/convolution_bound.md: eF for the float sum group by group (each step a
  // product rounded on its own and then an addition, which also bounds the fused step), eR for
  // the reference's double sum tap by tap.
  const double u = 0x1p-24;
  // m is the largest possible size of the sum and eF the error gathered so far. The 2^-150 terms
  // cover results in the subnormal range, where a relative bound fails. For a 3x3 kernel of ones
  // there is one group with a = 255 * 9 = 2295, so eF is about 0.00014.
  double m = 0.0, eF = 0.0;
  for (int g = 0; g < groups; ++g) {
    const double a = 255.0 * std::fabs(static_cast<double>(weight[static_cast<size_t>(g)])) *
                     pixels[static_cast<size_t>(g)];
    m += a;
    const double product = u * a + 0x1p-150;
    eF = g == 0 ? product : eF + product + u * (m + eF + product) + 0x1p-150;
  }
  if (!mirrored) {
    // Targets with 32 vector registers sum each column down the rows (every weight of the
    // matrix, zeros included), then the columns left to right: the larger of the two bounds.
    double mc = 0.0, ec = 0.0;
    for (int j = 0; j < span; ++j) {
      double mj = 0.0, ej = 0.0;
      for (int i = 0; i < span; ++i) {
        const double a =
            255.0 * std::fabs(static_cast<double>(matrix[static_cast<size_t>(i * span + j)]));
        mj += a;
        const double product = u * a + 0x1p-150;
        ej = i == 0 ? product : ej + product + u * (mj + ej + product) + 0x1p-150;
      }
      mc += mj;
      ec = j == 0 ? ej : ec + ej + u * (mc + ec + ej) + 0x1p-150;
    }
    eF = std::max(eF, ec);
  }
  // The products are exact in double, so only the additions err. Each error is taken relative to
  // the partial sum including the current tap, plus the error already made.
  double partial = 0.0, eR = 0.0;
  for (int t = 0; t < kernel.TapCount; ++t) {
    partial += 255.0 * std::fabs(kernel.Taps[static_cast<size_t>(t)].K);
    eR += 0x1p-53 * (partial + eR) + 0x1p-1074;
  }
  if (!(m < 0x1p100)) return false;
  // e1 bounds the reference's own rounding of the sum and quotient, e2 that of the float estimate.
  // Both grow as the divisor shrinks.
  const double ms = m + eR;
  const double b = std::fabs(static_cast<double>(bias));
  const double e1 = (u * ms + 0x1p-149) / d + 0x1p-52 * (ms / d + b + 1.0);
  // The estimate's product F * r rounded on its own (targets without fused multiply-adds).
  const double e2 = (eF + eR + u * (m + eF)) / d + u * (m + eF) * (1.0 + u) / d + 0x1p-150;
  // The flat 2^-14 keeps the margin above 0.00006 for any kernel. Nine ones with divisor 9 and
  // bias 0 give e of about 0.00012, hence a Limit near 0.49988.
  const double e = (e1 + e2 + 0x1p-14) * (1.0 + 0x1p-20);
  if (!(e <= 1.0 / 32.0)) return false;
  // The estimate stays below 2^22 in size: it converts to an integer and back exactly.
  if (!((m + eF) / d * (1.0 + 0x1p-20) + b + 1.0 < 0x1p22)) return false;
  Kernel.Margin = e;
  const double limit = 0.5 - e - 0x1p-40;
  float f = static_cast<float>(limit);
  // The cast may round up, which would accept estimates closer to a rounding boundary than the
  // margin allows; one step towards zero restores the bound.
  if (static_cast<double>(f) > limit) f = std::nextafter(f, 0.0f);
  Kernel.Limit = f;
  Kernel.Reciprocal = 1.0f / divisor;
  return true;
}

// Sums the taps of Exact, not the groups, and uses the divisor, not its reciprocal: either
// shortcut could round differently from the reference. The float planes hold whole bytes, so
// widening them loses nothing.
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
    // Starts from the source pixel with the enabled channels and the top byte cleared. With
    // EnabledBits 0x0000FF00, a centre of 0xFF102030 leaves 0x00100030, and green is then filled
    // in.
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

// Reads j values beyond either end of the range, so From must be at least j and Values must reach
// To - 1 + j.
void PairSums_C(const float* Values, int32_t From, int32_t To, int j, float* Out) {
  for (int32_t x = From; x < To; ++x) Out[x] = Values[x - j] + Values[x + j];
}

// The bytes of a channel must be converted before its pair sums, which read them. pairs must not
// exceed radius, or the sums would reach outside the row. Planes of disabled channels are left as
// they were.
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
  // Narrowing back to float is exact, since MakeGeneralFinish widened these values from floats.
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

void ChannelToDoubles_C(const uint32_t* Pixels, int32_t Count, int shift, double* Out) {
  for (int32_t x = 0; x < Count; ++x) Out[x] = static_cast<double>((Pixels[x] >> shift) & 0xFFu);
}

// Every refusal comes before the first write to the frame, so a false return lets the caller run
// another routine on the same pixels.
bool ConvolveGeneralInPlace(TRGBTexture& Frame, const ConvolutionFilter& filter, int radius,
                            uint32_t enabledBits, TGeneralScratch& scratch, bool forceDouble,
                            int64_t* Recomputed) {
  if (!ConvolutionEnabled(filter)) return false;
  TGeneralKernel kernel;
  if (!MakeGeneralKernel(filter, radius, kernel)) return false;
  const int32_t w = Frame.Width();
  const int32_t h = Frame.Height();
  TBoundedKernel bounded;
  const bool boundedForm =
      !forceDouble && MakeBoundedKernel(kernel, filter.Divisor, filter.Bias, bounded);
  // Probe the target first: at Highway's scalar target the frame must stay untouched.
  if (!(boundedForm
            ? ConvolveBoundedFrame(nullptr, 0, 0, bounded, enabledBits, scratch.Values, nullptr)
            : ConvolveDoubleFrame(nullptr, 0, 0, kernel, TGeneralFinish{}, enabledBits,
                                  scratch.Planes)))
    return false;
  // An empty frame counts as filtered, but only after the probe, so an unsupported target is
  // reported whatever the size.
  if (w <= 0 || h <= 0) return true;
  const int span = 2 * radius + 1;
  // No pixel has a full neighbourhood here, so the whole frame is border and becomes 0, as with a
  // 4 pixel wide frame and a 5x5 kernel.
  if (w < span || h < span) {
    std::memset(Frame.Data(), 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    return true;
  }
  if (boundedForm)
    return ConvolveBoundedFrame(Frame.Data(), w, h, bounded, enabledBits, scratch.Values,
                                Recomputed);
  // The real final arithmetic is built only now, as the probe made do with a default one.
  // Recomputed is left unchanged on this path.
  return ConvolveDoubleFrame(Frame.Data(), w, h, kernel,
                             MakeGeneralFinish(kernel, filter.Divisor, filter.Bias), enabledBits,
                             scratch.Planes);
}

}  // namespace orvista
