// Subtraction of a reference frame (dark, bias, secondary dark): out = in - frame per channel,
// clamped at 0, fourth byte 0. Pins: inputs "PIN_IN" (0) and "PIN_FRAME" (1), output "PIN_OUT".
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/image_filter.h"

namespace orvista {

// The reference routine: per channel, v = in - frame, below 0 gives 0; byte 3 of out is 0.
void SubtractPixels_C(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);
// Two pixels per step with one saturating byte subtraction (MMX), the odd last pixel by the
// reference rule, so both routines give the same frame when the fourth bytes are 0.
void SubtractPixels_MMX(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);

// Filter routines: read the three pins and subtract over the smallest of the bound textures;
// nothing when a pin is unbound.
void SubtractScalar(TzelImageBaseFilter& filter);
void SubtractMMX(TzelImageBaseFilter& filter);

class TzelImageSubtractFilter : public TzelImageBaseFilter {
 public:
  TzelImageSubtractFilter();
  // Keeps UseMMX, clears the others, and picks SubtractMMX when UseMMX is set (and the
  // processor can run it), SubtractScalar otherwise.
  void SelectImplementation() override;
};

}  // namespace orvista
