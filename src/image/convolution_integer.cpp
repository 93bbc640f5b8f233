// The integer convolution's dispatcher: the vector body (convolution_integer-inl.h) for every
// Highway target, the one this processor and the CPU mask admit chosen once per call.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/convolution_integer.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "image/convolution_integer-inl.h"

#if HWY_ONCE

namespace orvista {

HWY_EXPORT(IntegerFrame);
HWY_EXPORT(IntegerRow);

bool ConvolveIntegerFrame(uint32_t* frame, int32_t w, int32_t h, const TIntegerKernel& kernel,
                          const TConvolutionMap& map, uint32_t enabledBits, uint32_t* ring) {
  return HWY_DYNAMIC_DISPATCH(IntegerFrame)(frame, w, h, kernel, map, enabledBits, ring);
}

int32_t ConvolveIntegerRow(const TConvolutionRow& row, const TIntegerKernel& kernel,
                           const TConvolutionMap& map) {
  return HWY_DYNAMIC_DISPATCH(IntegerRow)(row, kernel, map);
}

}  // namespace orvista

#endif  // HWY_ONCE
