// The vector body of the bounded general convolution (see convolution_general.h), compiled once
// per Highway target by convolution_bounded.cpp (foreach_target.h includes this file again for
// each target, hence the toggle guard instead of #pragma once). Gives the bytes of Convolve_C.
#if defined(ORVISTA_IMAGE_CONVOLUTION_BOUNDED_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_IMAGE_CONVOLUTION_BOUNDED_INL_H_
#undef ORVISTA_IMAGE_CONVOLUTION_BOUNDED_INL_H_
#else
#define ORVISTA_IMAGE_CONVOLUTION_BOUNDED_INL_H_
#endif

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/convolution_general.h"
#include "image/kernel_tuning.h"

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One source row into the planes (see BoundedSourceRow_C): bytes to floats, then the pair sums
// from the row just written (in the first-level cache). The last vector of each overlaps the
// one before; a row narrower than a vector is done by the plain routine.
inline bool SourceRowVectors(const uint32_t* pixels, int32_t count, int radius,
                             uint32_t enabledBits, int pairs, float* const (*planes)[3]) {
#if HWY_TARGET == HWY_SCALAR
  (void)pixels;
  (void)count;
  (void)radius;
  (void)enabledBits;
  (void)pairs;
  (void)planes;
  return false;
#else
  const hn::ScalableTag<float> df;
  const hn::RebindToUnsigned<decltype(df)> du;
  const hn::RebindToSigned<decltype(df)> di;
  const int32_t n = static_cast<int32_t>(hn::Lanes(df));
  for (int c = 0; c < 3; ++c) {
    if (!(enabledBits & (0xFFu << (8 * c)))) continue;
    float* values = planes[c][0];
    if (count < n) {
      ChannelToFloats_C(pixels, count, 8 * c, values);
    } else {
      const auto bytes = hn::Set(du, 0xFFu);
      auto convert = [&](int32_t x) {
        const auto v = hn::And(hn::ShiftRightSame(hn::LoadU(du, pixels + x), 8 * c), bytes);
        hn::StoreU(hn::ConvertTo(df, hn::BitCast(di, v)), df, values + x);
      };
      int32_t x = 0;
      for (; x + n <= count; x += n) convert(x);
      if (x < count) convert(count - n);
    }
    const int32_t from = radius, to = count - radius;
    for (int j = 1; j <= pairs; ++j) {
      float* out = planes[c][j];
      if (to - from < n) {
        PairSums_C(values, from, to, j, out);
        continue;
      }
      auto pair = [&](int32_t x) {
        hn::StoreU(hn::Add(hn::LoadU(df, values + x - j), hn::LoadU(df, values + x + j)), df,
                   out + x);
      };
      int32_t x = from;
      for (; x + n <= to; x += n) pair(x);
      if (x < to) pair(to - n);
    }
  }
  return true;
#endif
}

#if HWY_TARGET != HWY_SCALAR

// The enabled channels of a row and, per channel, a pointer per term in group order, so the
// vector loops only add x.
struct TBoundedPointers {
  int ChannelCount = 0;
  int Channel[3] = {};
  const float* Src[3][25] = {};
};

inline TBoundedPointers MakeBoundedPointers(const TBoundedRow& row, const TBoundedKernel& kernel) {
  TBoundedPointers p;
  for (int c = 0; c < 3; ++c) {
    if (!(row.EnabledBits & (0xFFu << (8 * c)))) continue;
    const int ci = p.ChannelCount++;
    p.Channel[ci] = c;
    for (int t = 0; t < kernel.PositionCount; ++t) {
      const TBoundedKernel::TPosition& at = kernel.Positions[static_cast<size_t>(t)];
      p.Src[ci][t] =
          at.Feature == 0 ? row.Planes[at.Row][c] + at.Dx : row.Pairs[at.Row][c][at.Feature - 1];
    }
  }
  return p;
}

