// The canvas container of the processing queue: owns the overlay and filter canvases and points
// all of them at the frame being processed with one call. Created once with the queue and kept
// for the whole run; it holds no frame buffers, so a frame-size change does not concern it.
#pragma once

#include "image/filter_canvas.h"
#include "image/overlay_canvas.h"
#include "image/rgb_custom_canvas.h"

namespace orvista {

class TRGBCanvas : public TRGBCustomCanvas {
 public:
  // Every sub-canvas starts with no texture; the filter canvas holds the default "NULL" kernel
  // (the identity) with all channels off, and no shift.
  TRGBCanvas();

  TRGBOverlayCanvas OverlayCanvas;
  TRGBFilterCanvas FilterCanvas;

  // Points the container and every sub-canvas at Frame (nullptr clears them).
  void SetTexture(TRGBTexture* Frame);
};

}  // namespace orvista
