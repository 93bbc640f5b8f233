// The bounded general convolution's dispatcher: the vector body (convolution_bounded-inl.h) for
// every Highway target, the one this processor and the CPU mask admit chosen once per call.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/convolution_bounded.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "image/convolution_bounded-inl.h"

#if HWY_ONCE

namespace orvista {

HWY_EXPORT(BoundedFrame);
HWY_EXPORT(SourceRowVectors);

bool ConvolveBoundedFrame(uint32_t* frame, int32_t w, int32_t h, const TBoundedKernel& kernel,
                          uint32_t enabledBits, std::vector<float>& Values, int64_t* Recomputed) {
  return HWY_DYNAMIC_DISPATCH(BoundedFrame)(frame, w, h, kernel, enabledBits, Values, Recomputed);
}

bool BoundedSourceRow(const uint32_t* Pixels, int32_t Count, int radius, uint32_t enabledBits,
                      int pairs, float* const (*Planes)[3]) {
  return HWY_DYNAMIC_DISPATCH(SourceRowVectors)(Pixels, Count, radius, enabledBits, pairs, Planes);
}

}  // namespace orvista

#endif  // HWY_ONCE
