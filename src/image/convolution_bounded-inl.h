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

// The float sums F of one channel for K vectors of pixels from x (K independent sums hide the
// latency of the multiply-adds): group by group, the group's terms added exactly, then one
// multiply-add (the first group a multiply).
template <int K, class DF>
HWY_INLINE void BoundedSums(DF df, const TBoundedKernel& k, const float* const* src, int32_t x,
                            hn::Vec<DF>& A0, hn::Vec<DF>& A1, hn::Vec<DF>& A2, hn::Vec<DF>& A3) {
  const size_t n = hn::Lanes(df);
  if (!k.Mirrored) {
    // Every group one tap, in kernel order: a plain multiply-add chain.
    auto w = hn::Set(df, k.Groups[0].K);
    A0 = hn::Mul(w, hn::LoadU(df, src[0] + x));
    if (K > 1) A1 = hn::Mul(w, hn::LoadU(df, src[0] + x + n));
    if (K > 2) A2 = hn::Mul(w, hn::LoadU(df, src[0] + x + 2 * n));
    if (K > 3) A3 = hn::Mul(w, hn::LoadU(df, src[0] + x + 3 * n));
    for (int t = 1; t < k.GroupCount; ++t) {
      w = hn::Set(df, k.Groups[static_cast<size_t>(t)].K);
      const float* at = src[t] + x;
      A0 = hn::MulAdd(w, hn::LoadU(df, at), A0);
      if (K > 1) A1 = hn::MulAdd(w, hn::LoadU(df, at + n), A1);
      if (K > 2) A2 = hn::MulAdd(w, hn::LoadU(df, at + 2 * n), A2);
      if (K > 3) A3 = hn::MulAdd(w, hn::LoadU(df, at + 3 * n), A3);
    }
    return;
  }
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

// One output row: steps of four vectors, then single vectors, then one vector ending at X1 over
// pixels already done (recomputing a pixel writes the same bytes: the planes are the source,
// and the bytes of the channels that are not enabled were copied from the centre unchanged); a
// row narrower than a vector pixel by pixel.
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
    BoundedRow(row, kernel);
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
#endif
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_IMAGE_CONVOLUTION_BOUNDED_INL_H_
