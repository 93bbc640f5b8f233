// The vector body of the double general convolution (see convolution_general.h), compiled once
// per Highway target by convolution_double.cpp (foreach_target.h includes this file again for
// each target, hence the toggle guard instead of #pragma once). Gives the bytes of Convolve_C.
#if defined(ORVISTA_IMAGE_CONVOLUTION_DOUBLE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_IMAGE_CONVOLUTION_DOUBLE_INL_H_
#undef ORVISTA_IMAGE_CONVOLUTION_DOUBLE_INL_H_
#else
#define ORVISTA_IMAGE_CONVOLUTION_DOUBLE_INL_H_
#endif

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/convolution_general.h"
#include "image/convolution_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Highway's scalar target converts out-of-range doubles to the largest float instead of
// infinity; there (and without doubles) the reference does the work.
#if HWY_TARGET == HWY_SCALAR || !HWY_HAVE_FLOAT64
#define ORVISTA_CONVOLUTION_DOUBLE_BODY 0
#else
#define ORVISTA_CONVOLUTION_DOUBLE_BODY 1
#endif

#if ORVISTA_CONVOLUTION_DOUBLE_BODY

// The reference's final arithmetic on a vector of sums: to float and back, divided by the
// divisor in double (without a division where TGeneralFinish allows it and the target has fused
// multiply-adds, which the exact remainder needs), the bias added, to float, clamped (NaN to 0),
// to the nearest integer with ties to even. Returns the bytes as 32-bit lanes.
template <class DD>
HWY_INLINE hn::Vec<hn::Rebind<int32_t, DD>> FinishDoubles(DD dd, const TGeneralFinish& f,
                                                          hn::Vec<DD> sums) {
  const hn::Rebind<float, DD> df;
  const auto s = hn::PromoteTo(dd, hn::DemoteTo(df, sums));
  hn::Vec<DD> q;
  if (HWY_NATIVE_FMA && f.DivisionFree) {
    const auto r = hn::Set(dd, f.Reciprocal);
    q = hn::Mul(s, r);
    q = hn::MulAdd(hn::NegMulAdd(q, hn::Set(dd, f.Divisor), s), r, q);
  } else {
    q = hn::Div(s, hn::Set(dd, f.Divisor));
  }
  auto v = hn::DemoteTo(df, hn::Add(q, hn::Set(dd, f.Bias)));
  v = hn::IfThenElseZero(hn::Ge(v, hn::Zero(df)), v);
  return hn::NearestInt(hn::Min(v, hn::Set(df, 255.0f)));
}

#endif  // ORVISTA_CONVOLUTION_DOUBLE_BODY

// Count sums through FinishDoubles (the last few through ConvolutionOutput); false at the
// targets without the body.
inline bool DoubleOutputs(const double* sums, int32_t count, const TGeneralFinish& finish,
                          uint8_t* out) {
#if !ORVISTA_CONVOLUTION_DOUBLE_BODY
  (void)sums;
  (void)count;
  (void)finish;
  (void)out;
  return false;
#else
  const hn::ScalableTag<double> dd;
  const hn::Rebind<int32_t, decltype(dd)> di;
  const int32_t n = static_cast<int32_t>(hn::Lanes(dd));
  HWY_ALIGN int32_t lanes[hn::MaxLanes(di)];
  int32_t i = 0;
  for (; i + n <= count; i += n) {
    hn::Store(FinishDoubles(dd, finish, hn::LoadU(dd, sums + i)), di, lanes);
    for (int32_t j = 0; j < n; ++j) out[i + j] = static_cast<uint8_t>(lanes[j]);
  }
  for (; i < count; ++i)
    out[i] = ConvolutionOutput(sums[i], static_cast<float>(finish.Divisor),
                               static_cast<float>(finish.Bias));
  return true;
#endif
}

#if ORVISTA_CONVOLUTION_DOUBLE_BODY

// Four vectors of pixels from x, every enabled channel: the taps in kernel order, one
// multiply-add each (exact products: fused or not, the reference's rounding).
template <class DD>
HWY_INLINE void DoubleStep(DD dd, const TGeneralRow& row, const TGeneralKernel& kernel,
                           const double* const (*src)[25], int32_t x) {
  const hn::Rebind<uint32_t, DD> du;
  const size_t n = hn::Lanes(dd);
  const auto keep = hn::Set(du, ~row.EnabledBits & 0x00FFFFFFu);
  auto o0 = hn::And(hn::LoadU(du, row.Centre + x), keep);
  auto o1 = hn::And(hn::LoadU(du, row.Centre + x + n), keep);
  auto o2 = hn::And(hn::LoadU(du, row.Centre + x + 2 * n), keep);
  auto o3 = hn::And(hn::LoadU(du, row.Centre + x + 3 * n), keep);
  for (int c = 0; c < 3; ++c) {
    if (!(row.EnabledBits & (0xFFu << (8 * c)))) continue;
    auto a0 = hn::Zero(dd), a1 = a0, a2 = a0, a3 = a0;
    for (int t = 0; t < kernel.TapCount; ++t) {
      const auto w = hn::Set(dd, kernel.Taps[static_cast<size_t>(t)].K);
      const double* s = src[c][t] + x;
      a0 = hn::MulAdd(w, hn::LoadU(dd, s), a0);
      a1 = hn::MulAdd(w, hn::LoadU(dd, s + n), a1);
      a2 = hn::MulAdd(w, hn::LoadU(dd, s + 2 * n), a2);
      a3 = hn::MulAdd(w, hn::LoadU(dd, s + 3 * n), a3);
    }
    const int shift = 8 * c;
    o0 = hn::Or(o0, hn::ShiftLeftSame(hn::BitCast(du, FinishDoubles(dd, row.Finish, a0)), shift));
    o1 = hn::Or(o1, hn::ShiftLeftSame(hn::BitCast(du, FinishDoubles(dd, row.Finish, a1)), shift));
    o2 = hn::Or(o2, hn::ShiftLeftSame(hn::BitCast(du, FinishDoubles(dd, row.Finish, a2)), shift));
    o3 = hn::Or(o3, hn::ShiftLeftSame(hn::BitCast(du, FinishDoubles(dd, row.Finish, a3)), shift));
  }
  hn::StoreU(o0, du, row.Out + x);
  hn::StoreU(o1, du, row.Out + x + n);
  hn::StoreU(o2, du, row.Out + x + 2 * n);
  hn::StoreU(o3, du, row.Out + x + 3 * n);
}