// Recomputes exactly the values of channel c that a vector did not accept (Flags[i] non-zero
// for pixel x + i of the n lanes).
inline void RecomputeFlagged(const TBoundedRow& row, const TBoundedKernel& kernel, int c, int32_t x,
                             int32_t n, const int32_t* Flags) {
  const int shift = 8 * c;
  for (int32_t i = 0; i < n; ++i) {
    if (Flags[i] == 0) continue;
    const uint32_t byte = BoundedExactChannel(row, kernel, x + i, c);
    row.Out[x + i] = (row.Out[x + i] & ~(0xFFu << shift)) | (byte << shift);
    if (row.Recomputed != nullptr) ++*row.Recomputed;
  }
}

// The float sums F of one channel of a mirrored kernel for K vectors of pixels from x (K
// independent sums hide the latency of the multiply-adds): group by group, the group's terms added
// exactly, then one multiply-add (the first group a multiply).
template <int K, class DF>
HWY_INLINE void BoundedSums(DF df, const TBoundedKernel& k, const float* const* src, int32_t x,
                            hn::Vec<DF>& A0, hn::Vec<DF>& A1, hn::Vec<DF>& A2, hn::Vec<DF>& A3) {
  const size_t n = hn::Lanes(df);
  for (int g = 0; g < k.GroupCount; ++g) {
    const TBoundedKernel::TGroup& group = k.Groups[static_cast<size_t>(g)];
    const float* const* at = src + group.First;
    auto s0 = hn::LoadU(df, at[0] + x);
    auto s1 = K > 1 ? hn::LoadU(df, at[0] + x + n) : s0;
    auto s2 = K > 2 ? hn::LoadU(df, at[0] + x + 2 * n) : s0;
    auto s3 = K > 3 ? hn::LoadU(df, at[0] + x + 3 * n) : s0;
    for (int t = 1; t < group.Count; ++t) {
      s0 = hn::Add(s0, hn::LoadU(df, at[t] + x));
      if (K > 1) s1 = hn::Add(s1, hn::LoadU(df, at[t] + x + n));
      if (K > 2) s2 = hn::Add(s2, hn::LoadU(df, at[t] + x + 2 * n));
      if (K > 3) s3 = hn::Add(s3, hn::LoadU(df, at[t] + x + 3 * n));
    }
    const auto w = hn::Set(df, group.K);
    if (g == 0) {
      A0 = hn::Mul(w, s0);
      if (K > 1) A1 = hn::Mul(w, s1);
      if (K > 2) A2 = hn::Mul(w, s2);
      if (K > 3) A3 = hn::Mul(w, s3);
    } else {
      A0 = hn::MulAdd(w, s0, A0);
      if (K > 1) A1 = hn::MulAdd(w, s1, A1);
      if (K > 2) A2 = hn::MulAdd(w, s2, A2);
      if (K > 3) A3 = hn::MulAdd(w, s3, A3);
    }
  }
}

// The bytes of one vector of sums: y' = F * r + b (one multiply-add), n = y' to the nearest
// integer with ties to even, taken exactly by adding 1.5 * 2^23 (|y'| < 2^22: the sum lies in
// [2^23, 2^24), where the floats are the integers), and Off = |y' - n|, exact too. Returns n
// clamped to 0 .. 255 and shifted to channel c.
template <class DF>
HWY_INLINE hn::Vec<hn::RebindToUnsigned<DF>> BoundedBytes(DF df, const TBoundedKernel& k,
                                                          hn::Vec<DF> sums, int c,
                                                          hn::Vec<DF>& Off) {
  const hn::RebindToSigned<DF> di;
  const hn::RebindToUnsigned<DF> du;
  const auto magic = hn::Set(df, 12582912.0f);
  const auto y = hn::MulAdd(sums, hn::Set(df, k.Reciprocal), hn::Set(df, k.Bias));
  const auto shifted = hn::Add(y, magic);
  Off = hn::Abs(hn::Sub(y, hn::Sub(shifted, magic)));
  const auto n = hn::Sub(hn::BitCast(di, shifted), hn::BitCast(di, magic));
  const auto byte = hn::Min(hn::Max(n, hn::Zero(di)), hn::Set(di, 255));
  return hn::ShiftLeftSame(hn::BitCast(du, byte), 8 * c);
}

