// The stacking combination and the progressive blend as they were before their Highway bodies:
// hand-written SSE2, AVX2 and AVX-512 routines chosen from CpuFlags(). Kept in the benchmarks
// only, as the side-by-side rows the Highway bodies are measured against, until every stage has
// moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvista::bench {

// The old routines' working memory (the AVX-512 combination's chunk sums and read positions).
class TCombineScratchBefore {
 public:
  TCombineScratchBefore();
  ~TCombineScratchBefore();
  void Reserve(int32_t n);
  struct TBuffers;
  TBuffers& Buffers() { return *Memory; }

 private:
  std::unique_ptr<TBuffers> Memory;
};

// CombineMinimum (minimum) or CombineAverage as the old dispatcher chose it.
void CombineBefore(bool minimum, const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                   size_t count, TCombineScratchBefore& scratch);
void AccumulatePixelsBefore(uint32_t* display, const uint32_t* frame, size_t count, int32_t n);

}  // namespace orvista::bench
