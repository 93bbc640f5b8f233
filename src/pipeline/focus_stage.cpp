/*
 * Blends each frame's measured focus into a running value held by the caller, shows it, and judges
 * that value against the best one so far.
 */
#include "pipeline/focus_stage.h"

#include <cstdio>

#include "pipeline/focus_kernels.h"

namespace orvista {

void UpdateFocusFactor(const TRGBTexture& Frame, float& FocusFactor, TScreenView& View) {
  TFocusScratch scratch;
  UpdateFocusFactor(Frame, FocusFactor, View, scratch);
}

void UpdateFocusFactor(const TRGBTexture& Frame, float& FocusFactor, TScreenView& View,
                       TFocusScratch& scratch) {
  const double factor = static_cast<double>(ComputeFocusFactor(Frame, scratch));
  // Each older measurement loses half its weight per frame: from 0, a steady 8 gives 4, 6, then 7.
  FocusFactor = static_cast<float>((factor + static_cast<double>(FocusFactor)) / 2.0);
  View.FocusFactorChanged(FormatFocusFactor(FocusFactor));
}

bool IsLowFocus(float FocusFactor, float& BestFocusFactor) {
  // With a best value of 10 the limit is about 9.5, so 9.4 is low and 9.6 passes without raising
  // the best.
  const bool low = static_cast<double>(BestFocusFactor) * 0.95 > static_cast<double>(FocusFactor);
  if (FocusFactor > BestFocusFactor) BestFocusFactor = FocusFactor;
  return low;
}

std::string FormatFocusFactor(float FocusFactor) {
  // The factor is a mean grey step, 0..255, so two decimals are at most five digits.
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(FocusFactor));
  return text;
}

}  // namespace orvista
