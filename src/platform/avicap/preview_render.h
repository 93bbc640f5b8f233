// The capture window's own preview: a frame of a mapped pixel format sampled (nearest
// neighbour) into a small 32-bit picture for the preview surface. Only the pixels the preview
// shows are converted, so a large frame costs no more than the preview's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvista::avicap {

// A frame as the device laid it out: rows top-down, bytesPerLine apart (0 = packed).
struct TRawFrame {
  uint32_t PixelFormat = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t BytesPerLine = 0;
  const uint8_t* Data = nullptr;
  size_t Size = 0;  // valid bytes at Data
};

// Renders frame into out (pixels B, G, R, 0; top row first) at min(frame, window) size: when
// scale is true the whole frame is sampled down to that size, otherwise its top-left part is taken
// at one frame pixel per picture pixel. Returns false, leaving the sizes 0, for a format it cannot
// show (anything but YUYV, YU12, BGR3, NV12, NV21, GREY, Y800 and Y16, which shows its top byte)
// or a frame shorter than its format needs. Nothing
// outside the frame's rows is read: a YUYV row of odd width ends with its last pixel's Y and U,
// and that pixel takes the V of the pair before it (none in a row of one pixel), as the queue's
// decoder treats a frame of odd pixel count.
bool RenderPreview(const TRawFrame& frame, int32_t windowWidth, int32_t windowHeight, bool scale,
                   std::vector<uint32_t>& out, int32_t& outWidth, int32_t& outHeight);

// One studio-range (BT.601) sample to a 32-bit pixel, clamped.
uint32_t PreviewPixelFromYUV(int y, int u, int v);

}  // namespace orvista::avicap
