// The exact scaling of channel values by a 32-bit float factor shared by the Highway bodies of the
// stacking combination and the flat correction (included by their -inl.h files once per target,
// hence the toggle guard instead of #pragma once). Gives ScaleChannelRounded (channel_scale.h) lane
// by lane, on every target alike.
//
// What it guarantees (proof in docs/exact_scaling.md): for a channel value or sum s below 2^24 and
// a factor f >= 0 (finite), min(s * f, 255) is formed exactly in double precision and rounded to
// an integer, ties to even, by one addition of 1.5 * 2^52; the low 32 bits of that double are the
// byte. No step depends on whether a target fuses a multiply and an add.
#if defined(ORVISTA_PIPELINE_EXACT_SCALE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_PIPELINE_EXACT_SCALE_INL_H_
#undef ORVISTA_PIPELINE_EXACT_SCALE_INL_H_
#else
#define ORVISTA_PIPELINE_EXACT_SCALE_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR

// 1.5 * 2^52: doubles in [2^52, 2^53) are exactly the integers there, so adding it to x in
// [0, 2^51) rounds x once to an integer (ties to even, the default mode) and leaves that integer
// in the low bits of the mantissa.
inline constexpr double kRoundingBias = 6755399441055744.0;

// The doubles min(x * f, 255) + kRoundingBias of the 32-bit lanes x (each below 2^24), as the
// integers they round to in 32-bit lanes. f holds the factors of the same lanes as doubles, in
// the lower (fLo) and upper (fHi) half of the lanes.
template <class D32, class VD>
HWY_INLINE hn::Vec<D32> ScaleExact(D32 d32, hn::Vec<D32> x, VD fLo, VD fHi) {
  const hn::RebindToSigned<D32> di;
  const hn::Repartition<double, D32> dd;
  const hn::Half<decltype(di)> dih;
  const auto top = hn::Set(dd, 255.0);
  const auto bias = hn::Set(dd, kRoundingBias);
  const auto xi = hn::BitCast(di, x);
  const auto lo =
      hn::Add(hn::Min(hn::Mul(hn::PromoteTo(dd, hn::LowerHalf(dih, xi)), fLo), top), bias);
  const auto hi =
      hn::Add(hn::Min(hn::Mul(hn::PromoteTo(dd, hn::UpperHalf(dih, xi)), fHi), top), bias);
  // The low 32 bits of each double (its even 32-bit lane) hold the rounded value.
  return hn::ConcatEven(d32, hn::BitCast(d32, hi), hn::BitCast(d32, lo));
}

#endif  // HWY_TARGET != HWY_SCALAR

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_PIPELINE_EXACT_SCALE_INL_H_