// Stores which lanes of Off a vector did not accept (|y' - n| >= Limit) and returns whether
// there was one.
template <class DF>
HWY_INLINE bool FlagLanes(DF df, const TBoundedKernel& k, hn::Vec<DF> off, int32_t* Flags) {
  const hn::RebindToSigned<DF> di;
  const auto flagged = hn::Ge(off, hn::Set(df, k.Limit));
  hn::Store(hn::VecFromMask(di, hn::RebindMask(di, flagged)), di, Flags);
  return !hn::AllFalse(df, flagged);
}

// K vectors of pixels from x, every enabled channel. A channel's vectors are tested for values
// not accepted once together (rarely true); the values are then recomputed after the stores.
template <int K>
HWY_INLINE void BoundedStep(const TBoundedRow& row, const TBoundedKernel& k,
                            const TBoundedPointers& p, int32_t x) {
  const hn::ScalableTag<float> df;
  const hn::RebindToUnsigned<decltype(df)> du;
  const hn::RebindToSigned<decltype(df)> di;
  const size_t n = hn::Lanes(df);
  const auto keep = hn::Set(du, ~row.EnabledBits & 0x00FFFFFFu);
  const auto limit = hn::Set(df, k.Limit);
  auto o0 = hn::And(hn::LoadU(du, row.Centre + x), keep);
  auto o1 = K > 1 ? hn::And(hn::LoadU(du, row.Centre + x + n), keep) : o0;
  auto o2 = K > 2 ? hn::And(hn::LoadU(du, row.Centre + x + 2 * n), keep) : o0;
  auto o3 = K > 3 ? hn::And(hn::LoadU(du, row.Centre + x + 3 * n), keep) : o0;
  HWY_ALIGN int32_t flags[3][4][hn::MaxLanes(di)];
  bool flagged[3][4] = {};
  for (int ci = 0; ci < p.ChannelCount; ++ci) {
    const int c = p.Channel[ci];
    auto a0 = hn::Zero(df), a1 = a0, a2 = a0, a3 = a0;
    BoundedSums<K>(df, k, p.Src[ci], x, a0, a1, a2, a3);
    auto f0 = a0, f1 = a0, f2 = a0, f3 = a0;
    o0 = hn::Or(o0, BoundedBytes(df, k, a0, c, f0));
    if (K > 1) o1 = hn::Or(o1, BoundedBytes(df, k, a1, c, f1));
    if (K > 2) o2 = hn::Or(o2, BoundedBytes(df, k, a2, c, f2));
    if (K > 3) o3 = hn::Or(o3, BoundedBytes(df, k, a3, c, f3));
    auto worst = f0;
    if (K > 1) worst = hn::Max(worst, f1);
    if (K > 2) worst = hn::Max(worst, f2);
    if (K > 3) worst = hn::Max(worst, f3);
    if (HWY_UNLIKELY(!hn::AllFalse(df, hn::Ge(worst, limit)))) {
      flagged[ci][0] = FlagLanes(df, k, f0, flags[ci][0]);
      if (K > 1) flagged[ci][1] = FlagLanes(df, k, f1, flags[ci][1]);
      if (K > 2) flagged[ci][2] = FlagLanes(df, k, f2, flags[ci][2]);
      if (K > 3) flagged[ci][3] = FlagLanes(df, k, f3, flags[ci][3]);
    }
  }
  hn::StoreU(o0, du, row.Out + x);
  if (K > 1) hn::StoreU(o1, du, row.Out + x + n);
  if (K > 2) hn::StoreU(o2, du, row.Out + x + 2 * n);
  if (K > 3) hn::StoreU(o3, du, row.Out + x + 3 * n);
  for (int ci = 0; ci < p.ChannelCount; ++ci)
    for (int v = 0; v < K; ++v)
      if (flagged[ci][v])
        RecomputeFlagged(row, k, p.Channel[ci], x + static_cast<int32_t>(v * n),
                         static_cast<int32_t>(n), flags[ci][v]);
}

