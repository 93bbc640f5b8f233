// The double general convolution's dispatcher: the vector body (convolution_double-inl.h) for
// every Highway target, the one this processor and the CPU mask admit chosen once per call.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/convolution_double.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "image/convolution_double-inl.h"

#if HWY_ONCE

namespace orvista {

HWY_EXPORT(DoubleFrame);
HWY_EXPORT(DoubleOutputs);

bool ConvolveDoubleFrame(uint32_t* frame, int32_t w, int32_t h, const TGeneralKernel& kernel,
                         const TGeneralFinish& finish, uint32_t enabledBits,
                         std::vector<double>& Planes) {
  return HWY_DYNAMIC_DISPATCH(DoubleFrame)(frame, w, h, kernel, finish, enabledBits, Planes);
}

bool ConvolutionOutputs(const double* Sums, int32_t Count, const TGeneralFinish& finish,
                        uint8_t* Out) {
  return HWY_DYNAMIC_DISPATCH(DoubleOutputs)(Sums, Count, finish, Out);
}

}  // namespace orvista

#endif  // HWY_ONCE
