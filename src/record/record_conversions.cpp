/*
 * Packs 32-bit pixels into BGR24 and decodes YUV frames to the same form. Decode works in two
 * steps, first into the object's own frame_ and from there into out, so calls on one object must
 * not overlap.
 */
#include "record/record_conversions.h"

#include "image/frame_decoders.h"
#include "image/semiplanar_decoders.h"

namespace orvista::record {

void ConvertBGRAToBGR24(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out) {
  if (width <= 0 || height <= 0) return;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = pixels[i];
    out[3 * i] = static_cast<uint8_t>(BlueOf(p));
    out[3 * i + 1] = static_cast<uint8_t>(GreenOf(p));
    out[3 * i + 2] = static_cast<uint8_t>(RedOf(p));
  }
}

TYuvToBGR24::TYuvToBGR24(TLayout layout, int32_t width, int32_t height) : layout_(layout) {
  frame_.SetSize(width, height);
  // NV21 only swaps the chroma bytes of NV12, so both need the same size.
  source_bytes_ = layout == TLayout::YUY2   ? YUY2FrameBytes(frame_)
                  : layout == TLayout::I420 ? I420FrameBytes(frame_)
                                            : NV12FrameBytes(frame_);
}

bool TYuvToBGR24::Decode(const uint8_t* data, size_t size, uint8_t* out) {
  if (data == nullptr || source_bytes_ == 0 || size < source_bytes_) return false;
  // The decoders get a 32-bit length, so a larger size is capped; a plain cast would turn 2^32 +
  // 10 into 10.
  const auto n = static_cast<uint32_t>(size > UINT32_MAX ? UINT32_MAX : size);
  switch (layout_) {
    case TLayout::YUY2:
      DecodeYUY2(data, n, frame_, TFourthByte::Zero);
      break;
    case TLayout::I420:
      DecodeI420(data, n, frame_, TFourthByte::Zero);
      break;
    case TLayout::NV12:
      DecodeNV12(data, n, frame_);
      break;
    case TLayout::NV21:
      DecodeNV21(data, n, frame_);
      break;
  }
  ConvertBGRAToBGR24(frame_, out);
  return true;
}

}  // namespace orvista::record
