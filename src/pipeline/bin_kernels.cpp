// The 2 x 2 grouping's dispatcher: the vector body (bin_kernels-inl.h) for every Highway target,
// the one this processor and the CPU mask admit chosen once per call.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pipeline/bin_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pipeline/bin_kernels-inl.h"

#if HWY_ONCE

#include "pipeline/flat_correction.h"

namespace orvista {

HWY_EXPORT(BinVectors);

void BinPixels2x2Rows(uint32_t* pixels, int32_t width, int32_t height) {
  if (!HWY_DYNAMIC_DISPATCH(BinVectors)(pixels, width, height))
    BinPixels2x2_C(pixels, width, height);
}

}  // namespace orvista

#endif  // HWY_ONCE
