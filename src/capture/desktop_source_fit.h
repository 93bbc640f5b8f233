// How the desktop source fits a grabbed window into its fixed-size output image, and how the
// output becomes a frame of the delivery contract. Pure code, no X server.
#pragma once

#include <cstdint>

#include "platform/x11/bitmap_ops.h"

namespace orvista {

// Where a grabbed image of srcWidth x srcHeight lands in an output of outWidth x outHeight.
// With scale, s is the smaller of outWidth / srcWidth and outHeight / srcHeight (32-bit floats);
// without, s = 1. Width = round(srcWidth * s), Height = round(srcHeight * s) (to nearest, ties to
// even); Left = (outWidth - Width) / 2, Top = (outHeight - Height) / 2, truncated toward zero, so
// a larger image gets negative offsets and is cropped to its centre.
x11::TRect FitRectangle(int32_t srcWidth, int32_t srcHeight, int32_t outWidth, int32_t outHeight,
                        bool scale);

// Fills output black and draws grab into FitRectangle(...), cutting off what lies outside.
// Nothing is drawn when grab is empty.
void FitIntoOutput(const x11::TBitmap32& grab, x11::TBitmap32& output, bool scale);

// Writes output as packed bottom-up 24-bit rows (blue, green, red): row y of out is row
// Height - 1 - y of output. out must hold Width * Height * 3 bytes.
void PackBottomUpBGR24(const x11::TBitmap32& output, uint8_t* out);

}  // namespace orvista
