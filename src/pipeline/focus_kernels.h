// The focus factor of a frame: the mean size of the non-zero grey-level steps between
// horizontally adjacent pixels, grey being (red + green + blue) div 3. Flat areas neither raise
// nor lower it; a sharper picture gives a higher value.
// Every routine runs on the thread of the processing queue and keeps no state.
#pragma once

#include <cstdint>
#include <vector>

#include "image/rgb_texture.h"

namespace orvista {

// The sum of the non-zero steps and their number. Counted exactly in integers: a running 32-bit
// float sum stops growing once it passes 2^24, which a 1920 x 1080 frame easily reaches, and the
// factor of a large frame would then be far too small.
struct TFocusSums {
  uint64_t Sum = 0;
  uint64_t Count = 0;
  friend bool operator==(const TFocusSums&, const TFocusSums&) = default;
};

// The row of grey values the vector body builds, kept by its caller between frames: grown by
// the first frame of a larger width, so later frames allocate nothing.
struct TFocusScratch {
  std::vector<uint8_t> Grey;
};

// The reference: the definition the vector body is tested against.
TFocusSums FocusSums_C(const uint32_t* pixels, int32_t width, int32_t height);
// The same sums through the vector body of the best Highway target the CPU mask admits (chosen
// once per call; Highway's scalar target runs the reference). Its grey row is kept in scratch.
TFocusSums FocusSums(const uint32_t* pixels, int32_t width, int32_t height, TFocusScratch& scratch);

// Sum / Count rounded to a 32-bit float, 0 when no step differs.
float FocusFactorOf(const TFocusSums& sums);

// The focus factor of Frame, through FocusSums; the second form keeps its grey row in scratch.
float ComputeFocusFactor(const TRGBTexture& Frame);
float ComputeFocusFactor(const TRGBTexture& Frame, TFocusScratch& scratch);

}  // namespace orvista
