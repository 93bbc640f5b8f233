// Pure translation between what a V4L2 device delivers and what the frame event carries: format
// codes, bit counts and the row work some formats need. No device access; tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/fourcc.h"

namespace orvista::avicap {

// V4L2 and the frame event store four-character codes in the same order (see image/fourcc.h).
inline constexpr uint32_t kPixYUYV = MakeFourCC('Y', 'U', 'Y', 'V');
inline constexpr uint32_t kPixYU12 = MakeFourCC('Y', 'U', '1', '2');
inline constexpr uint32_t kPixBGR3 = MakeFourCC('B', 'G', 'R', '3');
// V4L2's own names of two codes the frame event spells differently: 16-bit BGGR ("BYR2", the
// event's "BG16") and JPEG frames ("JPEG", the event's "MJPG").
inline constexpr uint32_t kPixBYR2 = MakeFourCC('B', 'Y', 'R', '2');
inline constexpr uint32_t kPixJPEG = MakeFourCC('J', 'P', 'E', 'G');

// The frame event's code for a pixel format: YUYV -> "YUY2", YU12 -> "I420", BGR3 -> 0 (rows
// turned bottom-up), BYR2 -> "BG16", JPEG -> "MJPG"; every other pixel format passes its own code
// (MJPG, NV12, NV21, GREY, Y16, BA81, GBRG, GRBG, RGGB, GB16, GR16, RG16 among them).
uint32_t FrameCodeForPixelFormat(uint32_t pixelFormat);
// The width the frame event carries: a YUYV frame of odd width loses its last column (rows of
// whole pixel pairs, none shifted); every other format keeps its width.
int32_t DeliveredWidth(uint32_t pixelFormat, int32_t width);
// Bits per pixel of the packed frame the event carries: 16 (YUYV, Y16, 16-bit Bayer), 12 (YU12,
// NV12, NV21), 24 (BGR3), 8 (GREY, 8-bit Bayer); 0 for compressed formats and formats passed as
// they are.
uint16_t BitCountForPixelFormat(uint32_t pixelFormat);
// Significant bits of one sample: 10, 12, 14 or 16 for the greyscale and Bayer formats V4L2
// stores in 16-bit little-endian words (Y10, Y12, Y14, Y16, the Bayer 10/12/14/16-bit layouts
// without packing), 8 for everything else.
int32_t BitsPerSampleForPixelFormat(uint32_t pixelFormat);
// The four characters of a code as text ("YUYV"); unprintable bytes become '?'.
void FourCCText(uint32_t code, char (&text)[5]);

// Where a frame's rows lie in a device buffer and how they must reach the frame event.
struct TRowPlan {
  bool Repack = false;     // rows must be copied (turned bottom-up, stripped of padding or of
                           // the odd last pixel of a YUYV row)
  size_t SourceBytes = 0;  // bytes of the device buffer the rows span (incl. padding)
  size_t PackedBytes = 0;  // bytes of the packed frame (what the event's Size holds)
};

// The plan for a frame of width x height in pixelFormat with bytesPerLine bytes from one row to
// the next (0 = no padding). Row formats: BGR3, YUYV, YU12, NV12/NV21 (the chroma rows with the
// luma rows' stride), GREY and the 8-bit Bayer codes (W bytes a row), Y16 and the 16-bit Bayer
// codes (2 * W). Formats passed as they are (compressed ones: a JPEG's size is the buffer's
// bytesused, never sizeimage) get Repack = false and zero sizes.
TRowPlan PlanRows(uint32_t pixelFormat, int32_t width, int32_t height, uint32_t bytesPerLine);

// Copies the frame's rows from src (as the device laid them out) into dst packed without padding;
// for BGR3 the rows are turned bottom-up in the same pass. src must hold plan.SourceBytes and dst
// plan.PackedBytes.
void PackRows(uint32_t pixelFormat, int32_t width, int32_t height, uint32_t bytesPerLine,
              const uint8_t* src, uint8_t* dst);

}  // namespace orvista::avicap
