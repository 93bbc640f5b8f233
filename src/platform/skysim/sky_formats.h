// The camera's output formats from a rendered frame: packed BGR, packed 4:2:2 YUY2, planar
// 4:2:0 I420, semi-planar 4:2:0 NV12 / NV21, monochrome GRAY8 / GRAY16 (little-endian) and the
// Bayer mosaics, written into planes with any row stride (GStreamer pads rows), and JPEG
// (TurboJPEG's compressor, quality 90, 4:2:2 or 4:2:0). The colour conversion is BT.601 studio
// range in 8-bit fixed point, the inverse of the program's decoders; chroma is taken from the mean
// colour of the pixel pair (YUY2) or 2 x 2 block (I420). Monochrome is the full-range BT.601 luma
// of each pixel (a sensor without a colour filter sees all three), in 16 bits that level times 257.
// Any thread.
#pragma once

#include <cstddef>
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
// Full-size Y plane, then (height + 1) / 2 rows of (width + 1) / 2 chroma pairs, U V (NV12) or
// V U (NV21); the chroma of I420.
void PackNV12(const TSkyFrame& frame, TPlane y, TPlane uv, bool swapUV);
// The mosaic of a Bayer format: each pixel the one channel its site of the colour filter sees,
// one byte, or in 16-bit words (low byte first) that byte times 257.
void PackBayer(const TSkyFrame& frame, TSkyFormat format, TPlane mosaic);
// The channel (0 blue, 1 green, 2 red) the Bayer format's site (x, y) sees.
int BayerChannelAt(TSkyFormat format, int32_t x, int32_t y);
// One byte per pixel.
void PackGray8(const TSkyFrame& frame, TPlane gray);
// Two bytes per pixel, low byte first.
void PackGray16(const TSkyFrame& frame, TPlane gray);
// The monochrome level of one colour (what PackGray8 writes).
uint8_t GrayOf(int r, int g, int b);

// A frame of a format without row padding: its planes one after another, rows top first. A
// compressed format has no planes, and FrameBytes is the most a frame can take.
struct TPackedPlane {
  size_t Offset = 0;    // from the start of the frame
  size_t RowBytes = 0;  // and the stride
  int32_t Rows = 0;
};
struct TPackedLayout {
  int32_t PlaneCount = 0;
  TPackedPlane Planes[3];
  size_t FrameBytes = 0;
};
TPackedLayout PackedLayout(TSkyFormat format, int32_t width, int32_t height);
// Packs the frame into out (PackedLayout(format, ...).FrameBytes bytes) and returns the bytes
// written: FrameBytes, or a compressed frame's size (0 when the compressor fails).
size_t PackFrame(const TSkyFrame& frame, TSkyFormat format, uint8_t* out);

}  // namespace orvista::skysim
