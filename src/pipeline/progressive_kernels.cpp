// Progressive stacking's dispatcher: the vector body (progressive_kernels-inl.h) for every Highway
// target, the one this processor and the CPU mask admit chosen once per call.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pipeline/progressive_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pipeline/progressive_kernels-inl.h"

#if HWY_ONCE

#include "pipeline/stack_kernels.h"

namespace orvista {

HWY_EXPORT(AccumulateVectors);

void AccumulatePixels(uint32_t* display, const uint32_t* frame, size_t count, int32_t n) {
  const size_t done = HWY_DYNAMIC_DISPATCH(AccumulateVectors)(display, frame, count, n);
  AccumulatePixels_C(display + done, frame + done, count - done, n);
}

}  // namespace orvista

#endif  // HWY_ONCE
