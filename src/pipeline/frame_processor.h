// The processing queue: the handler of every source's frame event. It decodes the raw bytes into
// the working frame, runs the stages in their fixed order under the switches of
// ProcessingOptions, renders the display frame into the screen image, runs the capture step and
// records the timings.
//
// It owns every pipeline buffer and needs no widgets: the window that shows it implements
// TScreenView and TTrackingView, paints Screen() and Overlay(), and owns the TCaptureErrorLabel
// the queue reports unknown formats and rendering failures into. Everything runs on the Qt main
// thread.
//
// The queue reads top to bottom: its buffers, options and stage state are private and read
// through the const accessors below. The window changes the queue only through the four change
// handlers (SetProcessingSwitch, SetOverlayAdjustments, SetConvolutionFilter, SetChannelShift),
// SetCaptureTexts, the reference-frame operations (Capture*Frame, SelectTarget), the capture
// steps it binds, the SIMD switch and ResetFrameCount.
//
// Memory: every buffer a stage needs is allocated by ResizeProcessing or by the first frame that
// runs the stage after a resize or a change of its parameters, never per frame. A stage that
// fails (an allocation included) ends that frame with a message naming the stage; the reference
// frames and flat factors survive it, and the next frame runs normally. Only a failed resize
// makes the next frame resize again.
#pragma once

#include <QImage>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/frame_formats.h"
#include "image/rgb_texture.h"
#include "pipeline/canvas_stages.h"
#include "pipeline/capture_error_label.h"
#include "pipeline/focus_kernels.h"
#include "pipeline/frame_stacker.h"
#include "pipeline/image_graph.h"
#include "pipeline/monotonic_clock.h"
#include "pipeline/processing_options.h"
#include "pipeline/screen_view.h"
#include "pipeline/subtract_filter.h"
#include "pipeline/target_tracker.h"
#include "pipeline/tracking_view.h"

namespace orvista {

// The steps of a frame in queue order, as error messages name them.
enum class TQueueStage : int32_t {
  Resize,
  Decoding,
  DarkSubtraction,
  Stacking,
  BiasSubtraction,
  FlatCorrection,
  Grouping,
  SecondaryDarkSubtraction,
  OutputAmplification,
  ColourOverlay,
  ConvolutionFilter,
  RedBlueShift,
  FocusFactor,
  Tracking,
  DisplayUpdate,
  Rendering,
  CaptureTexts,
  Capture,
  Timings,
};
inline constexpr int32_t kQueueStageCount = static_cast<int32_t>(TQueueStage::Timings) + 1;

// The stage's name in messages ("Convolution Filter").
const char* QueueStageName(TQueueStage stage);

class TFrameProcessor {
 public:
  // The views and the label must outlive the queue.
  TFrameProcessor(TScreenView& view, TTrackingView& tracking, TCaptureErrorLabel& errorLabel);
  ~TFrameProcessor();
  TFrameProcessor(const TFrameProcessor&) = delete;
  TFrameProcessor& operator=(const TFrameProcessor&) = delete;

  // The frame event handler (see the delivery contract in capture/video_source.h). Never throws:
  // an error inside a stage ends the frame and is reported through the view as
  // "<stage>: <reason>"; the next frame runs normally. The first frame that completes after
  // such a report calls TScreenView::ClearError.
  void ProcessFrame(int32_t Width, int32_t Height, uint32_t FourCC, const uint8_t* Data,
                    uint32_t Size);

  // Sizes every buffer, both screen images, the stacking ring and result and the stages'
  // scratch buffers for a frame size, and binds the subtraction filters' pins; the reference
  // frames become black. Throws std::bad_alloc when the buffers cannot be allocated; the queue
  // then retries with the next frame.
  void ResizeProcessing(int32_t Width, int32_t Height);

  // Copies the display frame into the screen image. On failure stops the sources and raises the
  // rendering error; a success clears it. Returns whether the screen now shows the display frame.
  bool RenderDisplayFrame();

  // The caption shown for a frame whose format code cannot be decoded. A code byte that is not
  // printable ASCII shows as '?'.
  static std::string UnsupportedFormatMessage(uint32_t FourCC);
  static constexpr const char* kRenderingErrorMessage =
      "Image Screen Rendering caused an error. Please restart Orvista.";

  // ---- The change handlers (the control panels and tool dialogs call them between frames) ----

