#include "platform/avicap/v4l2_format_map.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "image/fourcc.h"

namespace orvista::avicap {
namespace {

enum class TRowLayout { None, Packed, YU12, SemiPlanar };

// How a pixel format's frame is laid out in rows, and the bytes a sample takes.
TRowLayout LayoutOf(uint32_t pixelFormat) {
  switch (pixelFormat) {
    case kPixYUYV:
    case kPixBGR3:
    case kFourCC_GREY:
    case kFourCC_Y800:
    case kFourCC_Y16:
    case kFourCC_BGGR8:
    case kFourCC_GBRG8:
    case kFourCC_GRBG8:
    case kFourCC_RGGB8:
    case kPixBYR2:
    case kFourCC_GBRG16:
    case kFourCC_GRBG16:
    case kFourCC_RGGB16:
      return TRowLayout::Packed;
    case kPixYU12:
      return TRowLayout::YU12;
    case kFourCC_NV12:
    case kFourCC_NV21:
      return TRowLayout::SemiPlanar;
    default:
      return TRowLayout::None;
  }
}

size_t RowBytes(uint32_t pixelFormat, int32_t width) {
  const size_t w = static_cast<size_t>(width);
  if (pixelFormat == kPixYUYV) return w * 2;
  if (pixelFormat == kPixBGR3) return w * 3;
  if (BitCountForPixelFormat(pixelFormat) == 16) return w * 2;  // Y16 and the 16-bit Bayer codes
  return w;  // the luma rows of YU12, NV12 and NV21; GREY and the 8-bit Bayer codes
}

// Bytes of a row as the frame event carries it: a YUYV row of odd width loses its last pixel,
// which has no V of its own (rows of whole pixel pairs, as the frame contract wants them).
size_t PackedRowBytes(uint32_t pixelFormat, int32_t width) {
  return RowBytes(pixelFormat, DeliveredWidth(pixelFormat, width));
}

// A bytesPerLine below the row's own length, 0 included, falls back to the tight row, so rows
// never overlap. YUYV at width 640 needs 1280 bytes: 0 gives 1280, while 1344 stays 1344 with 64
// bytes of padding.
size_t Stride(uint32_t pixelFormat, int32_t width, uint32_t bytesPerLine) {
  return std::max<size_t>(bytesPerLine, RowBytes(pixelFormat, width));
}

void CopyPlane(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t rowBytes, size_t rows) {
  for (size_t y = 0; y < rows; ++y) std::memcpy(dst + y * rowBytes, src + y * srcStride, rowBytes);
}

}  // namespace

int32_t DeliveredWidth(uint32_t pixelFormat, int32_t width) {
  return pixelFormat == kPixYUYV ? (width & ~1) : width;
}

uint32_t FrameCodeForPixelFormat(uint32_t pixelFormat) {
  if (pixelFormat == kPixYUYV) return kFourCC_YUY2;
  if (pixelFormat == kPixYU12) return kFourCC_I420;
  if (pixelFormat == kPixBGR3) return 0;
  if (pixelFormat == kPixBYR2) return kFourCC_BGGR16;
  if (pixelFormat == kPixJPEG) return kFourCC_MJPG;
  return pixelFormat;
}

uint16_t BitCountForPixelFormat(uint32_t pixelFormat) {
  switch (pixelFormat) {
    case kPixYUYV:
    case kFourCC_Y16:
    case kPixBYR2:
    case kFourCC_GBRG16:
    case kFourCC_GRBG16:
    case kFourCC_RGGB16:
      return 16;
    case kPixYU12:
    case kFourCC_NV12:
    case kFourCC_NV21:
      return 12;
    case kPixBGR3:
      return 24;
    case kFourCC_GREY:
    case kFourCC_Y800:
    case kFourCC_BGGR8:
    case kFourCC_GBRG8:
    case kFourCC_GRBG8:
    case kFourCC_RGGB8:
      return 8;
    default:
      return 0;
  }
}

int32_t BitsPerSampleForPixelFormat(uint32_t pixelFormat) {
  struct TDepth {
    char Code[5];
    int32_t Bits;
  };
  static constexpr TDepth kDepths[] = {
      {"Y10 ", 10}, {"Y12 ", 12}, {"Y14 ", 14}, {"Y16 ", 16},  // greyscale
      {"BG10", 10}, {"GB10", 10}, {"BA10", 10}, {"RG10", 10},  // Bayer, one sample a word
      {"BG12", 12}, {"GB12", 12}, {"BA12", 12}, {"RG12", 12}, {"BG14", 14}, {"GB14", 14},
      {"GR14", 14}, {"RG14", 14}, {"BYR2", 16}, {"GB16", 16}, {"GR16", 16}, {"RG16", 16},
  };
  for (const TDepth& d : kDepths)
    if (MakeFourCC(d.Code[0], d.Code[1], d.Code[2], d.Code[3]) == pixelFormat) return d.Bits;
  return 8;
}

// Copies five bytes, four characters and the terminator, so FourCCChars must return at least four
// characters.
void FourCCText(uint32_t code, char (&text)[5]) {
  const std::string chars = FourCCChars(code);
  std::memcpy(text, chars.c_str(), sizeof text);
}

TRowPlan PlanRows(uint32_t pixelFormat, int32_t width, int32_t height, uint32_t bytesPerLine) {
  TRowPlan plan;
  if (width <= 0 || height <= 0) return plan;
  const size_t h = static_cast<size_t>(height);
  const size_t rowBytes = RowBytes(pixelFormat, width);
  const size_t stride = Stride(pixelFormat, width, bytesPerLine);
  const TRowLayout layout = LayoutOf(pixelFormat);
  if (layout == TRowLayout::Packed) {
    const size_t packedRow = PackedRowBytes(pixelFormat, width);
    plan.Repack = pixelFormat == kPixBGR3 || stride != packedRow;
    plan.SourceBytes = stride * (h - 1) + rowBytes;
    plan.PackedBytes = packedRow * h;
  } else if (layout == TRowLayout::SemiPlanar) {
    // One chroma plane of interleaved pairs: half the rows, the luma rows' stride.
    const size_t chromaRow = 2 * ((rowBytes + 1) / 2);
    const size_t chromaRows = (h + 1) / 2;
    const size_t chromaStride = std::max(stride, chromaRow);
    plan.Repack = stride != rowBytes;
    plan.SourceBytes = stride * h + chromaStride * (chromaRows - 1) + chromaRow;
    plan.PackedBytes = rowBytes * h + chromaRow * chromaRows;
  } else if (layout == TRowLayout::YU12) {
    // Chroma planes: half the rows, half the stride, each sample covering a 2 x 2 block.
    const size_t chromaRow = (rowBytes + 1) / 2;
    const size_t chromaRows = (h + 1) / 2;
    plan.Repack = stride != rowBytes;
    plan.SourceBytes = stride * h + 2 * std::max(stride / 2, chromaRow) * chromaRows;
    plan.PackedBytes = rowBytes * h + 2 * chromaRow * chromaRows;
  }
  return plan;
}

void PackRows(uint32_t pixelFormat, int32_t width, int32_t height, uint32_t bytesPerLine,
              const uint8_t* src, uint8_t* dst) {
  if (width <= 0 || height <= 0) return;
  const size_t h = static_cast<size_t>(height);
  const size_t rowBytes = RowBytes(pixelFormat, width);
  const size_t stride = Stride(pixelFormat, width, bytesPerLine);
  if (pixelFormat == kPixBGR3) {
    // The device's top row becomes the last row of the bottom-up frame.
    for (size_t y = 0; y < h; ++y)
      std::memcpy(dst + (h - 1 - y) * rowBytes, src + y * stride, rowBytes);
  } else if (LayoutOf(pixelFormat) == TRowLayout::Packed) {
    CopyPlane(src, stride, dst, PackedRowBytes(pixelFormat, width), h);
  } else if (LayoutOf(pixelFormat) == TRowLayout::SemiPlanar) {
    const size_t chromaRow = 2 * ((rowBytes + 1) / 2);
    const size_t chromaRows = (h + 1) / 2;
    CopyPlane(src, stride, dst, rowBytes, h);
    CopyPlane(src + stride * h, std::max(stride, chromaRow), dst + rowBytes * h, chromaRow,
              chromaRows);
  } else if (pixelFormat == kPixYU12) {
    const size_t chromaRow = (rowBytes + 1) / 2;
    const size_t chromaRows = (h + 1) / 2;
    const size_t chromaStride = std::max(stride / 2, chromaRow);
    CopyPlane(src, stride, dst, rowBytes, h);
    const uint8_t* u = src + stride * h;
    uint8_t* du = dst + rowBytes * h;
    CopyPlane(u, chromaStride, du, chromaRow, chromaRows);
    CopyPlane(u + chromaStride * chromaRows, chromaStride, du + chromaRow * chromaRows, chromaRow,
              chromaRows);
  }
}

}  // namespace orvista::avicap
