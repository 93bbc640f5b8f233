/*
 * Hands one unowned frame pointer to three canvases, so SetTexture must run again when the frame
 * object changes.
 */
#include "image/rgb_canvas.h"

#include "image/convolution_filter.h"

namespace orvista {

TRGBCanvas::TRGBCanvas() { FilterCanvas.Filter = NullConvolutionFilter(); }

void TRGBCanvas::SetTexture(TRGBTexture* Frame) {
  Texture = Frame;
  OverlayCanvas.Texture = Frame;
  FilterCanvas.Texture = Frame;
}

}  // namespace orvista
