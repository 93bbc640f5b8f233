// The stacking combination's dispatchers: the vector body (combine_kernels-inl.h) for every
// Highway target, the one this processor and the CPU mask admit chosen once per call.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pipeline/combine_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pipeline/combine_kernels-inl.h"

#if HWY_ONCE

#include "image/kernel_tuning.h"
#include "pipeline/combine_scratch.h"
#include "pipeline/stack_kernels.h"

namespace orvista {

HWY_EXPORT(CombineAverageVectors);
HWY_EXPORT(CombineMinimumVectors);

TCombineScratch::TCombineScratch() : Memory(std::make_unique<TBuffers>()) {}
TCombineScratch::~TCombineScratch() = default;

void TCombineScratch::Reserve(int32_t) {
  // Built aside, so a failed allocation leaves the scratch as it was.
  TBuffers grown;
  grown.Lines.resize(std::max(Memory->Lines.size(), 2 * kCombineChunk / 16));
  *Memory = std::move(grown);
}

void CombineAverage(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count,
                    TCombineScratch& scratch) {
  const size_t done =
      HWY_DYNAMIC_DISPATCH(CombineAverageVectors)(frames, n, f, out, count, scratch.Buffers());
  CombineAverageRange_C(frames, n, f, out, done, count);
}

void CombineMinimum(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count,
                    TCombineScratch& scratch) {
  const size_t done =
      HWY_DYNAMIC_DISPATCH(CombineMinimumVectors)(frames, n, f, out, count, scratch.Buffers());
  CombineMinimumRange_C(frames, n, f, out, done, count);
}

void CombineAverage(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                    size_t count) {
  TCombineScratch scratch;
  CombineAverage(frames, n, f, out, count, scratch);
}

void CombineMinimum(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                    size_t count) {
  TCombineScratch scratch;
  CombineMinimum(frames, n, f, out, count, scratch);
}

}  // namespace orvista

#endif  // HWY_ONCE