// One output row of a mirrored kernel: steps of four vectors, then single vectors, then one vector
// ending at X1 over pixels already done (recomputing a pixel writes the same bytes: the planes are
// the source, and the bytes of the channels that are not enabled were copied from the centre
// unchanged); a row narrower than a vector pixel by pixel.
inline void BoundedRow(const TBoundedRow& row, const TBoundedKernel& k) {
  const hn::ScalableTag<float> df;
  const int32_t n = static_cast<int32_t>(hn::Lanes(df));
  if (row.X1 - row.X0 < n) {
    ConvolveBoundedRow_C(row, k, row.X0);
    return;
  }
  const TBoundedPointers p = MakeBoundedPointers(row, k);
  int32_t x = row.X0;
  for (; x + 4 * n <= row.X1; x += 4 * n) BoundedStep<4>(row, k, p, x);
  for (; x + n <= row.X1; x += n) BoundedStep<1>(row, k, p, x);
  if (x < row.X1) BoundedStep<1>(row, k, p, row.X1 - n);
}

// Kernels that are not mirrored run in column form: each column of weights summed down the rows
// from one aligned load per row (instead of one unaligned load per tap), then the columns moved
// into place by whole-vector lane rotations and added left to right (the bound covers this order
// as well as the tap chain's). Against the tap chain (bench_convolution Convolve_vs_before at
// 1080p, new / old): AVX-512 Skewed3x3 1.34 against 1.72, Skewed5x5 0.93 against 1.41; AVX2
// 0.93 / 0.96 against 0.93 / 0.94, SSSE3 0.17 / 0.13 against 0.15 / 0.12 (against the old
// routines' fallback to the reference): one form for every target, the SSSE3 loss taken.

// Indices that rotate a vector's lanes by s (-n < s < n): lane l takes lane (l + s) mod n.
template <class DF>
HWY_INLINE auto RotateIndices(DF df, int s) {
  const hn::RebindToSigned<DF> di;
  const auto n = hn::Set(di, static_cast<int32_t>(hn::Lanes(df)));
  auto v = hn::Add(hn::Iota(di, 0), hn::Set(di, s));
  v = hn::IfThenElse(hn::Lt(v, hn::Zero(di)), hn::Add(v, n), v);
  v = hn::IfThenElse(hn::Gt(v, hn::Sub(n, hn::Set(di, 1))), hn::Sub(v, n), v);
  return hn::IndicesFromVec(df, v);
}

// The sum of column j of the weights (2R + 1 rows) down the rows P0 .. P4, in row order.
template <int R, class DF>
HWY_INLINE hn::Vec<DF> ColumnSum(DF df, const float* w, int j, hn::Vec<DF> P0, hn::Vec<DF> P1,
                                 hn::Vec<DF> P2, hn::Vec<DF> P3, hn::Vec<DF> P4) {
  constexpr int kSpan = 2 * R + 1;
  auto c = hn::Mul(hn::Set(df, w[j]), P0);
  c = hn::MulAdd(hn::Set(df, w[kSpan + j]), P1, c);
  c = hn::MulAdd(hn::Set(df, w[2 * kSpan + j]), P2, c);
  if (R > 1) {
    c = hn::MulAdd(hn::Set(df, w[3 * kSpan + j]), P3, c);
    c = hn::MulAdd(hn::Set(df, w[4 * kSpan + j]), P4, c);
  }
  return c;
}

// The columns at x from the rows' planes P[0 .. 2R]: those left of the centre rotated by their
// dx, those right of it by theirs (3 x 3: A, B, D = columns 0, 1, 2; 5 x 5: A, B, D, E, F =
// columns 0 .. 4).
template <int R, class DF, class I>
HWY_INLINE void Columns(DF df, const float* w, const float* const* P, int32_t x, I left1, I right1,
                        I left2, I right2, hn::Vec<DF>& A, hn::Vec<DF>& B, hn::Vec<DF>& D,
                        hn::Vec<DF>& E, hn::Vec<DF>& F) {
  const auto P0 = hn::LoadU(df, P[0] + x), P1 = hn::LoadU(df, P[1] + x),
             P2 = hn::LoadU(df, P[2] + x);
  const auto P3 = R > 1 ? hn::LoadU(df, P[3] + x) : P2, P4 = R > 1 ? hn::LoadU(df, P[4] + x) : P2;
  if (R == 1) {
    A = hn::TableLookupLanes(ColumnSum<R>(df, w, 0, P0, P1, P2, P3, P4), left1);
    B = ColumnSum<R>(df, w, 1, P0, P1, P2, P3, P4);
    D = hn::TableLookupLanes(ColumnSum<R>(df, w, 2, P0, P1, P2, P3, P4), right1);
  } else {
    A = hn::TableLookupLanes(ColumnSum<R>(df, w, 0, P0, P1, P2, P3, P4), left2);
    B = hn::TableLookupLanes(ColumnSum<R>(df, w, 1, P0, P1, P2, P3, P4), left1);
    D = ColumnSum<R>(df, w, 2, P0, P1, P2, P3, P4);
    E = hn::TableLookupLanes(ColumnSum<R>(df, w, 3, P0, P1, P2, P3, P4), right1);
    F = hn::TableLookupLanes(ColumnSum<R>(df, w, 4, P0, P1, P2, P3, P4), right2);
  }
}

