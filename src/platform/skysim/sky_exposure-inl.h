// The vector body of the simulated exposure, compiled once per Highway target by sky_exposure.cpp
// (foreach_target.h includes this file again for each target, hence the toggle guard instead of
// #pragma once). Gives the same bytes as ExposeSpan_C: every value takes the reference's
// operations in the reference's order (multiply, add, square root, clamp, truncate; the library
// is built with -ffp-contract=off, so nothing is fused), one value per 32-bit lane.
#if defined(ORVISTA_SKYSIM_SKY_EXPOSURE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_SKYSIM_SKY_EXPOSURE_INL_H_
#undef ORVISTA_SKYSIM_SKY_EXPOSURE_INL_H_
#else
#define ORVISTA_SKYSIM_SKY_EXPOSURE_INL_H_
#endif

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "platform/skysim/sky_exposure.h"

HWY_BEFORE_NAMESPACE();
namespace orvista::skysim::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// N channel values (N = lanes of df) from their stored radiance, their pixels' transmission (one
// per value, already times LightPerStored) and their deviates; the bytes go to out.
template <class DF, class VF>
HWY_INLINE void ExposeValues(DF df, const uint16_t* HWY_RESTRICT src, VF f,
                             const int8_t* HWY_RESTRICT noise, VF dark, VF rv, VF ns, VF g, VF off,
                             uint8_t* HWY_RESTRICT out) {
  const hn::RebindToSigned<DF> di;
  const hn::RebindToUnsigned<DF> du;
  const hn::Rebind<uint16_t, DF> d16;
  const hn::Rebind<int8_t, DF> d8;
  const hn::Rebind<uint8_t, DF> du8;
  const VF s = hn::ConvertTo(df, hn::BitCast(di, hn::PromoteTo(du, hn::LoadU(d16, src))));
  const VF z = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d8, noise)));
  const VF mean = hn::Add(hn::Mul(s, f), dark);
  const VF dev = hn::Mul(z, ns);
  const VF e = hn::Add(mean, hn::Mul(hn::Sqrt(hn::Add(mean, rv)), dev));
  const VF v = hn::Min(hn::Max(hn::Add(hn::Mul(e, g), off), hn::Zero(df)), hn::Set(df, 255.0f));
  hn::StoreU(hn::DemoteTo(du8, hn::ConvertTo(di, v)), du8, out);
}

// The whole steps of N pixels (3N values, three vectors); returns the pixels done, the caller
// leaves the rest to ExposeSpan_C. Each step loads the N pixels' transmissions once and spreads
// them over the three vectors of values by lane lookups (value i of the step belongs to pixel
// i / 3).
HWY_NOINLINE size_t ExposeVectors(const uint16_t* HWY_RESTRICT src, const float* HWY_RESTRICT flat,
                                  const int8_t* HWY_RESTRICT noise, size_t n,
                                  const TExposeParams& p, uint8_t* HWY_RESTRICT out) {
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> di;
  using VF = hn::Vec<decltype(df)>;
  const size_t N = hn::Lanes(df);
  // floor(i / 3) = (i * 21846) >> 16 for every i below 3N (N <= 64).
  const auto third = [&](size_t first) {
    const auto i = hn::Iota(di, static_cast<int32_t>(first));
    return hn::IndicesFromVec(df, hn::ShiftRight<16>(hn::Mul(i, hn::Set(di, 21846))));
  };
  const auto idx0 = third(0), idx1 = third(N), idx2 = third(2 * N);
  const VF light = hn::Set(df, p.LightPerStored), dark = hn::Set(df, p.DarkElectrons);
  const VF rv = hn::Set(df, p.ReadVariance), ns = hn::Set(df, p.NoiseScale);
  const VF g = hn::Set(df, p.AduPerElectron), off = hn::Set(df, p.Offset);
  size_t x = 0;
  for (; x + N <= n; x += N) {
    const VF f = hn::Mul(hn::LoadU(df, flat + x), light);
    const size_t c = 3 * x;
    ExposeValues(df, src + c, hn::TableLookupLanes(f, idx0), noise + c, dark, rv, ns, g, off,
                 out + c);
    ExposeValues(df, src + c + N, hn::TableLookupLanes(f, idx1), noise + c + N, dark, rv, ns, g,
                 off, out + c + N);
    ExposeValues(df, src + c + 2 * N, hn::TableLookupLanes(f, idx2), noise + c + 2 * N, dark, rv,
                 ns, g, off, out + c + 2 * N);
  }
  return x;
}

}  // namespace orvista::skysim::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // include guard
