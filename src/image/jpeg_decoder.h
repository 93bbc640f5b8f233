// MJPG frames (one baseline or progressive JPEG each) decoded by libjpeg-turbo's TurboJPEG API
// straight into the queue's working frame: blue, green, red and byte 3 = 0 per pixel, top row
// first.
//
// A JPEG that cannot be decoded (corrupt, truncated, a decoder warning other than the two below,
// a colour space with no conversion to RGB) or whose size differs from the frame's is an error of
// that frame: Decode returns false with a message for the user and the next frame decodes
// normally. Two warnings are benign and such frames decode normally, since the picture is whole:
// bytes that are no marker between the header's segments (dropped before decoding) and bytes
// skipped before the end-of-image marker after the last scan (many webcams pad their frames so).
// Frames without Huffman tables (many webcams leave out the standard ones) decode with the
// standard tables, which libjpeg-turbo supplies.
//
// Threads: one thread at a time (the queue's). The decompressor handle is made on the first
// frame and kept until the decoder is destroyed (a frame that fails drops it: the next frame
// makes a new one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/rgb_texture.h"

namespace orvista {

// pixels[i] &= 0x00FFFFFF for i < count (fourth_byte_kernels.cpp, one Highway body).
void ClearFourthBytes(uint32_t* pixels, size_t count);

class TJpegDecoder {
 public:
  TJpegDecoder() = default;
  ~TJpegDecoder();
  TJpegDecoder(const TJpegDecoder&) = delete;
  TJpegDecoder& operator=(const TJpegDecoder&) = delete;

  // Decodes Data[0, Size) into Texture, already sized to the frame. On false the texture may hold
  // part of the frame.
  bool Decode(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, std::string& Error);

 private:
  void Fail(void* FailedHandle, std::string& Error);
  bool DropHeaderJunk(const uint8_t* Data, size_t Size);

  void* Handle = nullptr;        // the tjhandle, made on first use
  std::vector<uint8_t> Cleaned;  // a frame without its header junk (kept to reuse its memory)
};

}  // namespace orvista
