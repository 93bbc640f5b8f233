// The output amplification's dispatcher: the vector body (amplify_kernels-inl.h) for every
// Highway target, the one this processor and the CPU mask admit chosen once per call.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pipeline/amplify_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pipeline/amplify_kernels-inl.h"

#if HWY_ONCE

#include "pipeline/stack_kernels.h"

namespace orvista {

HWY_EXPORT(AmplifyVectors);

void AmplifyPixels(uint32_t* pixels, size_t count, int32_t factor) {
  const size_t done = HWY_DYNAMIC_DISPATCH(AmplifyVectors)(pixels, count, factor);
  AmplifyPixels_C(pixels + done, count - done, factor);
}

}  // namespace orvista

#endif  // HWY_ONCE
