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

// The sums of K vectors of N pixels from x, in 16-bit lanes (two per pixel): E holds blue and
// red, O green and byte 3. Every 16-bit sum here is exact modulo 2^16 and the true sums lie
// within +-32640, so the lanes hold them exactly whatever the order of the additions: O adds
// each pixel's upper bytes (lane >> 8), and E is the sum of the whole lanes less 256 times O,
// which saves separating the low bytes tap by tap. The K vectors of a tap share its pointer and
// loop steps. (Named variables, not arrays: scalable vectors cannot form arrays.)
template <int K, class D16>
HWY_INLINE void IntegerSums(D16 d16, const TIntegerGroups& g, int32_t x, hn::Vec<D16>& E0,
                            hn::Vec<D16>& O0, hn::Vec<D16>& E1, hn::Vec<D16>& O1, hn::Vec<D16>& E2,
                            hn::Vec<D16>& O2, hn::Vec<D16>& E3, hn::Vec<D16>& O3) {
  const hn::Repartition<uint32_t, D16> d32;
  const size_t n = hn::Lanes(d32);
  auto e0 = hn::Zero(d16), o0 = e0, e1 = e0, o1 = e0, e2 = e0, o2 = e0, e3 = e0, o3 = e0;
  auto load = [&](const uint32_t* src, int v) {
    auto r = hn::BitCast(d16, hn::LoadU(d32, src + static_cast<size_t>(v) * n));
#if (HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL) && HWY_ARCH_X86
    // The one target-specific line (bench_convolution's Convolve_vs_before, new / old): at
    // AVX-512, where the shift takes a memory operand, GCC 12 reads each tap's vector twice,
    // once for each use; the empty statement keeps it in a register. Gauss5x5 took 1.11-1.23
    // times the old routine without it and 0.95-1.02 with it. At AVX2 it made the step spill
    // (1.14 -> 1.48), so it stays at AVX-512.
    asm("" : "+v"(r.raw));
#endif
    return r;
  };
  int t = 0;
  // Kept as a loop: unrolled, the tap pointers no longer fit the registers.
#pragma GCC unroll 1
  for (int i = 0; i < g.Count; ++i) {
    const uint32_t* src = g.Src[t++] + x;
    auto ge0 = load(src, 0), go0 = hn::ShiftRight<8>(ge0);
    auto ge1 = K > 1 ? load(src, 1) : ge0, go1 = hn::ShiftRight<8>(ge1);
    auto ge2 = K > 2 ? load(src, 2) : ge0, go2 = hn::ShiftRight<8>(ge2);
    auto ge3 = K > 3 ? load(src, 3) : ge0, go3 = hn::ShiftRight<8>(ge3);
#pragma GCC unroll 1
    for (; t < g.End[i]; ++t) {
      src = g.Src[t] + x;
      const auto v0 = load(src, 0);
      ge0 = hn::Add(ge0, v0);
      go0 = hn::Add(go0, hn::ShiftRight<8>(v0));
      if (K > 1) {
        const auto v1 = load(src, 1);
        ge1 = hn::Add(ge1, v1);
        go1 = hn::Add(go1, hn::ShiftRight<8>(v1));
      }
      if (K > 2) {
        const auto v2 = load(src, 2);
        ge2 = hn::Add(ge2, v2);
        go2 = hn::Add(go2, hn::ShiftRight<8>(v2));
      }
      if (K > 3) {
        const auto v3 = load(src, 3);
        ge3 = hn::Add(ge3, v3);
        go3 = hn::Add(go3, hn::ShiftRight<8>(v3));
      }
    }
    const int16_t k = g.K[i];
    if (k == 1) {
      e0 = hn::Add(e0, ge0), o0 = hn::Add(o0, go0);
      e1 = hn::Add(e1, ge1), o1 = hn::Add(o1, go1);
      e2 = hn::Add(e2, ge2), o2 = hn::Add(o2, go2);
      e3 = hn::Add(e3, ge3), o3 = hn::Add(o3, go3);
    } else if (k == -1) {
      e0 = hn::Sub(e0, ge0), o0 = hn::Sub(o0, go0);
      e1 = hn::Sub(e1, ge1), o1 = hn::Sub(o1, go1);
      e2 = hn::Sub(e2, ge2), o2 = hn::Sub(o2, go2);
      e3 = hn::Sub(e3, ge3), o3 = hn::Sub(o3, go3);
    } else {
      const auto w = hn::Set(d16, static_cast<uint16_t>(k));
      e0 = hn::Add(e0, hn::Mul(ge0, w)), o0 = hn::Add(o0, hn::Mul(go0, w));
      e1 = hn::Add(e1, hn::Mul(ge1, w)), o1 = hn::Add(o1, hn::Mul(go1, w));
      e2 = hn::Add(e2, hn::Mul(ge2, w)), o2 = hn::Add(o2, hn::Mul(go2, w));
      e3 = hn::Add(e3, hn::Mul(ge3, w)), o3 = hn::Add(o3, hn::Mul(go3, w));
    }
  }
  E0 = hn::Sub(e0, hn::ShiftLeft<8>(o0)), O0 = o0;
  E1 = hn::Sub(e1, hn::ShiftLeft<8>(o1)), O1 = o1;
  E2 = hn::Sub(e2, hn::ShiftLeft<8>(o2)), O2 = o2;
  E3 = hn::Sub(e3, hn::ShiftLeft<8>(o3)), O3 = o3;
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
// for: the caller takes the division, which the map admits kFused only beside.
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

// Vectors per step of the tap loop: four where the target has 32 vector registers (AVX-512,
// aarch64), two where it has 16. Measured (Convolve_vs_before, Gauss5x5 at 1080p, before the
// AVX-512 line of IntegerSums): at AVX2 four spilled, 1.30 times the old routine against 1.17
// with two; at AVX-512 two gave 1.20 against 1.10 with four.
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL || HWY_ARCH_ARM_A64
constexpr int kIntegerSteps = 4;
#else
constexpr int kIntegerSteps = 2;
#endif

// How a row's sums become bytes at this target.
enum class TIntegerForm { kSixteen, kScaled, kTable };

// The output pixels of one vector of sums (the centre's bytes where a channel is not enabled).
template <class D32>
HWY_INLINE void IntegerStore(D32 d32, const TConvolutionRow& row, const TConvolutionMap& map,
                             TIntegerForm form, TConvolutionMap::TScale scale,
                             hn::Vec<hn::Repartition<uint16_t, D32>> even,
                             hn::Vec<hn::Repartition<uint16_t, D32>> odd, int32_t x) {
  const hn::Repartition<int16_t, D32> di16;
  const hn::RebindToSigned<D32> di32;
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
    const size_t n = hn::Lanes(d32);
    HWY_ALIGN int16_t e[hn::MaxLanes(di16)];
    HWY_ALIGN int16_t o[hn::MaxLanes(di16)];
    HWY_ALIGN uint32_t p[hn::MaxLanes(d32)];
    hn::Store(hn::BitCast(di16, even), di16, e);
    hn::Store(hn::BitCast(di16, odd), di16, o);
    auto entry = [&](int16_t sum) {
      return static_cast<uint32_t>(map.Table[static_cast<size_t>(sum - map.MinSum)]);
    };
    for (size_t i = 0; i < n; ++i)
      p[i] = entry(e[2 * i]) | (entry(o[2 * i]) << 8) | (entry(e[2 * i + 1]) << 16);
    pixels = hn::Load(d32, p);
  }
  const auto enabled = hn::Set(d32, row.EnabledBits);
  if (row.EnabledBits == 0x00FFFFFFu) {  // every channel filtered: no centre bytes to keep
    hn::StoreU(hn::And(pixels, enabled), d32, row.Out + x);
    return;
  }
  const auto keep = hn::Set(d32, ~row.EnabledBits & 0x00FFFFFFu);
  const auto centre = hn::LoadU(d32, row.Centre + x);
  hn::StoreU(hn::Or(hn::And(pixels, enabled), hn::And(centre, keep)), d32, row.Out + x);
}

