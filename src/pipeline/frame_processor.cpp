#include "pipeline/frame_processor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "image/fourcc.h"
#include "image/frame_formats.h"
#include "image/kernel_tuning.h"
#include "pipeline/flat_correction.h"
#include "pipeline/focus_stage.h"
#include "product_info.h"

namespace orvista {
namespace {

// Clears FrameBusy however the frame ends.
class BusyScope {
 public:
  explicit BusyScope(bool& flag) : Flag(flag) { Flag = true; }
  ~BusyScope() { Flag = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& Flag;
};

}  // namespace

const char* QueueStageName(TQueueStage stage) {
  switch (stage) {
    case TQueueStage::Resize:
      return "Frame Size Change";
    case TQueueStage::Decoding:
      return "Frame Decoding";
    case TQueueStage::DarkSubtraction:
      return "Dark Frame Subtraction";
    case TQueueStage::Stacking:
      return "Frame Stacking";
    case TQueueStage::BiasSubtraction:
      return "Bias Frame Subtraction";
    case TQueueStage::FlatCorrection:
      return "Flat Frame Correction";
    case TQueueStage::Grouping:
      return "2x2 Pixel Grouping";
    case TQueueStage::SecondaryDarkSubtraction:
      return "Sec. Dark Frame Subtraction";
    case TQueueStage::OutputAmplification:
      return "Output Amplification";
    case TQueueStage::ColourOverlay:
      return "Color Overlay";
    case TQueueStage::ConvolutionFilter:
      return "Convolution Filter";
    case TQueueStage::RedBlueShift:
      return "Red/Blue Shift";
    case TQueueStage::FocusFactor:
      return "Focus Factor";
    case TQueueStage::Tracking:
      return "Target Tracking";
    case TQueueStage::DisplayUpdate:
      return "Progressive Stacking";
    case TQueueStage::Rendering:
      return "Screen Rendering";
    case TQueueStage::CaptureTexts:
      return "Capture Texts";
    case TQueueStage::Capture:
      return "Capture";
    case TQueueStage::Timings:
      return "Timings";
  }
  return "Frame Processing";
}

TFrameProcessor::TFrameProcessor(TScreenView& view, TTrackingView& tracking,
                                 TCaptureErrorLabel& errorLabel)
    : View(view), ErrorLabel(errorLabel), TargetTracker(tracking) {
  // Made now: when memory runs out, a message built then would need memory too.
  for (int32_t i = 0; i < kQueueStageCount; ++i) {
    const auto stage = static_cast<TQueueStage>(i);
    OutOfMemoryMessages[static_cast<size_t>(i)] =
        std::string(QueueStageName(stage)) +
        (stage == TQueueStage::Resize
             ? ": not enough memory for the buffers of this frame size; the next frame tries "
               "again."
             : ": not enough memory; the frame was skipped.");
    FailureMessages[static_cast<size_t>(i)] =
        std::string(QueueStageName(stage)) + ": failed; the frame was skipped.";
  }
  DarkSubtraction.Caption = "Dark Frame Subtraction";
  BiasSubtraction.Caption = "Bias Frame Subtraction";
  SecondaryDarkSubtraction.Caption = "Sec. Dark Frame Subtraction";
}
TFrameProcessor::~TFrameProcessor() = default;

std::string TFrameProcessor::UnsupportedFormatMessage(uint32_t FourCC) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", FourCC);
  return std::string("FOURCC NOT SUPPORTED: (0x") + hex + ")" + FourCCChars(FourCC) +
         ". Please contact " + product::kMaker + " on " + product::kSupportEmail +
         " and report this issue... Thank you for your cooperation.";
}

void TFrameProcessor::ProcessFrame(int32_t Width, int32_t Height, uint32_t FourCC,
                                   const uint8_t* Data, uint32_t Size) {
  // A frame that arrives while another is being processed is dropped and not counted as
  // received; it counts among the busy drops.
  if (Busy) {
    ++BusyDrops;
    return;
  }
  BusyScope busy(Busy);
  Stage = TQueueStage::Resize;
  try {
    RunFrame(Width, Height, FourCC, Data, Size);
  } catch (const std::bad_alloc&) {
    // Only the stage fails: its buffers are made on its next use, every other buffer stays.
    ReportStageError(Stage, nullptr);
  } catch (const std::exception& e) {
    ReportStageError(Stage, e.what());
  } catch (...) {
    ReportStageError(Stage, "unknown error");
  }
}

void TFrameProcessor::ReportStageError(TQueueStage stage, const char* reason) {
  StageErrorShown = true;
  const size_t i = static_cast<size_t>(stage);
  // The window's own failure to show the message must not leave the frame handler.
  try {
    if (reason == nullptr) {
      View.ReportError(OutOfMemoryMessages[i]);
      return;
    }
    try {
      View.ReportError(std::string(QueueStageName(stage)) + ": " + reason);
    } catch (const std::bad_alloc&) {
      View.ReportError(FailureMessages[i]);
    }
  } catch (...) {
  }
}

void TFrameProcessor::RunFrame(int32_t Width, int32_t Height, uint32_t FourCC, const uint8_t* Data,
                               uint32_t Size) {
  const TMonotonicMs t0 = FrameClock();

  ++FramesReceived;
  View.FrameCountChanged(FramesReceived);

  // Resize before the format check: a frame of an unknown format still resizes the buffers.
  if (Width != BufferWidth || Height != BufferHeight) ResizeProcessing(Width, Height);

  Stage = TQueueStage::Decoding;
  if (!IsDecodableFormat(FourCC)) {
    ErrorLabel.Raise(TCaptureErrorKind::Format, UnsupportedFormatMessage(FourCC));
    return;
  }
  // Byte 3 of the working frame is always 0: the resize fills it with 0 and every stage keeps
  // byte 3 or writes 0 (rgb_texture.h), so the decoders write it as 0 instead of reading the old
  // frame. A frame that cannot be decoded (a corrupt compressed frame) ends here with its reason.
  std::string decodeError;
  if (!Decoder.Decode(FourCC, Data, Size, WorkBuffer, decodeError)) {
    ErrorLabel.Raise(TCaptureErrorKind::Format, FourCCChars(FourCC) + ": " + decodeError);
    return;
  }
  ErrorLabel.Clear(TCaptureErrorKind::Format);
  const TMonotonicMs tDecoded = FrameClock();

  const ProcessingOptions& o = CurrentOptions;
  // Without stacking the dark subtraction runs band by band with the stages after it.
  const bool darkInBands = o.SubtractDarkFrame && !o.StackFrames;
  if (o.SubtractDarkFrame && !darkInBands) {
    Stage = TQueueStage::DarkSubtraction;
    DarkSubtraction.RecordRunTime(
        DarkSubtraction.RunWindow(WorkBuffer, DarkReference, WorkBuffer, 0, SIZE_MAX));
  }

  // Stacking may withhold the frame until its block is complete.
  TRGBTexture* result = &WorkBuffer;
  if (o.StackFrames) {
    Stage = TQueueStage::Stacking;
    result = StackStage.StackStep(WorkBuffer, o.StackAmplitude, o.StackMinimum);
  }

  if (result != nullptr) {
    // Bias and secondary dark work in place on whatever the stacking stage answered.
    RunPixelStages(*result, darkInBands);
    if (o.ApplyFilter) {
      Stage = TQueueStage::ConvolutionFilter;
      CanvasStages.ApplyConvolutionFilter(*result);
    }
    if (o.RedBlueShift) {
      Stage = TQueueStage::RedBlueShift;
      CanvasStages.ApplyChannelShift(*result);
    }
    // The focus factor is measured on every frame that has a result, whatever the switches.
    Stage = TQueueStage::FocusFactor;
    UpdateFocusFactor(*result, FocusValue, View, FocusScratch);
    if (o.TrackTarget) {
      Stage = TQueueStage::Tracking;
      TargetTracker.TrackStep(*result, o.DriftImage);
    }

    // A frame the low-focus test discards leaves the display frame unchanged but is still
    // rendered. The test runs only while its switch is on, because it also raises the best value.
    Stage = TQueueStage::DisplayUpdate;
    const bool discard = o.DiscardLowFocus && IsLowFocus(FocusValue, BestFocusValue);
    if (!discard) {
      if (o.ProgressiveStack) {
        ProgressiveFrames = AccumulateProgressive(DisplayBuffer, *result, ProgressiveFrames);
        View.ProgressiveCountChanged(ProgressiveFrames);
      } else {
        // Copy as many pixels as the result has (never more than the display holds).
        const size_t n = std::min(result->PixelCount(), DisplayBuffer.PixelCount());
        if (n > 0) std::memcpy(DisplayBuffer.Data(), result->Data(), n * sizeof(uint32_t));
      }
    }
  }

  const TMonotonicMs tRenderStart = FrameClock();
  TMonotonicMs tRenderEnd = tRenderStart;
  if (result != nullptr) {
    Stage = TQueueStage::Rendering;
    RenderDisplayFrame();
    tRenderEnd = FrameClock();
  }

  // The capture texts go onto the screen, so the screen and every file written below carry them.
  if (result != nullptr && StampCaptureTexts && o.CaptureTexts) {
    Stage = TQueueStage::CaptureTexts;
    StampCaptureTexts(ScreenImage);
    View.ScreenUpdated();
  }
  // Also for a frame without a result: a due capture writes the picture already shown.
  Stage = TQueueStage::Capture;
  if (RunCaptureStep) RunCaptureStep(ScreenImage);

  Stage = TQueueStage::Timings;
  const TMonotonicMs tEnd = FrameClock();
  TimePoints = {t0, t0, tDecoded, tRenderStart, tRenderEnd, tEnd};
  Graph.RecordTimings(t0, t0, tDecoded, tRenderStart, tRenderEnd, tEnd);

  // Every stage ran: whatever made one fail before has ended.
  if (StageErrorShown && result != nullptr) {
    StageErrorShown = false;
    View.ClearError();
  }
}

size_t TFrameProcessor::PixelStageBandRows(int32_t Width) {
  const size_t width = static_cast<size_t>(std::max(Width, 1));
  return std::max<size_t>(2,
                          (kPixelStageBandBytes / (width * sizeof(uint32_t))) & ~size_t{1});
}

void TFrameProcessor::RunPixelStages(TRGBTexture& frame, bool dark) {
  const ProcessingOptions& o = CurrentOptions;
  const bool bias = o.SubtractBias;
  const bool flat = o.ApplyFlatCorrection;
  const bool bin = o.DownSample;
  const bool secondary = o.SubtractSecondaryDarkFrame;
  const bool amplify = o.OutputAmplitude > 1;
  const bool overlay = o.ColorOverlay;
  if (!(dark || bias || flat || bin || secondary || amplify || overlay)) return;
  // Each of these stages works on every pixel (grouping on 2 x 2 blocks) by itself, so they run
  // band by band: a band of rows goes through all of them while it is in the cache, instead of
  // the whole frame passing through memory once per stage. Bands start on even rows so that
  // grouping sees whole blocks. The subtraction filters record one frame's total time.
  const size_t width = static_cast<size_t>(std::max(frame.Width(), 1));
  const size_t height = static_cast<size_t>(std::max(frame.Height(), 0));
  const size_t bandRows = PixelStageBandRows(frame.Width());
  TMonotonicMs darkMs = 0, biasMs = 0, secondaryMs = 0;
  for (size_t row = 0; row < height; row += bandRows) {
    const size_t rows = std::min(bandRows, height - row);
    const size_t first = row * width, count = rows * width;
    if (dark) {
      Stage = TQueueStage::DarkSubtraction;
      darkMs += DarkSubtraction.RunWindow(WorkBuffer, DarkReference, WorkBuffer, first, count);
    }
    if (bias) {
      Stage = TQueueStage::BiasSubtraction;
      biasMs += BiasSubtraction.RunWindow(frame, BiasReference, frame, first, count);
    }
    if (flat) {
      Stage = TQueueStage::FlatCorrection;
      FlatCorrect(frame, FlatFactorValues, first, count);
    }
    if (bin) {
      Stage = TQueueStage::Grouping;
      BinPixels2x2(frame, static_cast<int32_t>(row), static_cast<int32_t>(rows));
    }
    if (secondary) {
      Stage = TQueueStage::SecondaryDarkSubtraction;
      secondaryMs +=
          SecondaryDarkSubtraction.RunWindow(frame, SecondaryDarkReference, frame, first, count);
    }
    if (amplify) {
      Stage = TQueueStage::OutputAmplification;
      AmplifyFrame(frame, o.OutputAmplitude, first, count);
    }
    if (overlay) {
      Stage = TQueueStage::ColourOverlay;
      CanvasStages.ApplyColourOverlay(frame, first, count);
    }
  }
  if (dark) DarkSubtraction.RecordRunTime(darkMs);
  if (bias) BiasSubtraction.RecordRunTime(biasMs);
  if (secondary) SecondaryDarkSubtraction.RecordRunTime(secondaryMs);
}

void TFrameProcessor::ResizeProcessing(int32_t Width, int32_t Height) {
  BufferWidth = Width;
  BufferHeight = Height;
  try {
    for (QImage* image : {&ScreenImage, &OverlayImage}) {
      const QImage::Format format =
          image == &ScreenImage ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
      *image = QImage(Width > 0 ? Width : 0, Height > 0 ? Height : 0, format);
      // The screen starts black; the overlay starts fully transparent (black with alpha 0).
      if (!image->isNull()) image->fill(image == &ScreenImage ? 0xFF000000u : 0u);
    }
    View.ScreenResized(Width, Height);

    for (TRGBTexture* t : {&WorkBuffer, &DisplayBuffer, &DarkReference, &SecondaryDarkReference,
                           &BiasReference, &FlatReference}) {
      t->SetSize(Width, Height);
      t->Depalettize();
      t->Fill(0);
    }
    FlatFactorValues.resize(WorkBuffer.PixelCount(), 0.0f);

    Graph.Add(&DarkSubtraction);
    Graph.Add(&BiasSubtraction);
    Graph.Add(&SecondaryDarkSubtraction);

    // The stacking buffers follow the frame size, so no stage ever copies or combines buffers of
    // different sizes; a block in progress starts again.
    StackRebuildForSize(Width, Height);
    // The focus measurement's row.
    if (FocusScratch.Grey.size() < static_cast<size_t>(std::max(Width, 0)))
      FocusScratch.Grey.resize(static_cast<size_t>(Width));
  } catch (...) {
    // The buffers may now disagree in size: the next frame must resize again.
    BufferWidth = BufferHeight = -1;
    throw;
  }
  BindFilterPins();
  FocusValue = 0.0f;
}

void TFrameProcessor::BindFilterPins() {
  const std::string in = "PIN_IN", frame = "PIN_FRAME", out = "PIN_OUT";
  DarkSubtraction.SetInput(in, &WorkBuffer);
  DarkSubtraction.SetInput(frame, &DarkReference);
  DarkSubtraction.SetOutput(out, &WorkBuffer);
  TRGBTexture* result = CurrentOptions.StackFrames && StackStage.StackResult
                            ? StackStage.StackResult.get()
                            : &WorkBuffer;
  BiasSubtraction.SetInput(frame, &BiasReference);
  SecondaryDarkSubtraction.SetInput(frame, &SecondaryDarkReference);
  for (TzelImageSubtractFilter* f : {&BiasSubtraction, &SecondaryDarkSubtraction}) {
    f->SetInput(in, result);
    f->SetOutput(out, result);
  }
}

void TFrameProcessor::StackRebuildForSize(int32_t Width, int32_t Height) {
  StackStage.RebuildStackRing(CurrentOptions.StackCount, Width, Height);
  StackStage.ResizeResult(Width, Height);
}

bool TFrameProcessor::RebuildStackRing(int32_t n) {
  if (Busy) return false;
  const bool rebuilt = StackStage.RebuildStackRing(n, WorkBuffer.Width(), WorkBuffer.Height());
  if (rebuilt) BindFilterPins();
  return rebuilt;
}

void TFrameProcessor::SetProcessingSwitch(int32_t Code, int32_t Value, bool& Accept) {
  try {
    ApplySwitch(Code, Value, Accept);
  } catch (const std::bad_alloc&) {
    // The stacking ring for the new count could not be allocated: the old ring and count stay.
    Accept = false;
    try {
      View.ReportError("Not enough memory for the stacking buffers of " +
                       std::to_string(WorkBuffer.Width()) + " x " +
                       std::to_string(WorkBuffer.Height()) + " pixel frames.");
    } catch (const std::bad_alloc&) {
      View.ReportError(OutOfMemoryMessages[static_cast<size_t>(TQueueStage::Stacking)]);
    }
  }
}

void TFrameProcessor::SetOverlayAdjustments(const ChannelAdjustment& Red,
                                            const ChannelAdjustment& Green,
                                            const ChannelAdjustment& Blue) {
  CanvasStages.SetOverlayAdjustments(Red, Green, Blue);
}

void TFrameProcessor::SetConvolutionFilter(const ConvolutionFilter& Filter, bool Red, bool Green,
                                           bool Blue) {
  CanvasStages.SetConvolutionFilter(Filter, Red, Green, Blue);
}

void TFrameProcessor::SetChannelShift(int32_t RedX, int32_t RedY, int32_t BlueX, int32_t BlueY) {
  CanvasStages.SetChannelShift(RedX, RedY, BlueX, BlueY);
}

void TFrameProcessor::SetCaptureTexts(bool On) { CurrentOptions.CaptureTexts = On; }

void TFrameProcessor::SetClock(const TMonotonicClock& Clock) {
  FrameClock = Clock;
  for (TzelImageSubtractFilter* f : {&DarkSubtraction, &BiasSubtraction, &SecondaryDarkSubtraction})
    f->Clock = Clock;
}

void TFrameProcessor::ResetFrameCount(uint64_t Start) {
  FramesReceived = Start;
  BusyDrops = 0;
  View.FrameCountChanged(FramesReceived);
}

void TFrameProcessor::BindCaptureSteps(std::function<void(QImage&)> Stamp,
                                       std::function<void(const QImage&)> Run) {
  StampCaptureTexts = std::move(Stamp);
  RunCaptureStep = std::move(Run);
}

void TFrameProcessor::ApplySwitch(int32_t Code, int32_t Value, bool& Accept) {
  const bool on = Value != 0;
  switch (Code) {
    case kSwitchSubtractDark:
      CurrentOptions.SubtractDarkFrame = on;
      DarkSubtraction.Enabled = on;
      break;
    case kSwitchStackFrames:
      RebuildStackRing(CurrentOptions.StackCount);
      CurrentOptions.StackFrames = on;
      BindFilterPins();
      break;
    case kSwitchStackCount:
      if (Busy) {
        Accept = false;
        return;
      }
      RebuildStackRing(Value);
      CurrentOptions.StackCount = Value;
      break;
    case kSwitchStackAmplitude:
      CurrentOptions.StackAmplitude = Value;
      break;
    case kSwitchStackMinimum:
      CurrentOptions.StackMinimum = on;
      break;
    case kSwitchSubtractBias:
      CurrentOptions.SubtractBias = on;
      BiasSubtraction.Enabled = on;
      break;
    case kSwitchFlatCorrection:
      CurrentOptions.ApplyFlatCorrection = on;
      break;
    case kSwitchDownSample:
      CurrentOptions.DownSample = on;
      break;
    case kSwitchSubtractSecondaryDark:
      CurrentOptions.SubtractSecondaryDarkFrame = on;
      SecondaryDarkSubtraction.Enabled = on;
      break;
    case kSwitchOutputAmplitude:
      CurrentOptions.OutputAmplitude = Value;
      break;
    case kSwitchColorOverlay:
      CurrentOptions.ColorOverlay = on;
      break;
    case kSwitchApplyFilter:
      CurrentOptions.ApplyFilter = on;
      break;
    case kSwitchRedBlueShift:
      CurrentOptions.RedBlueShift = on;
      break;
    case kSwitchDiscardLowFocus:
      BestFocusValue = 0.0f;
      CurrentOptions.DiscardLowFocus = on;
      break;
    case kSwitchTrackTarget:
      CurrentOptions.TrackTarget = on;
      break;
    case kSwitchDriftImage:
      CurrentOptions.DriftImage = on;
      break;
    case kSwitchProgressiveStack:
      ProgressiveFrames = 0;
      CurrentOptions.ProgressiveStack = on;
      break;
    default:
      break;
  }
}

void TFrameProcessor::CopyDisplayInto(TRGBTexture& reference) {
  const size_t n = std::min(DisplayBuffer.PixelCount(), reference.PixelCount());
  if (n > 0) std::memcpy(reference.Data(), DisplayBuffer.Data(), n * sizeof(uint32_t));
}

void TFrameProcessor::CaptureDarkFrame() { CopyDisplayInto(DarkReference); }
void TFrameProcessor::CaptureBiasFrame() { CopyDisplayInto(BiasReference); }
void TFrameProcessor::CaptureSecondaryDarkFrame() { CopyDisplayInto(SecondaryDarkReference); }
void TFrameProcessor::CaptureFlatFrame() {
  orvista::CaptureFlatFrame(DisplayBuffer, FlatReference, FlatFactorValues);
}

bool TFrameProcessor::RenderDisplayFrame() {
  const size_t n = DisplayBuffer.PixelCount();
  const size_t capacity =
      ScreenImage.isNull() ? 0 : static_cast<size_t>(ScreenImage.width()) * ScreenImage.height();
  if (n > capacity || (n > 0 && ScreenImage.format() != QImage::Format_RGB32)) {
    View.StopSources();
    ErrorLabel.Raise(TCaptureErrorKind::Rendering, kRenderingErrorMessage);
    return false;
  }
  if (n > 0) std::memcpy(ScreenImage.bits(), DisplayBuffer.Data(), n * sizeof(uint32_t));
  ErrorLabel.Clear(TCaptureErrorKind::Rendering);
  View.ScreenUpdated();
  return true;
}

}  // namespace orvista
