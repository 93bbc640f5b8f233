// The queue's three canvas stages (colour overlay, convolution filter, red/blue shift) and the
// change handlers the control panels call for them. Owns the canvas container of the queue.
// Main thread only: the handlers run between frames and take effect with the next frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/channel_adjustment.h"
#include "image/convolution_filter.h"
#include "image/rgb_canvas.h"
#include "image/rgb_texture.h"
#include "pipeline/processing_options.h"

namespace orvista {

class TCanvasStages {
 public:
  // Options holds the overlay values; it must outlive this object (the queue owns both).
  explicit TCanvasStages(ProcessingOptions& Options);

  TRGBCanvas FrameCanvas;

  // The colour overlay stage: applies Options.OverlayAdjustments to Frame in place, to pixels
  // [First, First + Count) only when given (a band of rows).
  void ApplyColourOverlay(TRGBTexture& Frame, size_t First = 0, size_t Count = SIZE_MAX);
  // The convolution filter stage: filters Frame in place with the kernel last set.
  void ApplyConvolutionFilter(TRGBTexture& Frame);
  // The red/blue shift stage. Always moves both red and blue, whatever channels the filter
  // dialog selected; those channel flags are never touched, so they hold even when the shift
  // fails.
  void ApplyChannelShift(TRGBTexture& Frame);

  // Handler of the colour overlay dialog: stores the three triples into the options.
  void SetOverlayAdjustments(const ChannelAdjustment& Red, const ChannelAdjustment& Green,
                             const ChannelAdjustment& Blue);
  // Handler of the filter dialog: the kernel and the channels it is applied to.
  void SetConvolutionFilter(const ConvolutionFilter& Filter, bool Red, bool Green, bool Blue);
  // Handler of the shift dialog: the red and blue offsets in pixels.
  void SetChannelShift(int32_t RedX, int32_t RedY, int32_t BlueX, int32_t BlueY);

 private:
  ProcessingOptions& Options;
};

}  // namespace orvista
