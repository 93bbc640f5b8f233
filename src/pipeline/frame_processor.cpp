#include "pipeline/frame_processor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "image/fourcc.h"
#include "image/frame_decoders.h"
#include "pipeline/flat_correction.h"
#include "pipeline/focus_stage.h"
#include "product_info.h"

namespace orvista {
namespace {

bool IsKnownFormat(uint32_t fourcc) {
  return fourcc == kFourCC_RGB || fourcc == kFourCC_RGB2 || fourcc == kFourCC_I420 ||
         fourcc == kFourCC_IYUV || fourcc == kFourCC_YUY2;
}

// About the bytes of a band of rows the per-pixel stages work on together: with the bands of the
// reference frames and flat factors they read, well inside the second-level cache.
constexpr size_t kBandBytes = 128 * 1024;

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

TFrameProcessor::TFrameProcessor(TScreenView& view, TTrackingView& tracking,
                                 TCaptureErrorLabel& errorLabel)
    : Tracker(tracking), View(view), ErrorLabel(errorLabel) {}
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
  // A frame that arrives while another is being processed is dropped and not counted.
  if (FrameBusy) return;
  BusyScope busy(FrameBusy);
  try {
    RunFrame(Width, Height, FourCC, Data, Size);
  } catch (const std::bad_alloc&) {
    // The buffers could not be sized: force a new resize attempt with the next frame.
    FrameWidth = FrameHeight = -1;
    View.ReportError("Out of memory while processing a " + std::to_string(Width) + " x " +
                     std::to_string(Height) + " frame.");
  } catch (const std::exception& e) {
    View.ReportError(std::string("Frame processing failed: ") + e.what());
  } catch (...) {
    View.ReportError("Frame processing failed with an unknown error.");
  }
}

void TFrameProcessor::RunFrame(int32_t Width, int32_t Height, uint32_t FourCC, const uint8_t* Data,
                               uint32_t Size) {
  const TMonotonicMs t0 = Clock();

  ++FrameCount;
  View.FrameCountChanged(FrameCount);

  // Resize before the format check: a frame of an unknown format still resizes the buffers.
  if (Width != FrameWidth || Height != FrameHeight) ResizeProcessing(Width, Height);

  if (!IsKnownFormat(FourCC)) {
    ErrorLabel.Raise(TCaptureErrorKind::Format, UnsupportedFormatMessage(FourCC));
    return;
  }
  ErrorLabel.Clear(TCaptureErrorKind::Format);

  // Byte 3 of WorkFrame is always 0: the resize fills it with 0 and every stage keeps byte 3 or
  // writes 0 (rgb_texture.h), so the decoders write it as 0 instead of reading the old frame.
  if (FourCC == kFourCC_RGB || FourCC == kFourCC_RGB2) {
    DecodeBGR24(Data, Size, WorkFrame, TFourthByte::Zero);
  } else if (FourCC == kFourCC_I420 || FourCC == kFourCC_IYUV) {
    DecodeI420(Data, Size, WorkFrame, TFourthByte::Zero);
  } else {
    DecodeYUY2(Data, Size, WorkFrame, TFourthByte::Zero);
  }
  const TMonotonicMs tDecoded = Clock();

  // Without stacking the dark subtraction runs band by band with the stages after it.
  const bool darkInBands = Options.SubtractDarkFrame && !Options.StackFrames;
  if (Options.SubtractDarkFrame && !darkInBands) DarkFilter.Run();

  // Stacking may withhold the frame until its block is complete.
  TRGBTexture* result = &WorkFrame;
  if (Options.StackFrames)
    result = Stacker.StackStep(WorkFrame, Options.StackAmplitude, Options.StackMinimum);

  if (result != nullptr) {
    // Bias and secondary dark work in place on whatever the stacking stage answered.
    for (TzelImageSubtractFilter* f : {&BiasFilter, &SecondaryDarkFilter}) {
      f->SetInput(std::string("PIN_IN"), result);
      f->SetOutput(std::string("PIN_OUT"), result);
    }
    RunPixelStages(*result, darkInBands);
    if (Options.ApplyFilter) Canvas.ApplyConvolutionFilter(*result);
    if (Options.RedBlueShift) Canvas.ApplyChannelShift(*result);
    // The focus factor is measured on every frame that has a result, whatever the switches.
    UpdateFocusFactor(*result, FocusFactor, View);
    if (Options.TrackTarget) Tracker.TrackStep(*result, Options.DriftImage);

    // A frame the low-focus test discards leaves DisplayFrame unchanged but is still rendered.
    // The test runs only while its switch is on, because it also raises BestFocusFactor.
    const bool discard = Options.DiscardLowFocus && IsLowFocus(FocusFactor, BestFocusFactor);
    if (!discard) {
      if (Options.ProgressiveStack) {
        ProgressiveCount = AccumulateProgressive(DisplayFrame, *result, ProgressiveCount);
        View.ProgressiveCountChanged(ProgressiveCount);
      } else {
        // Copy as many pixels as the result has (never more than the display holds).
        const size_t n = std::min(result->PixelCount(), DisplayFrame.PixelCount());
        if (n > 0) std::memcpy(DisplayFrame.Data(), result->Data(), n * sizeof(uint32_t));
      }
    }
  }

  const TMonotonicMs tRenderStart = Clock();
  TMonotonicMs tRenderEnd = tRenderStart;
  if (result != nullptr) {
    RenderDisplayFrame();
    tRenderEnd = Clock();
  }

  // The capture texts go onto the screen, so the screen and every file written below carry them.
  if (result != nullptr && StampCaptureTexts && View.CaptureTextsChecked()) {
    StampCaptureTexts(ScreenImage);
    View.ScreenUpdated();
  }
  // Also for a frame without a result: a due capture writes the picture already shown.
  if (RunCaptureStep) RunCaptureStep(ScreenImage);

  const TMonotonicMs tEnd = Clock();
  LastTimePoints[0] = t0;
  LastTimePoints[1] = t0;
  LastTimePoints[2] = tDecoded;
  LastTimePoints[3] = tRenderStart;
  LastTimePoints[4] = tRenderEnd;
  LastTimePoints[5] = tEnd;
  ProcessingGraph.RecordTimings(t0, t0, tDecoded, tRenderStart, tRenderEnd, tEnd);
}

size_t TFrameProcessor::PixelStageBandRows(int32_t Width) {
  const size_t width = static_cast<size_t>(std::max(Width, 1));
  return std::max<size_t>(2, (kBandBytes / (width * sizeof(uint32_t))) & ~size_t{1});
}

void TFrameProcessor::RunPixelStages(TRGBTexture& frame, bool dark) {
  const bool bias = Options.SubtractBias;
  const bool flat = Options.ApplyFlatCorrection;
  const bool bin = Options.DownSample;
  const bool secondary = Options.SubtractSecondaryDarkFrame;
  const bool amplify = Options.OutputAmplitude > 1;
  const bool overlay = Options.ColorOverlay;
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
    if (dark) darkMs += DarkFilter.RunWindow(first, count);
    if (bias) biasMs += BiasFilter.RunWindow(first, count);
    if (flat) FlatCorrect(frame, FlatFactors, first, count);
    if (bin) BinPixels2x2(frame, static_cast<int32_t>(row), static_cast<int32_t>(rows));
    if (secondary) secondaryMs += SecondaryDarkFilter.RunWindow(first, count);
    if (amplify) AmplifyFrame(frame, Options.OutputAmplitude, first, count);
    if (overlay) Canvas.ApplyColourOverlay(frame, first, count);
  }
  if (dark) DarkFilter.RecordRunTime(darkMs);
  if (bias) BiasFilter.RecordRunTime(biasMs);
  if (secondary) SecondaryDarkFilter.RecordRunTime(secondaryMs);
}