// One channel's sum at x in column form, from its columns before (prevA, prevB), at x (A ..)
// and, computed here, after x; the state moves on by one vector.
template <int R, class DF, class I, class M>
HWY_INLINE hn::Vec<DF> ColumnStepSum(DF df, const float* w, const float* const* P, int32_t x,
                                     I left1, I right1, I left2, I right2, M one, M two, M most1,
                                     M most2, hn::Vec<DF>& prevA, hn::Vec<DF>& prevB,
                                     hn::Vec<DF>& A, hn::Vec<DF>& B, hn::Vec<DF>& D, hn::Vec<DF>& E,
                                     hn::Vec<DF>& F) {
  const size_t n = hn::Lanes(df);
  const auto curA = A, curB = B, curD = D, curE = E, curF = F;
  Columns<R>(df, w, P, x + static_cast<int32_t>(n), left1, right1, left2, right2, A, B, D, E, F);
  // Lane l of the sum at x: column j at x + l + j - R, from the vector before, at or after.
  auto sum = hn::Add(hn::IfThenElse(R == 1 ? one : two, prevA, curA),
                     R == 1 ? curB : hn::IfThenElse(one, prevB, curB));
  if (R == 1) {
    sum = hn::Add(sum, hn::IfThenElse(most1, curD, D));
  } else {
    sum = hn::Add(sum, curD);
    sum = hn::Add(sum, hn::IfThenElse(most1, curE, E));
    sum = hn::Add(sum, hn::IfThenElse(most2, curF, F));
  }
  prevA = curA;
  prevB = curB;
  return sum;
}

// The bytes of a channel's sums shifted to channel c, Off = |y' - n| (see BoundedBytes), with
// the constants given.
template <class DF>
HWY_INLINE hn::Vec<hn::RebindToUnsigned<DF>> ColumnBytes(DF df, hn::Vec<DF> sums,
                                                         hn::Vec<DF> reciprocal, hn::Vec<DF> bias,
                                                         int c, hn::Vec<DF>& Off) {
  const hn::RebindToSigned<DF> di;
  const hn::RebindToUnsigned<DF> du;
  const auto magic = hn::Set(df, 12582912.0f);
  const auto y = hn::MulAdd(sums, reciprocal, bias);
  const auto shifted = hn::Add(y, magic);
  Off = hn::Abs(hn::Sub(y, hn::Sub(shifted, magic)));
  const auto n = hn::Sub(hn::BitCast(di, shifted), hn::BitCast(di, magic));
  const auto byte = hn::Min(hn::Max(n, hn::Zero(di)), hn::Set(di, 255));
  return hn::ShiftLeftSame(hn::BitCast(du, byte), 8 * c);
}

