// The vector body of the integer convolution (kernels of small whole weights, see
// convolution_fast.h), compiled once per Highway target by convolution_integer.cpp
// (foreach_target.h includes this file again for each target, hence the toggle guard instead of
// #pragma once). Gives the bytes of Convolve_C.
#if defined(ORVISTA_IMAGE_CONVOLUTION_INTEGER_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_IMAGE_CONVOLUTION_INTEGER_INL_H_
#undef ORVISTA_IMAGE_CONVOLUTION_INTEGER_INL_H_
#else
#define ORVISTA_IMAGE_CONVOLUTION_INTEGER_INL_H_
#endif

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/convolution_fast.h"
#include "image/kernel_tuning.h"

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The taps of one output row grouped by equal weights (in the order of their first taps): a
// group's pixels are added first, then multiplied once by its weight.
struct TIntegerGroups {
  int Count = 0;
  int16_t K[25] = {};
  int End[25] = {};  // group g's taps are Src[End[g - 1] .. End[g] - 1]
  const uint32_t* Src[25] = {};
};

inline TIntegerGroups MakeIntegerGroups(const TConvolutionRow& row, const TIntegerKernel& kernel) {
  TIntegerGroups g;
  bool taken[25] = {};
  int n = 0;
  for (int t = 0; t < kernel.TapCount; ++t) {
    if (taken[t]) continue;
    const int16_t k = kernel.Taps[static_cast<size_t>(t)].K;
    for (int u = t; u < kernel.TapCount; ++u) {
      const TIntegerKernel::TTap& tap = kernel.Taps[static_cast<size_t>(u)];
      if (taken[u] || tap.K != k) continue;
      taken[u] = true;
      g.Src[n++] = row.Rows[tap.Row] + tap.Dx;
    }
    g.K[g.Count] = k;
    g.End[g.Count++] = n;
  }
  return g;
}

// The sums of the N pixels at x, in 16-bit lanes (two per pixel). Even holds blue and red,
// Odd green and byte 3. Every 16-bit sum here is exact modulo 2^16 and the true sums lie within
// +-32640, so the lanes hold them exactly whatever the order of the additions: Odd adds each
// pixel's upper bytes (lane >> 8), and Even is the sum of the whole lanes less 256 times Odd,
// which saves separating the low bytes tap by tap.
template <class D16>
HWY_INLINE void IntegerSums(D16 d16, const TIntegerGroups& g, int32_t x, hn::Vec<D16>& Even,
                            hn::Vec<D16>& Odd) {
  const hn::Repartition<uint32_t, D16> d32;
  auto even = hn::Zero(d16);
  auto odd = hn::Zero(d16);
  int t = 0;
  // Kept as a loop: unrolled, the tap pointers no longer fit the registers.
#pragma GCC unroll 1
  for (int i = 0; i < g.Count; ++i) {
    auto v = hn::BitCast(d16, hn::LoadU(d32, g.Src[t++] + x));
    auto ge = v;
    auto go = hn::ShiftRight<8>(v);
#pragma GCC unroll 1
    for (; t < g.End[i]; ++t) {
      v = hn::BitCast(d16, hn::LoadU(d32, g.Src[t] + x));
      ge = hn::Add(ge, v);
      go = hn::Add(go, hn::ShiftRight<8>(v));
    }
    const int16_t k = g.K[i];
    if (k == 1) {
      even = hn::Add(even, ge);
      odd = hn::Add(odd, go);
    } else if (k == -1) {
      even = hn::Sub(even, ge);
      odd = hn::Sub(odd, go);
    } else {
      const auto w = hn::Set(d16, static_cast<uint16_t>(k));
      even = hn::Add(even, hn::Mul(ge, w));
      odd = hn::Add(odd, hn::Mul(go, w));
    }
  }
  Even = hn::Sub(even, hn::ShiftLeft<8>(odd));
  Odd = odd;
}

