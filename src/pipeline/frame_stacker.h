// Block stacking: StackCount consecutive frames are collected in a ring of buffers and, when the
// ring is full, combined by average or per-channel minimum and amplified; then the ring starts
// again. Also the two amplifications of the queue (output amplification, progressive stacking).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/rgb_texture.h"
#include "pipeline/stack_kernels.h"

namespace orvista {

class TFrameStacker {
 public:
  // Builds a new ring of n buffers of width x height black pixels and restarts the block, with
  // everything a combination of the ring needs (the frame list, the combination's working
  // memory; StackResult at width x height when missing), so that no frame allocates.
  // Refused (answers false, nothing changes) while another rebuild runs. A count below 1 builds
  // one buffer: the ring always needs at least one. Throws std::bad_alloc when the buffers cannot
  // be allocated, and the old ring then stays in place unchanged.
  bool RebuildStackRing(int32_t n, int32_t width, int32_t height);
  // Copies the frame into the next ring buffer; true when that filled the ring.
  bool PushStackFrame(const TRGBTexture& frame);
  // Combines the ring into StackResult (created at width x height when missing).
  TRGBTexture& CombineStack(int32_t amplitude, bool useMinimum, int32_t width, int32_t height);
  // The stacking stage: the combined frame when the ring just filled, else nullptr.
  TRGBTexture* StackStep(const TRGBTexture& frame, int32_t amplitude, bool useMinimum);
  // Gives StackResult (when it exists) a new size.
  void ResizeResult(int32_t width, int32_t height);

  int32_t RingLength() const { return static_cast<int32_t>(StackRing.size()); }

  std::vector<std::unique_ptr<TRGBTexture>> StackRing;
  int32_t StackIndex = 0;
  std::unique_ptr<TRGBTexture> StackResult;
  bool StackRebuilding = false;

 private:
  // The ring's pixel arrays in ring order, and the combination's working memory.
  std::vector<const uint32_t*> RingPixels;
  TCombineScratch Scratch;
};

// Output amplification: every colour channel times factor, clamped to 0..255; byte 3 unchanged.
// Given first and count, only pixels [first, first + count) (a band of rows).
void AmplifyFrame(TRGBTexture& frame, int32_t factor, size_t first = 0, size_t count = SIZE_MAX);

// Blends result into display with weight 1 / (count + 1), truncating, and answers count + 1.
int32_t AccumulateProgressive(TRGBTexture& display, const TRGBTexture& result, int32_t count);

}  // namespace orvista
