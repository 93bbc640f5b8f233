// Base of the canvases: objects that operate in place on one frame buffer.
#pragma once

#include "image/rgb_texture.h"

namespace orvista {

// Holds the texture a canvas works on. The texture is a reference, never owned; it is empty
// after construction and replaced for every frame by TRGBCanvas::SetTexture.
class TRGBCustomCanvas {
 public:
  TRGBCustomCanvas() = default;
  virtual ~TRGBCustomCanvas() = default;
  TRGBCustomCanvas(const TRGBCustomCanvas&) = delete;
  TRGBCustomCanvas& operator=(const TRGBCustomCanvas&) = delete;

  TRGBTexture* Texture = nullptr;
};

}  // namespace orvista