// Channel c of the output vectors from x to end (whole vectors) in column form. With first,
// the pixels take the centre's other bytes and channel c's byte; else channel c's byte is added
// to the output's (whose byte c is zero).
template <int R>
HWY_INLINE void ColumnWalk(const TBoundedRow& row, const TBoundedKernel& k, int c, bool first,
                           int32_t x, int32_t end) {
  const hn::ScalableTag<float> df;
  const hn::RebindToUnsigned<decltype(df)> du;
  const hn::RebindToSigned<decltype(df)> di;
  const int32_t n = static_cast<int32_t>(hn::Lanes(df));
  constexpr int kTaps = (2 * R + 1) * (2 * R + 1);
  // A copy of the weights the loop's calls cannot reach, so their vectors stay out of the loop.
  float w[kTaps];
  for (int i = 0; i < kTaps; ++i) w[i] = k.Matrix[static_cast<size_t>(i)];
  const float* P[5] = {};
  for (int i = 0; i < 2 * R + 1; ++i) P[i] = row.Planes[i][c];
  const auto left1 = RotateIndices(df, -1), right1 = RotateIndices(df, 1);
  const auto left2 = RotateIndices(df, -2), right2 = RotateIndices(df, 2);
  const auto one = hn::FirstN(df, 1), two = hn::FirstN(df, 2);
  const auto most1 = hn::FirstN(df, static_cast<size_t>(n - 1));
  const auto most2 = hn::FirstN(df, static_cast<size_t>(n - 2));
  const auto keep = hn::Set(du, first ? ~row.EnabledBits & 0x00FFFFFFu : 0xFFFFFFFFu);
  const uint32_t* base = first ? row.Centre : row.Out;
  const auto limit = hn::Set(df, k.Limit);
  const auto reciprocal = hn::Set(df, k.Reciprocal);
  const auto bias = hn::Set(df, k.Bias);
  HWY_ALIGN int32_t flags[hn::MaxLanes(di)];
  // The columns before x (pA, pB) and at x (A, B, D, E, F).
  auto A = hn::Zero(df), B = A, D = A, E = A, F = A;
  Columns<R>(df, w, P, x - n, left1, right1, left2, right2, A, B, D, E, F);
  auto pA = A, pB = B;
  Columns<R>(df, w, P, x, left1, right1, left2, right2, A, B, D, E, F);
  for (; x < end; x += n) {
    const auto sum = ColumnStepSum<R>(df, w, P, x, left1, right1, left2, right2, one, two, most1,
                                      most2, pA, pB, A, B, D, E, F);
    auto off = sum;
    const auto bytes = ColumnBytes(df, sum, reciprocal, bias, c, off);
    hn::StoreU(hn::Or(hn::And(hn::LoadU(du, base + x), keep), bytes), du, row.Out + x);
    if (HWY_UNLIKELY(!hn::AllFalse(df, hn::Ge(off, limit)))) {
      FlagLanes(df, k, off, flags);
      RecomputeFlagged(row, k, c, x, n, flags);
    }
  }
}

// Channel c of one output row in column form: vectors from X0 (pixel X0 of every plane on a
// 64-byte boundary), then one vector ending at X1. The planes are readable one vector before
// X0 and after X1 (lanes there are loaded, never used).
template <int R>
HWY_NOINLINE void ColumnChannel(const TBoundedRow& row, const TBoundedKernel& k, int c,
                                bool first) {
  const hn::ScalableTag<float> df;
  const int32_t n = static_cast<int32_t>(hn::Lanes(df));
  const int32_t whole = row.X0 + (row.X1 - row.X0) / n * n;
  ColumnWalk<R>(row, k, c, first, row.X0, whole);
  if (whole < row.X1) ColumnWalk<R>(row, k, c, first, row.X1 - n, row.X1);
}

// One output row of a kernel that is not mirrored, channel after channel (one walk for every
// channel keeps three channels' columns and spills: 3 x 3 at 1080p took 1.46 times the old
// routine instead of 1.34).
inline void ColumnRow(const TBoundedRow& row, const TBoundedKernel& k) {
  const hn::ScalableTag<float> df;
  if (row.X1 - row.X0 < static_cast<int32_t>(hn::Lanes(df))) {
    ConvolveBoundedRow_C(row, k, row.X0);
    return;
  }
  bool first = true;
  for (int c = 0; c < 3; ++c) {
    if (!(row.EnabledBits & (0xFFu << (8 * c)))) continue;
    if (k.Exact.Radius == 2)
      ColumnChannel<2>(row, k, c, first);
    else
      ColumnChannel<1>(row, k, c, first);
    first = false;
  }
}

#endif  // HWY_TARGET != HWY_SCALAR

