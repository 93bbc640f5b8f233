// The INDI camera source's own preview: the newest frame sampled (nearest neighbour) into a small
// 32-bit picture for the preview surface, the frame fitted into the picture with its aspect kept
// and black bars. Only the pixels the picture shows are read, so a large frame costs no more than
// the picture's size; nothing here is the queue's decoding.
//
//   GREY / Y800       grey;
//   "Y16 "            grey from the top byte of each little-endian word (the queue's default);
//   Bayer, 8 and 16   colour from the 2 x 2 cell the sample falls in (red, the mean of the two
//                     greens, blue; 16-bit words by their top byte); a frame 1 sample wide or
//                     high is grey;
//   code 0            bottom-up BGR24, as the frame event has it;
//   "MJPG"            TurboJPEG's scaled decode (the largest of its scaling factors that fits the
//                     picture, fast DCT and upsampling), then sampled; a JPEG that does not
//                     decode gives a dark grey picture (kUndecodedPixel), the queue reports it.
//
// Threads: one thread at a time (the main thread's delivery tick). The picture's buffer and the
// decompressor are made on first use and kept.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/preview/preview_surface.h"

namespace orvista {

class TzelIndiPreviewRenderer {
 public:
  static constexpr uint32_t kUndecodedPixel = 0x404040;

  TzelIndiPreviewRenderer() = default;
  ~TzelIndiPreviewRenderer();
  TzelIndiPreviewRenderer(const TzelIndiPreviewRenderer&) = delete;
  TzelIndiPreviewRenderer& operator=(const TzelIndiPreviewRenderer&) = delete;

  // Renders the frame into a picture of pictureWidth x pictureHeight. False, keeping the last
  // picture, for a code this preview does not show, an empty picture or frame, or a buffer
  // shorter than the frame's bytes.
  bool Render(int32_t width, int32_t height, uint32_t fourcc, const uint8_t* data, uint32_t size,
              int32_t pictureWidth, int32_t pictureHeight);
  // The last picture rendered (empty before the first).
  TPreviewImage Picture() const {
    return {Pixels.data(), PictureWidth, PictureHeight, PictureWidth};
  }

 private:
  bool DecodeJpeg(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height);

  std::vector<uint32_t> Pixels;
  int32_t PictureWidth = 0;
  int32_t PictureHeight = 0;
  std::vector<uint32_t> Jpeg;  // the scaled decode, BGRX
  void* JpegHandle = nullptr;  // tjhandle
};

}  // namespace orvista