// Whole steps of four vectors from X0, then the last one ending at X1 over pixels already done
// (the planes are the source: the same bytes), a row narrower than a step pixel by pixel.
inline void DoubleRow(const TGeneralRow& row, const TGeneralKernel& kernel) {
  const hn::ScalableTag<double> dd;
  const int32_t step = 4 * static_cast<int32_t>(hn::Lanes(dd));
  if (row.X1 - row.X0 < step) {
    ConvolveGeneralRow_C(row, kernel, row.X0);
    return;
  }
  const double* src[3][25] = {};
  for (int c = 0; c < 3; ++c)
    for (int t = 0; t < kernel.TapCount; ++t) {
      const TGeneralKernel::TTap& tap = kernel.Taps[static_cast<size_t>(t)];
      if (row.Planes[tap.Row][c] != nullptr) src[c][t] = row.Planes[tap.Row][c] + tap.Dx;
    }
  int32_t x = row.X0;
  for (; x + step <= row.X1; x += step) DoubleStep(dd, row, kernel, src, x);
  if (x < row.X1) DoubleStep(dd, row, kernel, src, row.X1 - step);
}

#endif  // ORVISTA_CONVOLUTION_DOUBLE_BODY

// Filters the frame in place in the double form and returns true (see ConvolveDoubleFrame), or
// returns false having touched nothing at the targets without the body. A ring of 2r + 1 source
// rows, three channel planes of doubles each.
inline bool DoubleFrame(uint32_t* frame, int32_t w, int32_t h, const TGeneralKernel& kernel,
                        const TGeneralFinish& finish, uint32_t enabledBits,
                        std::vector<double>& Planes) {
#if !ORVISTA_CONVOLUTION_DOUBLE_BODY
  (void)frame;
  (void)w;
  (void)h;
  (void)kernel;
  (void)finish;
  (void)enabledBits;
  (void)Planes;
  return false;
#else
  if (w <= 0 || h <= 0) return true;
  const int radius = kernel.Radius;
  const size_t rowLength = static_cast<size_t>(w);
  const int span = 2 * radius + 1;
  Planes.resize(rowLength * 3 * static_cast<size_t>(span));
  auto plane = [&](int32_t y, int c) {
    return Planes.data() + (static_cast<size_t>(y % span) * 3 + static_cast<size_t>(c)) * rowLength;
  };
  const hn::ScalableTag<double> dd;
  const hn::Rebind<uint32_t, decltype(dd)> du;
  const hn::Rebind<int32_t, decltype(dd)> di;
  const int32_t n = static_cast<int32_t>(hn::Lanes(dd));
  auto convert = [&](int32_t y) {
    const uint32_t* src = frame + static_cast<size_t>(y) * rowLength;
    for (int c = 0; c < 3; ++c) {
      if (!(enabledBits & (0xFFu << (8 * c)))) continue;
      double* out = plane(y, c);
      int32_t x = 0;
      const auto bytes = hn::Set(du, 0xFFu);
      for (; x + n <= w; x += n) {
        const auto v = hn::And(hn::ShiftRightSame(hn::LoadU(du, src + x), 8 * c), bytes);
        hn::StoreU(hn::PromoteTo(dd, hn::BitCast(di, v)), dd, out + x);
      }
      ChannelToDoubles_C(src + x, w - x, 8 * c, out + x);
    }
  };
  for (int32_t y = 0; y < span - 1; ++y) convert(y);

  TGeneralRow row;
  row.X0 = radius;
  row.X1 = w - radius;
  row.EnabledBits = enabledBits;
  row.Finish = finish;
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
    DoubleRow(row, kernel);
    for (int i = 0; i < radius; ++i) {
      out[i] = 0;
      out[w - 1 - i] = 0;
    }
  }
  ClearBorderRows(frame, h, rowLength, radius);
  return true;
#endif
}

#undef ORVISTA_CONVOLUTION_DOUBLE_BODY

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_IMAGE_CONVOLUTION_DOUBLE_INL_H_