// K vectors of the row from x.
template <int K, class D32>
HWY_INLINE void IntegerStep(D32 d32, const TConvolutionRow& row, const TIntegerGroups& g,
                            const TConvolutionMap& map, TIntegerForm form,
                            TConvolutionMap::TScale scale, int32_t x) {
  const hn::Repartition<uint16_t, D32> d16;
  const int32_t n = static_cast<int32_t>(hn::Lanes(d32));
  hn::Vec<decltype(d16)> e0, o0, e1, o1, e2, o2, e3, o3;
  IntegerSums<K>(d16, g, x, e0, o0, e1, o1, e2, o2, e3, o3);
  IntegerStore(d32, row, map, form, scale, e0, o0, x);
  if (K > 1) IntegerStore(d32, row, map, form, scale, e1, o1, x + n);
  if (K > 2) IntegerStore(d32, row, map, form, scale, e2, o2, x + 2 * n);
  if (K > 3) IntegerStore(d32, row, map, form, scale, e3, o3, x + 3 * n);
}

// The form this target gives the map: the 16-bit forms, the float form (kFused only with fused
// multiply-adds; without them the division, exact wherever kFused is), else the table.
inline TIntegerForm IntegerForm(const TConvolutionMap& map, TConvolutionMap::TScale& Scale) {
  Scale = map.Scale;
  if (map.Kind == TConvolutionMap::kAffine || map.Kind == TConvolutionMap::kMulHigh)
    return TIntegerForm::kSixteen;
  if (map.Kind != TConvolutionMap::kScaled) return TIntegerForm::kTable;
  if (Scale == TConvolutionMap::kFused && !HWY_NATIVE_FMA) Scale = TConvolutionMap::kDivide;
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
  int32_t x = row.X0;
  for (; x + kIntegerSteps * n <= row.X1; x += kIntegerSteps * n)
    IntegerStep<kIntegerSteps>(d32, row, g, map, form, scale, x);
  for (; x + n <= row.X1; x += n) IntegerStep<1>(d32, row, g, map, form, scale, x);
  if (x < row.X1) IntegerStep<1>(d32, row, g, map, form, scale, row.X1 - n);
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