// Filters the frame in place in the bounded form and returns true (see ConvolveBoundedFrame), or
// returns false having touched nothing at Highway's scalar target. A ring of 2r + 1 source rows,
// each as floats per enabled channel (and, for a mirrored kernel, the pair sums of distance
// 1 .. r). Pixel r of every plane lies on a 64-byte boundary, so the steps from X0 = r read the
// pair sums (and a tap's own column) without crossing cache lines.
inline bool BoundedFrame(uint32_t* frame, int32_t w, int32_t h, const TBoundedKernel& kernel,
                         uint32_t enabledBits, std::vector<float>& Values, int64_t* Recomputed) {
#if HWY_TARGET == HWY_SCALAR
  (void)frame;
  (void)w;
  (void)h;
  (void)kernel;
  (void)enabledBits;
  (void)Values;
  (void)Recomputed;
  return false;
#else
  if (w <= 0 || h <= 0) return true;
  const int radius = kernel.Exact.Radius;
  const size_t rowLength = static_cast<size_t>(w);
  const int span = 2 * radius + 1;
  const int planesPerChannel = kernel.Mirrored ? 1 + radius : 1;
  const size_t stride = (rowLength + 15) / 16 * 16;
  const size_t planeCount = static_cast<size_t>(span) * 3 * static_cast<size_t>(planesPerChannel);
  // Room for one vector before the first plane and after the last (the column form loads them).
  const hn::ScalableTag<float> df;
  const size_t pad = (std::max<size_t>(16, hn::Lanes(df)) + 15) / 16 * 16;
  Values.resize(stride * planeCount + 2 * pad + 16);
  const uintptr_t start = reinterpret_cast<uintptr_t>(Values.data());
  float* base = Values.data() + ((64 - start % 64) % 64) / sizeof(float) + pad - radius;
  auto plane = [&](int32_t y, int c, int j) {
    return base + ((static_cast<size_t>(y % span) * 3 + static_cast<size_t>(c)) *
                       static_cast<size_t>(planesPerChannel) +
                   static_cast<size_t>(j)) *
                      stride;
  };
  auto convert = [&](int32_t y) {
    float* planes[3][3] = {};
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < planesPerChannel; ++j) planes[c][j] = plane(y, c, j);
    SourceRowVectors(frame + static_cast<size_t>(y) * rowLength, w, radius, enabledBits,
                     planesPerChannel - 1, planes);
  };
  for (int32_t y = 0; y < span - 1; ++y) convert(y);

  TBoundedRow row;
  row.X0 = radius;
  row.X1 = w - radius;
  row.EnabledBits = enabledBits;
  row.Recomputed = Recomputed;
  for (int32_t y = radius; y < h - radius; ++y) {
    // Row y + r is still as it was (rows below y are not written yet).
    convert(y + radius);
    // The row converted a few rows from now is fetched meanwhile: a frame larger than the
    // caches otherwise stalls on each row as it is first read.
    if (y + radius + kBoundedPrefetchRows < h) {
      const uint32_t* next =
          frame + static_cast<size_t>(y + radius + kBoundedPrefetchRows) * rowLength;
      for (size_t i = 0; i < rowLength; i += 16) hwy::Prefetch(next + i);
    }
    uint32_t* out = frame + static_cast<size_t>(y) * rowLength;
    for (int i = 0; i < span; ++i)
      for (int c = 0; c < 3; ++c) {
        const bool on = (enabledBits & (0xFFu << (8 * c))) != 0;
        row.Planes[i][c] = on ? plane(y - radius + i, c, 0) : nullptr;
        for (int j = 1; j < planesPerChannel; ++j)
          row.Pairs[i][c][j - 1] = on ? plane(y - radius + i, c, j) : nullptr;
      }
    // The centre is read from the frame row itself, each vector before it is written.
    row.Centre = out;
    row.Out = out;
    if (kernel.Mirrored)
      BoundedRow(row, kernel);
    else
      ColumnRow(row, kernel);
    for (int i = 0; i < radius; ++i) {
      out[i] = 0;
      out[w - 1 - i] = 0;
    }
  }
  ClearBorderRows(frame, h, rowLength, radius);
  return true;
#endif
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_IMAGE_CONVOLUTION_BOUNDED_INL_H_