// The map's 16-bit forms (kAffine, kMulHigh) on signed sums, clamped to 0 .. 255.
template <class DI>
HWY_INLINE hn::Vec<DI> MapSixteen(DI di, const TConvolutionMap& map, hn::Vec<DI> s) {
  hn::Vec<DI> v;
  if (map.Kind == TConvolutionMap::kAffine) {
    v = hn::SaturatedAdd(s, hn::Set(di, map.Offset));
  } else if (map.Ties) {
    const auto t = hn::SaturatedAdd(s, hn::Set(di, map.Addend));
    const auto q = hn::ShiftRightSame(hn::MulHigh(t, hn::Set(di, map.Multiplier)), map.Shift);
    const auto tie = hn::Eq(hn::Mul(q, hn::Set(di, map.TieDivisor)), t);
    v = hn::Sub(q, hn::IfThenElseZero(tie, hn::And(q, hn::Set(di, 1))));
  } else if (map.EvenShift) {
    const auto parity = hn::And(hn::ShiftRightSame(s, map.Shift), hn::Set(di, 1));
    v = hn::ShiftRightSame(hn::SaturatedAdd(hn::SaturatedAdd(s, hn::Set(di, map.Addend)), parity),
                           map.Shift);
  } else {
    v = hn::ShiftRightSame(
        hn::SaturatedAdd(hn::MulHigh(s, hn::Set(di, map.Multiplier)), hn::Set(di, map.Addend)),
        map.Shift);
  }
  return hn::Min(hn::Max(v, hn::Zero(di)), hn::Set(di, 255));
}

// The float forms (kScaled) on 32-bit sums, to the nearest integer clamped to 0 .. 255.
// Without fused multiply-adds (Highway's SSSE3 and SSE4 targets) the kFused form is never asked
// for: the caller takes the division where the map says it is exact too, or the table.
template <class DI>
HWY_INLINE hn::Vec<DI> MapScaled(DI di, const TConvolutionMap& map, TConvolutionMap::TScale scale,
                                 hn::Vec<DI> s) {
  const hn::Rebind<float, DI> df;
  const auto f = hn::Mul(hn::ConvertTo(df, s), hn::Set(df, map.UnitFactor));
  hn::Vec<decltype(df)> q;
  if (scale == TConvolutionMap::kMultiply) {
    q = hn::Mul(f, hn::Set(df, map.Factor));
  } else if (scale == TConvolutionMap::kFused) {
    const auto r = hn::Set(df, map.Factor);
    q = hn::Mul(f, r);
    q = hn::MulAdd(hn::NegMulAdd(q, hn::Set(df, map.Divisor), f), r, q);
  } else {
    q = hn::Div(f, hn::Set(df, map.Divisor));
  }
  // The map admits this form only where every value lies within +-2^30 (no NaN): the
  // conversion is the exact nearest integer (ties to even) on every target.
  const auto n = hn::NearestInt(hn::Add(q, hn::Set(df, map.Bias)));
  return hn::Min(hn::Max(n, hn::Zero(di)), hn::Set(di, 255));
}

// How a row's sums become bytes at this target.
enum class TIntegerForm { kSixteen, kScaled, kTable };

// Whole vectors of the row from row.X0; returns the first pixel not done.
template <class D32>
HWY_INLINE int32_t IntegerVectors(D32 d32, const TConvolutionRow& row, const TIntegerGroups& g,
                                  const TConvolutionMap& map, TIntegerForm form,
                                  TConvolutionMap::TScale scale, int32_t x0) {
  const hn::Repartition<uint16_t, D32> d16;
  const hn::Repartition<int16_t, D32> di16;
  const hn::RebindToSigned<D32> di32;
  const int32_t n = static_cast<int32_t>(hn::Lanes(d32));
  const auto enabled = hn::Set(d32, row.EnabledBits);
  const auto keep = hn::Set(d32, ~row.EnabledBits & 0x00FFFFFFu);
  int32_t x = x0;
  for (; x + n <= row.X1; x += n) {
    hn::Vec<decltype(d16)> even, odd;
    IntegerSums(d16, g, x, even, odd);
    hn::Vec<D32> pixels;
    if (form == TIntegerForm::kSixteen) {
      const auto e = MapSixteen(di16, map, hn::BitCast(di16, even));
      const auto o = MapSixteen(di16, map, hn::BitCast(di16, odd));
      pixels = hn::BitCast(d32, hn::Or(e, hn::ShiftLeft<8>(o)));
    } else if (form == TIntegerForm::kScaled) {
      // Sign-extended halves of the 32-bit lanes: blue and red from Even, green from Odd.
      const auto e32 = hn::BitCast(di32, even);
      const auto o32 = hn::BitCast(di32, odd);
      const auto blue = MapScaled(di32, map, scale, hn::ShiftRight<16>(hn::ShiftLeft<16>(e32)));
      const auto red = MapScaled(di32, map, scale, hn::ShiftRight<16>(e32));
      const auto green = MapScaled(di32, map, scale, hn::ShiftRight<16>(hn::ShiftLeft<16>(o32)));
      pixels =
          hn::BitCast(d32, hn::Or(hn::Or(blue, hn::ShiftLeft<8>(green)), hn::ShiftLeft<16>(red)));
    } else {
      HWY_ALIGN int16_t e[hn::MaxLanes(di16)];
      HWY_ALIGN int16_t o[hn::MaxLanes(di16)];
      HWY_ALIGN uint32_t p[hn::MaxLanes(d32)];
      hn::Store(hn::BitCast(di16, even), di16, e);
      hn::Store(hn::BitCast(di16, odd), di16, o);
      auto entry = [&](int16_t sum) {
        return static_cast<uint32_t>(map.Table[static_cast<size_t>(sum - map.MinSum)]);
      };
      for (int32_t i = 0; i < n; ++i)
        p[i] = entry(e[2 * i]) | (entry(o[2 * i]) << 8) | (entry(e[2 * i + 1]) << 16);
      pixels = hn::Load(d32, p);
    }
    const auto centre = hn::LoadU(d32, row.Centre + x);
    hn::StoreU(hn::Or(hn::And(pixels, enabled), hn::And(centre, keep)), d32, row.Out + x);
  }
  return x;
}

