// Subtraction of a reference frame (dark, bias, secondary dark): out = in - frame per channel,
// clamped at 0, fourth byte 0. Pins: inputs "PIN_IN" (0) and "PIN_FRAME" (1), output "PIN_OUT".
//
// Threads: everything here runs on the thread that runs the processing queue (the main thread).
// The routines keep no state; out may be in (the queue subtracts in place).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/image_filter.h"
#include "pipeline/subtract_kernels.h"

namespace orvista {

// Filter routines: read the three pins and subtract over the smallest of the bound textures;
// nothing when a pin is unbound. SubtractScalar runs SubtractPixels, SubtractMMX
// SubtractPixels_MMX (on processors without MMX, where it is never selected, SubtractBytes_C).
void SubtractScalar(TzelImageBaseFilter& filter);
void SubtractMMX(TzelImageBaseFilter& filter);

class TzelImageSubtractFilter : public TzelImageBaseFilter {
 public:
  TzelImageSubtractFilter();
  // Keeps UseMMX, clears the others, and picks SubtractMMX when UseMMX is set and the
  // processor is x86 (MMX), SubtractScalar otherwise.
  void SelectImplementation() override;

  // The queue's entry: when Enabled, Out := In - Frame over pixels [First, First + Count) of
  // the three textures (clipped to the smallest), with the routine SelectImplementation chose.
  // The textures are the arguments, not the pins, so a band costs no pin look-up. Answers the
  // elapsed time on Clock without recording it (see RecordRunTime). Out may be In.
  TMonotonicMs RunWindow(const TRGBTexture& In, const TRGBTexture& Frame, TRGBTexture& Out,
                         size_t First, size_t Count);

 private:
  using TPixelRoutine = void (*)(const uint32_t*, const uint32_t*, uint32_t*, size_t);
  TPixelRoutine PixelRoutine = SubtractPixels;
};

}  // namespace orvista