  // The switch handler of the control panels: stores value under code (see TSwitchCode) with its
  // side effects. Clears accept to refuse a change (a stack-count change while a frame is busy,
  // or one whose stacking buffers cannot be allocated, which is also reported).
  void SetProcessingSwitch(int32_t Code, int32_t Value, bool& Accept);
  // The colour overlay dialog: the three channels' contrast, brightness and gamma.
  void SetOverlayAdjustments(const ChannelAdjustment& Red, const ChannelAdjustment& Green,
                             const ChannelAdjustment& Blue);
  // The filter dialog: the kernel and the channels it is applied to.
  void SetConvolutionFilter(const ConvolutionFilter& Filter, bool Red, bool Green, bool Blue);
  // The shift dialog: the red and blue offsets in pixels.
  void SetChannelShift(int32_t RedX, int32_t RedY, int32_t BlueX, int32_t BlueY);
  // ckb_CaptureTexts: whether the capture texts are stamped onto frames with a result.
  void SetCaptureTexts(bool On);

  // Builds a new stacking ring of n buffers at the working frame's size; ignored while a frame is
  // being processed or another rebuild runs. Answers whether it ran. Throws std::bad_alloc when
  // the buffers cannot be allocated (the old ring then stays).
  bool RebuildStackRing(int32_t n);

  // ---- Reference frames, target, counter, capture steps, SIMD switch ----

  // The reference-frame buttons: copy the display frame as it is shown into the reference (the
  // flat button also computes the flat factors).
  void CaptureDarkFrame();
  void CaptureBiasFrame();
  void CaptureSecondaryDarkFrame();
  void CaptureFlatFrame();
  // The click on the selection mark at (MarkerX, MarkerY) in img_screen coordinates: selects the
  // 64 x 64 target there in the display frame. Answers whether a target was selected.
  bool SelectTarget(int32_t MarkerX, int32_t MarkerY) {
    return TargetTracker.SelectTarget(MarkerX, MarkerY, DisplayBuffer);
  }
  // Another device was picked: the frame counter starts again from Start (0 but in tests) and
  // the view shows it; the busy drops start again from 0.
  void ResetFrameCount(uint64_t Start = 0);

  // The capture steps, supplied by the capture output layer (the main window binds them to its
  // capture controller); unset, they are skipped. Stamp draws the overlay texts onto the screen
  // image of a frame that has a result while the capture texts are on (SetCaptureTexts); Run
  // runs for every frame of a known format, with or without a result, and writes the screen
  // image when a still capture or a sequence frame is due. Both report their own failures.
  void BindCaptureSteps(std::function<void(QImage&)> Stamp, std::function<void(const QImage&)> Run);

  // How 16-bit and Bayer frames are decoded (the source's format dialog chooses); read by the
  // next frame.
  void SetRawDecodeOptions(const TRawDecodeOptions& Options) { Decoder.SetOptions(Options); }
  const TRawDecodeOptions& RawDecodeOptions() const { return Decoder.Options(); }

  // The SIMD switch of the performance window (TzelImageGraph::SetSIMD on the filter graph).
  void SetSIMD(int32_t Mode) { Graph.SetSIMD(Mode); }

  // The clock of the frame timings and of the subtraction filters' run times; tests replace it.
  void SetClock(const TMonotonicClock& Clock);

  // ---- What the window shows and tests inspect ----

  const ProcessingOptions& Options() const { return CurrentOptions; }
  int32_t FrameWidth() const { return BufferWidth; }
  int32_t FrameHeight() const { return BufferHeight; }
  uint64_t FrameCount() const { return FramesReceived; }
  // Frames dropped because they arrived while another was being processed (FrameBusy), since
  // the last ResetFrameCount.
  uint64_t BusyDropCount() const { return BusyDrops; }
  bool FrameBusy() const { return Busy; }

  const TRGBTexture& WorkFrame() const { return WorkBuffer; }
  const TRGBTexture& DisplayFrame() const { return DisplayBuffer; }
  const TRGBTexture& DarkFrame() const { return DarkReference; }
  const TRGBTexture& SecondaryDarkFrame() const { return SecondaryDarkReference; }
  const TRGBTexture& BiasFrame() const { return BiasReference; }
  const TRGBTexture& FlatFrame() const { return FlatReference; }
  const std::vector<float>& FlatFactors() const { return FlatFactorValues; }

  float FocusFactor() const { return FocusValue; }
  float BestFocusFactor() const { return BestFocusValue; }
  int32_t ProgressiveCount() const { return ProgressiveFrames; }

