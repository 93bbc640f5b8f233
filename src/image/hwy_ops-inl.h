// Operations the kernels' Highway bodies share where Highway 1.0.3 itself is wrong on a target.
// Included inside a kernel's -inl.h, once per target (hence the toggle guard).
#if defined(ORVISTA_IMAGE_HWY_OPS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_IMAGE_HWY_OPS_INL_H_
#undef ORVISTA_IMAGE_HWY_OPS_INL_H_
#else
#define ORVISTA_IMAGE_HWY_OPS_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// (a + b + 1) >> 1 of unsigned lanes without overflow. Highway 1.0.3's AverageRound computes
// the sum in the lane's own width on SVE and SVE_256 (no rounding halving add before SVE2), so
// 200 and 100 give 22 there; this form is exact everywhere: (a | b) - ((a ^ b) >> 1).
template <class V>
HWY_INLINE V RoundedMean(V a, V b) {
#if HWY_TARGET == HWY_SVE || HWY_TARGET == HWY_SVE_256
  return hn::Sub(hn::Or(a, b), hn::ShiftRight<1>(hn::Xor(a, b)));
#else
  return hn::AverageRound(a, b);
#endif
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_IMAGE_HWY_OPS_INL_H_ toggle