void TFrameProcessor::ResizeProcessing(int32_t Width, int32_t Height) {
  FrameWidth = Width;
  FrameHeight = Height;

  for (QImage* image : {&ScreenImage, &OverlayImage}) {
    const QImage::Format format =
        image == &ScreenImage ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    *image = QImage(Width > 0 ? Width : 0, Height > 0 ? Height : 0, format);
    // The screen starts black; the overlay starts fully transparent (black with alpha 0).
    if (!image->isNull()) image->fill(image == &ScreenImage ? 0xFF000000u : 0u);
  }
  View.ScreenResized(Width, Height);

  for (TRGBTexture* t :
       {&WorkFrame, &DisplayFrame, &DarkFrame, &SecondaryDarkFrame, &BiasFrame, &FlatFrame}) {
    t->SetSize(Width, Height);
    t->Depalettize();
    t->Fill(0);
  }
  FlatFactors.resize(WorkFrame.PixelCount(), 0.0f);

  DarkFilter.Caption = "Dark Frame Subtraction";
  DarkFilter.SetInput(std::string("PIN_IN"), &WorkFrame);
  DarkFilter.SetInput(std::string("PIN_FRAME"), &DarkFrame);
  DarkFilter.SetOutput(std::string("PIN_OUT"), &WorkFrame);
  BiasFilter.Caption = "Bias Frame Subtraction";
  BiasFilter.SetInput(std::string("PIN_FRAME"), &BiasFrame);
  SecondaryDarkFilter.Caption = "Sec. Dark Frame Subtraction";
  SecondaryDarkFilter.SetInput(std::string("PIN_FRAME"), &SecondaryDarkFrame);
  ProcessingGraph.Add(&DarkFilter);
  ProcessingGraph.Add(&BiasFilter);
  ProcessingGraph.Add(&SecondaryDarkFilter);

  // The stacking buffers follow the frame size, so no stage ever copies or combines buffers of
  // different sizes; a block in progress starts again.
  StackRebuildForSize(Width, Height);

  FocusFactor = 0.0f;
}

