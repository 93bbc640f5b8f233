/*
 * Each stage points the one shared canvas at the frame before running its operation on it. Overlay
 * values live in the options and reach the canvas when that stage runs; the kernel, channel flags
 * and shift offsets stay in the filter canvas between frames.
 */
#include "pipeline/canvas_stages.h"

namespace orvista {

TCanvasStages::TCanvasStages(ProcessingOptions& options) : Options(options) {}

void TCanvasStages::ApplyColourOverlay(TRGBTexture& Frame, size_t First, size_t Count) {
  FrameCanvas.SetTexture(&Frame);
  TRGBOverlayCanvas& overlay = FrameCanvas.OverlayCanvas;
  // Copied afresh on each call, so values set directly on the overlay canvas are overwritten and a
  // change to the options needs no further call.
  overlay.Red = Options.OverlayAdjustments.Red;
  overlay.Green = Options.OverlayAdjustments.Green;
  overlay.Blue = Options.OverlayAdjustments.Blue;
  overlay.ApplyRange(First, Count);
}

void TCanvasStages::ApplyConvolutionFilter(TRGBTexture& Frame) {
  FrameCanvas.SetTexture(&Frame);
  FrameCanvas.FilterCanvas.Apply();
}

void TCanvasStages::ApplyChannelShift(TRGBTexture& Frame) {
  FrameCanvas.SetTexture(&Frame);
  FrameCanvas.FilterCanvas.ShiftChannels(true, true);
}

void TCanvasStages::SetOverlayAdjustments(const ChannelAdjustment& Red,
                                          const ChannelAdjustment& Green,
                                          const ChannelAdjustment& Blue) {
  Options.OverlayAdjustments.Red = Red;
  Options.OverlayAdjustments.Green = Green;
  Options.OverlayAdjustments.Blue = Blue;
}

void TCanvasStages::SetConvolutionFilter(const ConvolutionFilter& Filter, bool Red, bool Green,
                                         bool Blue) {
  TRGBFilterCanvas& filter = FrameCanvas.FilterCanvas;
  filter.Filter = Filter;
  filter.RedEnabled = Red;
  filter.GreenEnabled = Green;
  filter.BlueEnabled = Blue;
}

// Writes different fields of the shared filter canvas than SetConvolutionFilter, so neither
// handler undoes the other's settings.
void TCanvasStages::SetChannelShift(int32_t RedX, int32_t RedY, int32_t BlueX, int32_t BlueY) {
  TRGBFilterCanvas& filter = FrameCanvas.FilterCanvas;
  filter.RedShiftX = RedX;
  filter.RedShiftY = RedY;
  filter.BlueShiftX = BlueX;
  filter.BlueShiftY = BlueY;
}

}  // namespace orvista
