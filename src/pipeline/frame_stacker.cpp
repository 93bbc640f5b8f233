/*
 * Gathers frames in a ring of buffers and combines the whole ring into one result, by average or
 * by minimum, each time its last slot is filled. StackStep drives this: it copies the frame into
 * the slot at StackIndex and combines only when that copy completes the round, so n buffers give
 * one result per n frames. The index then returns to 0 and the next round overwrites the slots.
 */
#include "pipeline/frame_stacker.h"

#include <algorithm>
#include <cstring>

#include "pipeline/stack_kernels.h"

namespace orvista {

bool TFrameStacker::RebuildStackRing(int32_t n, int32_t width, int32_t height) {
  if (StackRebuilding) return false;
  StackRebuilding = true;
  // Resets the flag on every exit, a throwing allocation included; a flag left set would refuse
  // all later rebuilds.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{StackRebuilding};
  // The new buffers are built aside, so a failed allocation leaves the old ring as it was.
  const int32_t count = std::max(n, 1);
  std::vector<std::unique_ptr<TRGBTexture>> ring;
  ring.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    auto t = std::make_unique<TRGBTexture>();
    t->SetSize(width, height);
    t->Depalettize();
    ring.push_back(std::move(t));
  }
  std::vector<const uint32_t*> pixels;
  pixels.reserve(ring.size());
  for (const auto& t : ring) pixels.push_back(t->Data());
  std::unique_ptr<TRGBTexture> result;
  // An existing result keeps its size here; ResizeResult is what changes it.
  if (!StackResult) {
    result = std::make_unique<TRGBTexture>();
    result->SetSize(width, height);
    result->Depalettize();
  }
  Scratch.Reserve(count);
  // Nothing below allocates.
  StackRing = std::move(ring);
  RingPixels = std::move(pixels);
  if (result) StackResult = std::move(result);
  // Frames gathered so far are dropped, and the next push starts a full round.
  StackIndex = 0;
  return true;
}

bool TFrameStacker::PushStackFrame(const TRGBTexture& frame) {
  if (StackRing.empty()) RebuildStackRing(1, frame.Width(), frame.Height());
  TRGBTexture& slot = *StackRing[static_cast<size_t>(StackIndex)];
  // When sizes differ, only the pixels both hold are copied.
  const size_t n = std::min(frame.PixelCount(), slot.PixelCount());
  if (n > 0) std::memcpy(slot.Data(), frame.Data(), n * sizeof(uint32_t));
  ++StackIndex;
  // With three buffers, the third push takes the index from 2 to 3, resets it and reports a full
  // ring.
  if (StackIndex >= RingLength()) {
    StackIndex = 0;
    return true;
  }
  return false;
}

TRGBTexture& TFrameStacker::CombineStack(int32_t amplitude, bool useMinimum, int32_t width,
                                         int32_t height) {
  if (!StackResult) {
    StackResult = std::make_unique<TRGBTexture>();
    StackResult->SetSize(width, height);
    StackResult->Depalettize();
  }
  const int32_t n = RingLength();
  size_t count = StackResult->PixelCount();
  // The list built with the ring; refreshed in place in case a buffer moved since.
  if (RingPixels.size() != StackRing.size()) RingPixels.resize(StackRing.size());
  for (size_t k = 0; k < StackRing.size(); ++k) {
    RingPixels[k] = StackRing[k]->Data();
    count = std::min(count, StackRing[k]->PixelCount());
  }
  if (useMinimum) {
    CombineMinimum(RingPixels.data(), n, static_cast<float>(amplitude), StackResult->Data(), count,
                   Scratch);
  } else {
    // Amplitude and division by n share one factor: amplitude 3 over 4 buffers gives 0.75.
    const float f = static_cast<float>(amplitude) / static_cast<float>(n);
    CombineAverage(RingPixels.data(), n, f, StackResult->Data(), count, Scratch);
  }
  return *StackResult;
}

// Returns nullptr while the ring is filling. The stacker keeps ownership of the result, which the
// next combine overwrites.
TRGBTexture* TFrameStacker::StackStep(const TRGBTexture& frame, int32_t amplitude,
                                      bool useMinimum) {
  if (!PushStackFrame(frame)) return nullptr;
  return &CombineStack(amplitude, useMinimum, frame.Width(), frame.Height());
}

void TFrameStacker::ResizeResult(int32_t width, int32_t height) {
  if (!StackResult) return;
  StackResult->SetSize(width, height);
  StackResult->Depalettize();
  StackResult->Fill(0);
}

void AmplifyFrame(TRGBTexture& frame, int32_t factor, size_t first, size_t count) {
  const size_t n = frame.PixelCount();
  // Clamping first before the subtraction keeps n - first from wrapping: with n 100, first 120
  // becomes 100 and count 0.
  first = std::min(first, n);
  count = std::min(count, n - first);
  if (count > 0) AmplifyPixels(frame.Data() + first, count, factor);
}

int32_t AccumulateProgressive(TRGBTexture& display, const TRGBTexture& result, int32_t count) {
  const size_t n = std::min(display.PixelCount(), result.PixelCount());
  AccumulatePixels(display.Data(), result.Data(), n, count);
  return count + 1;
}

}  // namespace orvista
