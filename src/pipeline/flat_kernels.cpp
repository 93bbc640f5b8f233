// The flat correction's pixel dispatcher: the vector body (flat_kernels-inl.h) for every Highway
// target, the one this processor and the CPU mask admit chosen once per call.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pipeline/flat_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pipeline/flat_kernels-inl.h"

#if HWY_ONCE

#include "pipeline/flat_correction.h"

namespace orvista {

HWY_EXPORT(FlatVectors);

void FlatCorrectPixels(uint32_t* pixels, const float* factors, size_t count) {
  const size_t done = HWY_DYNAMIC_DISPATCH(FlatVectors)(pixels, factors, count);
  FlatCorrectPixels_C(pixels + done, factors + done, count - done);
}

}  // namespace orvista

#endif  // HWY_ONCE
