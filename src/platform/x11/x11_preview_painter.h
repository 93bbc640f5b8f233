// Paints a bitmap, stretched, into a rectangle of a window (the preview of a video source).
#pragma once

#include <cstdint>

#include "platform/x11/bitmap_ops.h"
#include "platform/x11/x11_display.h"

namespace orvista::x11 {

class TX11PreviewPainter {
 public:
  explicit TX11PreviewPainter(TX11Display& display) : D(display) {}

  // Draws src stretched over dst (in window's coordinates, nearest neighbour). Returns false when
  // the window is gone, dst is empty, or the window's pixel format is not 24/32-bit TrueColor.
  bool Paint(uint32_t window, const TRect& dst, const TBitmap32& src);

 private:
  TX11Display& D;
  TBitmap32 Scaled;  // reused between paints
};

}  // namespace orvista::x11