  // The subtraction filters and the timing record the performance window reads.
  const TzelImageGraph& ProcessingGraph() const { return Graph; }
  const TzelImageSubtractFilter& DarkFilter() const { return DarkSubtraction; }
  const TzelImageSubtractFilter& BiasFilter() const { return BiasSubtraction; }
  const TzelImageSubtractFilter& SecondaryDarkFilter() const { return SecondaryDarkSubtraction; }
  const TFrameStacker& Stacker() const { return StackStage; }
  const TCanvasStages& Canvas() const { return CanvasStages; }
  const TTargetTracker& Tracker() const { return TargetTracker; }

  // The six time points of the last completed frame: start, start, decoded, render start,
  // render end, end.
  const std::array<TMonotonicMs, 6>& LastTimePoints() const { return TimePoints; }

  // The rows of one band of the stages from the dark subtraction to the colour overlay, which
  // run band by band on a frame of this width (even, at least 2).
  static size_t PixelStageBandRows(int32_t Width);

  // img_screen (RGB32, the pixel layout of TRGBTexture) and img_overlay (transparent layer). The
  // window paints both and draws the alignment guides into the overlay.
  const QImage& Screen() const { return ScreenImage; }
  QImage& Screen() { return ScreenImage; }
  const QImage& Overlay() const { return OverlayImage; }
  QImage& Overlay() { return OverlayImage; }

 private:
  void RunFrame(int32_t Width, int32_t Height, uint32_t FourCC, const uint8_t* Data, uint32_t Size);
  // The dark subtraction when dark is set (frame is then the working frame), bias subtraction,
  // flat correction, 2 x 2 grouping, secondary dark subtraction, amplification and colour
  // overlay, as switched on, band by band over frame.
  void RunPixelStages(TRGBTexture& frame, bool dark);
  // reason: the exception's text, or nullptr for a failed allocation.
  void ReportStageError(TQueueStage stage, const char* reason);
  void CopyDisplayInto(TRGBTexture& reference);
  void StackRebuildForSize(int32_t Width, int32_t Height);
  // Binds the subtraction filters' pins to the textures the queue runs them on: the working
  // frame, or the stacked result for bias and secondary dark while stacking is on.
  void BindFilterPins();
  void ApplySwitch(int32_t Code, int32_t Value, bool& Accept);

  TScreenView& View;
  TCaptureErrorLabel& ErrorLabel;

  ProcessingOptions CurrentOptions;
  int32_t BufferWidth = 0;
  int32_t BufferHeight = 0;
  uint64_t FramesReceived = 0;
  uint64_t BusyDrops = 0;
  bool Busy = false;
  // The step the frame in progress is in, for the message when it fails, and each step's
  // messages for a failed allocation and for a failure whose reason cannot be added.
  TQueueStage Stage = TQueueStage::Resize;
  std::array<std::string, kQueueStageCount> OutOfMemoryMessages;
  std::array<std::string, kQueueStageCount> FailureMessages;
  // A stage error was reported and no frame has completed since.
  bool StageErrorShown = false;

  TFrameDecoder Decoder;
  TRGBTexture WorkBuffer;
  TRGBTexture DisplayBuffer;
  TRGBTexture DarkReference;
  TRGBTexture SecondaryDarkReference;
  TRGBTexture BiasReference;
  TRGBTexture FlatReference;
  std::vector<float> FlatFactorValues;

  float FocusValue = 0.0f;
  float BestFocusValue = 0.0f;
  int32_t ProgressiveFrames = 0;
  TFocusScratch FocusScratch;

  // Subtraction filters and the timing record; the filters' pins refer to the textures above.
  TzelImageGraph Graph;
  TzelImageSubtractFilter DarkSubtraction;
  TzelImageSubtractFilter BiasSubtraction;
  TzelImageSubtractFilter SecondaryDarkSubtraction;

  TFrameStacker StackStage;
  TCanvasStages CanvasStages{CurrentOptions};
  TTargetTracker TargetTracker;

  std::array<TMonotonicMs, 6> TimePoints = {};
  TMonotonicClock FrameClock = MonotonicNowMs;

  std::function<void(QImage&)> StampCaptureTexts;
  std::function<void(const QImage&)> RunCaptureStep;

  QImage ScreenImage;
  QImage OverlayImage;
};

}  // namespace orvista
