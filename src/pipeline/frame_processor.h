// The processing queue: the handler of every source's frame event. It decodes the raw bytes into
// WorkFrame, runs the stages in their fixed order under the switches of ProcessingOptions,
// renders DisplayFrame into the screen image, runs the capture step and records the timings.
//
// It owns every pipeline buffer and needs no widgets: the window that shows it implements
// TScreenView and TTrackingView, paints Screen() and Overlay(), and owns the TCaptureErrorLabel
// the queue reports unknown formats and rendering failures into. Everything runs on the Qt main
// thread.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/rgb_texture.h"
#include "pipeline/canvas_stages.h"
#include "pipeline/capture_error_label.h"
#include "pipeline/frame_stacker.h"
#include "pipeline/image_graph.h"
#include "pipeline/monotonic_clock.h"
#include "pipeline/processing_options.h"
#include "pipeline/screen_view.h"
#include "pipeline/subtract_filter.h"
#include "pipeline/target_tracker.h"
#include "pipeline/tracking_view.h"

namespace orvista {

class TFrameProcessor {
 public:
  // The views and the label must outlive the queue.
  TFrameProcessor(TScreenView& view, TTrackingView& tracking, TCaptureErrorLabel& errorLabel);
  ~TFrameProcessor();
  TFrameProcessor(const TFrameProcessor&) = delete;
  TFrameProcessor& operator=(const TFrameProcessor&) = delete;

  // The frame event handler (see the delivery contract in capture/video_source.h). Never throws:
  // an error inside a stage ends the frame, is reported through the view, and the next frame runs.
  void ProcessFrame(int32_t Width, int32_t Height, uint32_t FourCC, const uint8_t* Data,
                    uint32_t Size);

  // Sizes every buffer, both screen images and the subtraction filters for a frame size; the
  // reference frames become black. Throws std::bad_alloc when the buffers cannot be allocated;
  // the queue then retries with the next frame.
  void ResizeProcessing(int32_t Width, int32_t Height);

  // Copies DisplayFrame into the screen image. On failure stops the sources and raises the
  // rendering error; a success clears it. Returns whether the screen now shows DisplayFrame.
  bool RenderDisplayFrame();

  // The caption shown for a frame whose format code cannot be decoded. A code byte that is not
  // printable ASCII shows as '?'.
  static std::string UnsupportedFormatMessage(uint32_t FourCC);

  // The switch handler of the control panels: stores value under code (see TSwitchCode) with its
  // side effects. Clears accept to refuse a change (a stack-count change while a frame is busy,
  // or one whose stacking buffers cannot be allocated, which is also reported).
  void SetProcessingSwitch(int32_t Code, int32_t Value, bool& Accept);

  // Builds a new stacking ring of n buffers at the working frame's size; ignored while a frame is
  // being processed or another rebuild runs. Answers whether it ran.
  bool RebuildStackRing(int32_t n);

  // The reference-frame buttons: copy DisplayFrame as it is shown into the reference (the flat
  // button also computes the flat factors).
  void CaptureDarkFrame();
  void CaptureBiasFrame();
  void CaptureSecondaryDarkFrame();
  void CaptureFlatFrame();
  static constexpr const char* kRenderingErrorMessage =
      "Image Screen Rendering caused an error. Please restart Orvista.";

  // Set by start-up and by the switch handler; read by every frame.
  ProcessingOptions Options;

  // State that the window shows or that tests inspect.
  int32_t FrameWidth = 0;
  int32_t FrameHeight = 0;
  int32_t FrameCount = 0;
  bool FrameBusy = false;

  TRGBTexture WorkFrame;
  TRGBTexture DisplayFrame;
  TRGBTexture DarkFrame;
  TRGBTexture SecondaryDarkFrame;
  TRGBTexture BiasFrame;
  TRGBTexture FlatFrame;
  std::vector<float> FlatFactors;

  float FocusFactor = 0.0f;
  float BestFocusFactor = 0.0f;
  int32_t ProgressiveCount = 0;

  // Subtraction filters and the timing record; the filters' pins refer to the textures above.
  TzelImageGraph ProcessingGraph;
  TzelImageSubtractFilter DarkFilter;
  TzelImageSubtractFilter BiasFilter;
  TzelImageSubtractFilter SecondaryDarkFilter;

  // The stacking ring and its result.
  TFrameStacker Stacker;

  // The colour overlay, convolution filter and red/blue shift stages and their change handlers
  // (SetOverlayAdjustments, SetConvolutionFilter, SetChannelShift).
  TCanvasStages Canvas{Options};

  // Target tracking and image drift.
  TTargetTracker Tracker;
  // The click on the selection mark at (MarkerX, MarkerY) in img_screen coordinates: selects the
  // 64 x 64 target there in DisplayFrame. Answers whether a target was selected.
  bool SelectTarget(int32_t MarkerX, int32_t MarkerY) {
    return Tracker.SelectTarget(MarkerX, MarkerY, DisplayFrame);
  }

  // The six time points of the last completed frame: start, start, decoded, render start,
  // render end, end.
  TMonotonicMs LastTimePoints[6] = {};

  // The rows of one band of the stages from the dark subtraction to the colour overlay, which
  // run band by band on a frame of this width (even, at least 2).
  static size_t PixelStageBandRows(int32_t Width);

  // The clock of the frame timings; tests replace it.
  TMonotonicClock Clock = MonotonicNowMs;

  // The capture steps, supplied by the capture output layer (the main window binds them to its
  // capture controller); unset, they are skipped. StampCaptureTexts draws the overlay texts onto
  // the screen image of a frame that has a result while ckb_CaptureTexts is checked;
  // RunCaptureStep runs for every frame of a known format, with or without a result, and writes
  // the screen image when a still capture or a sequence frame is due. Both report their own
  // failures and do not throw.
  std::function<void(QImage&)> StampCaptureTexts;
  std::function<void(const QImage&)> RunCaptureStep;

  // img_screen (RGB32, the pixel layout of TRGBTexture) and img_overlay (transparent layer).
  const QImage& Screen() const { return ScreenImage; }
  QImage& Screen() { return ScreenImage; }
  const QImage& Overlay() const { return OverlayImage; }
  QImage& Overlay() { return OverlayImage; }

 private:
  void RunFrame(int32_t Width, int32_t Height, uint32_t FourCC, const uint8_t* Data, uint32_t Size);
  // The dark subtraction when dark is set (frame is then the work frame), bias subtraction, flat
  // correction, 2 x 2 grouping, secondary dark subtraction, amplification and colour overlay, as
  // switched on, band by band over frame.
  void RunPixelStages(TRGBTexture& frame, bool dark);
  void CopyDisplayInto(TRGBTexture& reference);
  void StackRebuildForSize(int32_t Width, int32_t Height);
  void ApplySwitch(int32_t Code, int32_t Value, bool& Accept);

  TScreenView& View;
  TCaptureErrorLabel& ErrorLabel;
  QImage ScreenImage;
  QImage OverlayImage;
};

}  // namespace orvista
