// The camera's output formats from a rendered frame: packed BGR, packed 4:2:2 YUY2 and planar
// 4:2:0 I420, written into planes with any row stride (GStreamer pads rows). The conversion is
// BT.601 studio range in 8-bit fixed point, the inverse of the program's decoders; chroma is
// taken from the mean colour of the pixel pair (YUY2) or 2 x 2 block (I420). Any thread.
#pragma once

#include <cstdint>

#include "platform/skysim/sky_renderer.h"

namespace orvista::skysim {

struct TPlane {
  uint8_t* Data = nullptr;
  int32_t Stride = 0;  // bytes from one row to the next
};

// Luma and chroma of one colour (chroma from the sum of `count` colours, count 1, 2 or 4).
uint8_t LumaOf(int r, int g, int b);
uint8_t ChromaUOf(int rSum, int gSum, int bSum, int count);
uint8_t ChromaVOf(int rSum, int gSum, int bSum, int count);

// BGR rows top first, width * 3 bytes each.
void PackBGR(const TSkyFrame& frame, TPlane bgr);
// Y0 U Y1 V per pixel pair, rows of 2 * (width rounded up to even) bytes; an odd last pixel
// forms a pair with itself.
void PackYUY2(const TSkyFrame& frame, TPlane yuy2);
// Full-size Y plane, U and V planes of (width + 1) / 2 x (height + 1) / 2 samples.
void PackI420(const TSkyFrame& frame, TPlane y, TPlane u, TPlane v);

}  // namespace orvista::skysim