// The form this target gives the map: the 16-bit forms, the float form (kFused only with fused
// multiply-adds; without them the division where it is exact too), else the table.
inline TIntegerForm IntegerForm(const TConvolutionMap& map, TConvolutionMap::TScale& Scale) {
  Scale = map.Scale;
  if (map.Kind == TConvolutionMap::kAffine || map.Kind == TConvolutionMap::kMulHigh)
    return TIntegerForm::kSixteen;
  if (map.Kind != TConvolutionMap::kScaled) return TIntegerForm::kTable;
  if (Scale == TConvolutionMap::kFused && !HWY_NATIVE_FMA) {
    if (!map.Divide) return TIntegerForm::kTable;
    Scale = TConvolutionMap::kDivide;
  }
  return TIntegerForm::kScaled;
}

// One row: whole vectors from X0, then one vector ending at X1 over pixels already done
// (recomputing a pixel writes the same bytes: no row read is the row written); a row narrower
// than a vector is left to the caller. Returns the first pixel not done.
inline int32_t IntegerRow(const TConvolutionRow& row, const TIntegerKernel& kernel,
                          const TConvolutionMap& map) {
#if HWY_TARGET == HWY_SCALAR
  (void)kernel;
  (void)map;
  return row.X0;
#else
  const hn::ScalableTag<uint32_t> d32;
  const int32_t n = static_cast<int32_t>(hn::Lanes(d32));
  if (row.X1 - row.X0 < n) return row.X0;
  const TIntegerGroups g = MakeIntegerGroups(row, kernel);
  TConvolutionMap::TScale scale;
  const TIntegerForm form = IntegerForm(map, scale);
  const int32_t done = IntegerVectors(d32, row, g, map, form, scale, row.X0);
  if (done < row.X1) IntegerVectors(d32, row, g, map, form, scale, row.X1 - n);
  return row.X1;
#endif
}

// Filters the frame in place (see ConvolveInPlace) and returns true, or returns false having
// touched nothing (Highway's one-lane scalar target: the caller runs the reference). Ring holds
// radius + 1 rows of width pixels.
inline bool IntegerFrame(uint32_t* frame, int32_t w, int32_t h, const TIntegerKernel& kernel,
                         const TConvolutionMap& map, uint32_t enabledBits, uint32_t* ring) {
#if HWY_TARGET == HWY_SCALAR
  (void)frame;
  (void)w;
  (void)h;
  (void)kernel;
  (void)map;
  (void)enabledBits;
  (void)ring;
  return false;
#else
  const int radius = kernel.Radius;
  const size_t rowLength = static_cast<size_t>(w);
  const int ringRows = radius + 1;
  auto ringRow = [&](int32_t y) { return ring + static_cast<size_t>(y % ringRows) * rowLength; };
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* out = frame + static_cast<size_t>(y) * rowLength;
    // Keep row y as it was: rows y + 1 .. y + r are still untouched in the frame, rows
    // y - r .. y live in the ring.
    std::memcpy(ringRow(y), out, rowLength * sizeof(uint32_t));
    // A row the coming output rows read, fetched while this one is computed: a frame larger
    // than the caches otherwise stalls on each row as it is first read.
    if (y + radius + kConvolutionPrefetchRows < h) {
      const uint32_t* next =
          frame + static_cast<size_t>(y + radius + kConvolutionPrefetchRows) * rowLength;
      for (size_t i = 0; i < rowLength; i += 16) hwy::Prefetch(next + i);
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
    ConvolveRowTail(row, kernel, map, IntegerRow(row, kernel, map));
    for (int i = 0; i < radius; ++i) {
      out[i] = 0;
      out[w - 1 - i] = 0;
    }
  }
  return true;
#endif
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_IMAGE_CONVOLUTION_INTEGER_INL_H_
