// The focus stage and the low-focus discard test of the queue. The state (the smoothed factor
// and the best value) belongs to the queue; these operations update it.
#pragma once

#include <string>

#include "image/rgb_texture.h"
#include "pipeline/focus_kernels.h"
#include "pipeline/screen_view.h"

namespace orvista {

// FocusFactor := (focus factor of Frame + FocusFactor) / 2, stored as a 32-bit float, and the
// view's focus label shows it with two decimals.
void UpdateFocusFactor(const TRGBTexture& Frame, float& FocusFactor, TScreenView& View);
// The same with the measurement's buffer kept in scratch (the queue's, sized for its frames).
void UpdateFocusFactor(const TRGBTexture& Frame, float& FocusFactor, TScreenView& View,
                       TFocusScratch& scratch);

// Whether the frame falls below 95 % of the best factor seen (computed in double precision);
// raises BestFocusFactor to FocusFactor when that is higher. The first frame after a reset of the
// best value (0) always passes.
bool IsLowFocus(float FocusFactor, float& BestFocusFactor);

// Fixed notation with two decimals, the decimal separator of the current C locale: "12.35".
std::string FormatFocusFactor(float FocusFactor);

}  // namespace orvista
