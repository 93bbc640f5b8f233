// What a captured sample looks like to the source, and the copy that turns GStreamer's layout
// (rows padded to 4 bytes, planes at offsets, top row first) into the frame contract's packed
// layout (see capture/video_source.h). Pure code: no GStreamer here, so tests and benchmarks
// build samples over plain memory.
//
// Threads: plain data and pure functions; a sample is used by the thread that received it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvista::gstgraph {

// One plane of a sample: Rows rows of RowBytes bytes, each SrcStride bytes after the last.
struct TPlaneCopy {
  const uint8_t* Src = nullptr;
  int32_t SrcStride = 0;
  int32_t RowBytes = 0;
  int32_t Rows = 0;
};

// A sample handed to the grabber callback: valid only during the callback.
//   YUY2: one plane of whole pixel pairs per row ((Width + 1) / 2 * 4 bytes).
//   I420: Y plane Width x Height, then U and V planes of (Width + 1) / 2 x (Height + 1) / 2.
//   NV12, NV21: Y plane Width x Height, then one plane of (Width + 1) / 2 interleaved chroma
//     pairs a row, (Height + 1) / 2 rows.
//   GREY, Y16, the Bayer codes: one plane of Width samples a row (1 or 2 bytes each).
//   Code 0 (BGR, 3 bytes per pixel): one plane, copied with its rows in reverse order
//     (BottomUp), because the contract wants the lowest image row first.
//   Any other code: one plane holding the buffer's bytes exactly as the device produced them.
struct TGraphSample {
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t FourCC = 0;
  // Significant bits of one sample: 8, or 10..16 for formats stored in 16-bit little-endian
  // words (Bayer "bggr12le" arrives as "bggr" with 12).
  int32_t BitsPerSample = 8;
  bool BottomUp = false;
  int32_t PlaneCount = 0;
  std::array<TPlaneCopy, 3> Planes{};

  // Bytes of the packed copy.
  uint32_t PackedSize() const;
  // Writes the packed copy (PackedSize() bytes) to dst in one pass over the source.
  void CopyPacked(uint8_t* dst) const;
};

// The four-character code of a stream: for "video/x-raw" the codes the queue decodes ("YUY2",
// "I420"; 0 for "BGR") and otherwise the format's own name (first four characters, padded with
// blanks: "NV12", "RGBx"; "GRAY8" and "GRAY16_LE" -> "GREY", "Y16 "); "image/jpeg" -> "MJPG";
// "video/x-h264" -> "H264"; "video/x-h265" -> "HEVC"; "video/x-vp8" -> "VP80"; "video/x-vp9" ->
// "VP90"; "video/x-bayer" -> the capture drivers' Bayer codes ("bggr" -> "BA81", "gbrg" ->
// "GBRG", ..; "bggr10le".."bggr16le" -> "BG16", "gbrg16le" -> "GB16", ..), other Bayer formats
// (big-endian words) their own name ("bggr"); any other type -> the first four characters
// of its subtype without "x-", upper-cased. Never 0 except for "BGR", so no other stream is taken
// for packed RGB.
uint32_t FourCCForStream(std::string_view mediaType, std::string_view format);

// The code as text ("YUY2"; "BGR" for 0, the packed 24-bit blue-green-red rows); unprintable bytes as '?'.
std::string FourCCText(uint32_t fourcc);

}  // namespace orvista::gstgraph
