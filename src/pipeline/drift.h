// Image drift: shifts a frame's content so that a target found (dx, dy) away from its reference
// position is drawn back onto it. Pixel (x, y) takes the pixel (x + dx, y + dy) of the frame as
// it was, or black (byte 3 included) when that lies outside the frame; the picture thus moves by
// (-dx, -dy) and the uncovered border turns black.
#pragma once

#include <cstdint>

#include "image/rgb_texture.h"

namespace orvista {

// Reference: copies the frame and gathers every pixel from the copy.
void DriftFrame_C(TRGBTexture& Frame, int32_t dx, int32_t dy);

// In place: each row is one move of a run of pixels plus black ends. Rows are visited in the
// order that reads every source row before it is overwritten (top to bottom when the content
// comes from below, bottom to top when it comes from above); within a row memmove copes with
// the overlap. The moves use the C library's own vectorised routines.
void DriftFrame(TRGBTexture& Frame, int32_t dx, int32_t dy);

}  // namespace orvista
