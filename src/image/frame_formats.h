// The raw formats the processing queue decodes, and the one place that turns a frame of any of
// them into the queue's working frame.
//
// Threads: a TFrameDecoder is used by one thread at a time (the queue's main thread); it owns
// whatever state a format's decoder keeps between frames (for example a decompressor handle),
// made on first use and kept. IsDecodableFormat may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/rgb_texture.h"

namespace orvista {

class TBayerDecoder;
class TJpegDecoder;

// How raw Bayer mosaics are turned into colour.
enum class TDebayerMethod : uint8_t {
  Bilinear,   // the mean of the nearest samples of each missing colour
  EdgeAware,  // interpolates along edges rather than across them
};

// What the user chooses about formats that carry more than the queue's eight bits a channel.
struct TRawDecodeOptions {
  // 16-bit samples (Y16 and the 16-bit Bayer codes) become the queue's byte as
  // min(sample >> Shift16, 255); 8, the default, keeps the top byte. Valid range 0..8.
  uint8_t Shift16 = 8;
  TDebayerMethod Debayer = TDebayerMethod::Bilinear;
};

// Whether the queue has a decoder for this frame code.
bool IsDecodableFormat(uint32_t FourCC);

class TFrameDecoder {
 public:
  TFrameDecoder();
  ~TFrameDecoder();
  TFrameDecoder(const TFrameDecoder&) = delete;
  TFrameDecoder& operator=(const TFrameDecoder&) = delete;

  void SetOptions(const TRawDecodeOptions& Options) { RawOptions = Options; }
  const TRawDecodeOptions& Options() const { return RawOptions; }

  // Decodes one frame of a decodable code into Texture, already sized to the frame, writing
  // byte 3 of every pixel as 0. Returns false with a message for the user when this frame cannot
  // be decoded (the texture may then hold part of it); a buffer shorter than the frame's bytes is
  // skipped as the decoders document and returns true.
  bool Decode(uint32_t FourCC, const uint8_t* Data, uint32_t Size, TRGBTexture& Texture,
              std::string& Error);

 private:
  TRawDecodeOptions RawOptions;
  std::unique_ptr<TJpegDecoder> Jpeg;    // MJPG: the decompressor, made on the first frame
  std::unique_ptr<TBayerDecoder> Bayer;  // Bayer: scratch rows, made on the first frame
};

}  // namespace orvista