void TFrameProcessor::StackRebuildForSize(int32_t Width, int32_t Height) {
  Stacker.RebuildStackRing(Options.StackCount, Width, Height);
  Stacker.ResizeResult(Width, Height);
}

bool TFrameProcessor::RebuildStackRing(int32_t n) {
  if (FrameBusy) return false;
  return Stacker.RebuildStackRing(n, WorkFrame.Width(), WorkFrame.Height());
}

void TFrameProcessor::SetProcessingSwitch(int32_t Code, int32_t Value, bool& Accept) {
  try {
    ApplySwitch(Code, Value, Accept);
  } catch (const std::bad_alloc&) {
    // The stacking ring for the new count could not be allocated: the old ring and count stay.
    Accept = false;
    View.ReportError("Not enough memory for the stacking buffers of " +
                     std::to_string(WorkFrame.Width()) + " x " +
                     std::to_string(WorkFrame.Height()) + " pixel frames.");
  }
}

void TFrameProcessor::ApplySwitch(int32_t Code, int32_t Value, bool& Accept) {
  const bool on = Value != 0;
  switch (Code) {
    case kSwitchSubtractDark:
      Options.SubtractDarkFrame = on;
      DarkFilter.Enabled = on;
      break;
    case kSwitchStackFrames:
      RebuildStackRing(Options.StackCount);
      Options.StackFrames = on;
      break;
    case kSwitchStackCount:
      if (FrameBusy) {
        Accept = false;
        return;
      }
      RebuildStackRing(Value);
      Options.StackCount = Value;
      break;
    case kSwitchStackAmplitude:
      Options.StackAmplitude = Value;
      break;
    case kSwitchStackMinimum:
      Options.StackMinimum = on;
      break;
    case kSwitchSubtractBias:
      Options.SubtractBias = on;
      BiasFilter.Enabled = on;
      break;
    case kSwitchFlatCorrection:
      Options.ApplyFlatCorrection = on;
      break;
    case kSwitchDownSample:
      Options.DownSample = on;
      break;
    case kSwitchSubtractSecondaryDark:
      Options.SubtractSecondaryDarkFrame = on;
      SecondaryDarkFilter.Enabled = on;
      break;
    case kSwitchOutputAmplitude:
      Options.OutputAmplitude = Value;
      break;
    case kSwitchColorOverlay:
      Options.ColorOverlay = on;
      break;
    case kSwitchApplyFilter:
      Options.ApplyFilter = on;
      break;
    case kSwitchRedBlueShift:
      Options.RedBlueShift = on;
      break;
    case kSwitchDiscardLowFocus:
      BestFocusFactor = 0.0f;
      Options.DiscardLowFocus = on;
      break;
    case kSwitchTrackTarget:
      Options.TrackTarget = on;
      break;
    case kSwitchDriftImage:
      Options.DriftImage = on;
      break;
    case kSwitchProgressiveStack:
      ProgressiveCount = 0;
      Options.ProgressiveStack = on;
      break;
    default:
      break;
  }
}

void TFrameProcessor::CopyDisplayInto(TRGBTexture& reference) {
  const size_t n = std::min(DisplayFrame.PixelCount(), reference.PixelCount());
  if (n > 0) std::memcpy(reference.Data(), DisplayFrame.Data(), n * sizeof(uint32_t));
}

void TFrameProcessor::CaptureDarkFrame() { CopyDisplayInto(DarkFrame); }
void TFrameProcessor::CaptureBiasFrame() { CopyDisplayInto(BiasFrame); }
void TFrameProcessor::CaptureSecondaryDarkFrame() { CopyDisplayInto(SecondaryDarkFrame); }
void TFrameProcessor::CaptureFlatFrame() {
  orvista::CaptureFlatFrame(DisplayFrame, FlatFrame, FlatFactors);
}

bool TFrameProcessor::RenderDisplayFrame() {
  const size_t n = DisplayFrame.PixelCount();
  const size_t capacity =
      ScreenImage.isNull() ? 0 : static_cast<size_t>(ScreenImage.width()) * ScreenImage.height();
  if (n > capacity || (n > 0 && ScreenImage.format() != QImage::Format_RGB32)) {
    View.StopSources();
    ErrorLabel.Raise(TCaptureErrorKind::Rendering, kRenderingErrorMessage);
    return false;
  }
  if (n > 0) std::memcpy(ScreenImage.bits(), DisplayFrame.Data(), n * sizeof(uint32_t));
  ErrorLabel.Clear(TCaptureErrorKind::Rendering);
  View.ScreenUpdated();
  return true;
}

}  // namespace orvista
