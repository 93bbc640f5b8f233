// Frame conversions the sources and the queue need before a frame goes into a recording, as
// plain reference routines. SER BGR rows run top row first, each pixel blue, green, red.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/rgb_texture.h"

namespace orvista::record {

// The work frame's 32-bit pixels (byte 0 blue, 1 green, 2 red, 3 ignored; top row first, as
// TRGBTexture holds them) into packed BGR24, top row first: width * height * 3 bytes at out.
void ConvertBGRAToBGR24(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out);
inline void ConvertBGRAToBGR24(const TRGBTexture& frame, uint8_t* out) {
  ConvertBGRAToBGR24(frame.Data(), frame.Width(), frame.Height(), out);
}

// YUY2 and I420 frames (which SER has no colour id for) decoded to BGR24 for recording, with
// the image layer's decoders (the same colours the queue shows). One object per producer thread:
// it holds the 32-bit frame the decoder writes into, sized once by the constructor (the
// allocation happens there, never in Decode).
class TYuvToBGR24 {
 public:
  enum class TLayout { YUY2, I420, NV12, NV21 };
  // Throws std::bad_alloc when the frame cannot be allocated.
  TYuvToBGR24(TLayout layout, int32_t width, int32_t height);

  // Decodes one frame into out (width * height * 3 bytes). False, and out untouched, when the
  // buffer holds fewer bytes than the frame needs (or the layout cannot hold this size: I420
  // needs an even width and height; NV12 and NV21 take any size).
  bool Decode(const uint8_t* data, size_t size, uint8_t* out);
  // Bytes a source frame of this layout and size needs (0: impossible size).
  size_t SourceBytes() const { return source_bytes_; }

 private:
  TLayout layout_;
  TRGBTexture frame_;
  size_t source_bytes_ = 0;
};

}  // namespace orvista::record
