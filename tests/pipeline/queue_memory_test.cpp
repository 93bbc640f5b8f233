// The processing queue when memory runs out. This binary replaces the global allocation
// functions with ones that can be told to fail: a stage whose buffers cannot be allocated ends
// its frame with a message naming it and leaves the reference frames alone, and frames of a
// size the queue has already seen allocate nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "image/channel_shift.h"
#include "image/convolution_kernels.h"
#include "image/cpu_flags.h"
#include "image/fourcc.h"
#include "kernel_test_support.h"
#include "pipeline/frame_processor.h"
#include "scripted_source.h"

namespace {
// Allocations still to fail; 0: none fails. One thread uses it.
long gFailuresLeft = 0;

void* Allocate(std::size_t size, std::size_t alignment) {
  if (gFailuresLeft > 0) {
    --gFailuresLeft;
    throw std::bad_alloc();
  }
  const std::size_t n = size == 0 ? 1 : size;
  void* p = alignment <= alignof(std::max_align_t)
                ? std::malloc(n)
                : std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size, 0); }
void* operator new[](std::size_t size) { return Allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
  return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace orvista {
namespace {

constexpr long kEveryAllocation = 1L << 40;

// Fails allocations while it lives: every one, or the first `count`.
class TFailingAllocations {
 public:
  explicit TFailingAllocations(long count = kEveryAllocation) { gFailuresLeft = count; }
  ~TFailingAllocations() { gFailuresLeft = 0; }
  TFailingAllocations(const TFailingAllocations&) = delete;
  TFailingAllocations& operator=(const TFailingAllocations&) = delete;
};

// A window that records what the queue tells it without allocating, so it can listen while
// every allocation fails.
class TQuietView : public TScreenView, public TTrackingView, public TCaptureErrorLabelView {
 public:
  void FrameCountChanged(uint64_t) override {}
  void ScreenResized(int32_t, int32_t) override { ++Resizes; }
  void ScreenUpdated() override { ++ScreenUpdates; }
  void StopSources() override {}
  void ReportError(const std::string& message) override {
    ++Errors;
    std::snprintf(LastError, sizeof LastError, "%s", message.c_str());
  }
  void ClearError() override { ++ErrorClears; }
  void ProgressiveCountChanged(int32_t) override {}
  void FocusFactorChanged(const std::string&) override {}
  void TargetMarkerMoved(int32_t, int32_t) override {}
  void TrackerMarkerMoved(int32_t, int32_t) override {}
  void TargetSelected(int32_t, int32_t, const std::vector<uint8_t>&) override {}
  void ShowCaptureError(const std::string&) override {}
  void HideCaptureError() override {}

  int Resizes = 0;
  int ScreenUpdates = 0;
  int Errors = 0;
  int ErrorClears = 0;
  char LastError[256] = {};
};

// A 3 x 3 kernel whose weights are no whole multiples of one unit: the general path.
ConvolutionFilter GeneralKernel() {
  ConvolutionFilter f;
  f.Name = "General";
  f.Size = 3;
  f.Divisor = 1.3f;
  f.Bias = 2.5f;
  const float weights[9] = {0.11f, -0.29f, 0.13f, 0.31f, 1.7f, -0.23f, 0.17f, 0.19f, -0.07f};
  std::copy(weights, weights + 9, f.Matrix.begin());
  return f;
}

class QueueMemory : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 200, kH = 150;

  QueueMemory() : ErrorLabel(View), Queue(View, View, ErrorLabel) {
    Queue.ResizeProcessing(kW, kH);
    Queue.RebuildStackRing(1);
  }

  // A 24-bit frame of these pixels, made before any allocation is made to fail.
  static test::ScriptedFrame FrameOf(const TRGBTexture& t) {
    return test::MakeBGR24Frame(t.Width(), t.Height(), t.Image.Pixels);
  }
  void Deliver(const test::ScriptedFrame& f) {
    Queue.ProcessFrame(f.Width, f.Height, f.FourCC, f.Bytes.data(),
                       static_cast<uint32_t>(f.Bytes.size()));
  }
  bool Switch(int32_t code, int32_t value) {
    bool accept = true;
    Queue.SetProcessingSwitch(code, value, accept);
    return accept;
  }
  // Takes the four references (every stage still off), each a pattern of its own.
  void TakeReferences() {
    const std::pair<void (TFrameProcessor::*)(), uint32_t> takes[] = {
        {&TFrameProcessor::CaptureDarkFrame, 11},
        {&TFrameProcessor::CaptureBiasFrame, 12},
        {&TFrameProcessor::CaptureSecondaryDarkFrame, 13},
        {&TFrameProcessor::CaptureFlatFrame, 14}};
    for (auto [capture, seed] : takes) {
      TRGBTexture t;
      testing::FillRandomFrame(t, kW, kH, seed);
      Deliver(FrameOf(t));
      (Queue.*capture)();
    }
  }
  std::vector<uint32_t> Shown() const { return Queue.DisplayFrame().Image.Pixels; }

  TQuietView View;
  TCaptureErrorLabel ErrorLabel;
  TFrameProcessor Queue;
};

// A stage that cannot allocate its buffers on its first frame ends that frame alone: the message
// names it, the frame size and every reference stay, and the next frame runs the stage.
TEST_F(QueueMemory, FailedStageEndsItsFrameAndTheReferencesSurvive) {
  const ConvolutionFilter fractional = GeneralKernel();
  const ConvolutionFilter gauss5 = *FindConvolutionPreset("Gauss5x5");
  struct Case {
    const char* Stage;
    int32_t Code;
    const ConvolutionFilter* Kernel;  // the convolution's, else the red/blue shift's offsets
  } cases[] = {
      {"Convolution Filter", kSwitchApplyFilter, &gauss5},
      {"Convolution Filter", kSwitchApplyFilter, &fractional},
      {"Red/Blue Shift", kSwitchRedBlueShift, nullptr},
  };
  TRGBTexture scene;
  testing::FillRandomFrame(scene, kW, kH, 5);
  const test::ScriptedFrame frame = FrameOf(scene);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Stage);
    TakeReferences();
    const TRGBTexture &dark = Queue.DarkFrame(), &bias = Queue.BiasFrame(),
                      &secondary = Queue.SecondaryDarkFrame(), &flat = Queue.FlatFrame();
    const std::vector<uint32_t> references[] = {dark.Image.Pixels, bias.Image.Pixels,
                                                secondary.Image.Pixels, flat.Image.Pixels};
    const std::vector<float> factors = Queue.FlatFactors();
    if (c.Kernel != nullptr) Queue.SetConvolutionFilter(*c.Kernel, true, false, true);
    Queue.SetChannelShift(3, -2, -1, 4);
    ASSERT_TRUE(Switch(c.Code, 1));
    const int resizes = View.Resizes, errors = View.Errors, clears = View.ErrorClears;
    {
      TFailingAllocations failing;
      Deliver(frame);
    }
    ASSERT_EQ(View.Errors, errors + 1);
    EXPECT_EQ(std::string(View.LastError),
              std::string(c.Stage) + ": not enough memory; the frame was skipped.");
    EXPECT_FALSE(Queue.FrameBusy());
    EXPECT_EQ(Queue.FrameWidth(), kW);
    EXPECT_EQ(Queue.FrameHeight(), kH);

    // The next frame runs normally, on the same buffers.
    Deliver(frame);
    EXPECT_EQ(View.Errors, errors + 1) << View.LastError;
    EXPECT_EQ(View.ErrorClears, clears + 1);
    EXPECT_EQ(View.Resizes, resizes);
    TRGBTexture expected;
    if (c.Kernel != nullptr)
      ASSERT_TRUE(Convolve_C(scene, *c.Kernel, c.Kernel->Size / 2, kRedBits | kBlueBits, expected));
    else
      ShiftChannels_C(scene, {3, -2, -1, 4, true, true}, expected);
    EXPECT_EQ(Shown(), expected.Image.Pixels);

    EXPECT_EQ(dark.Image.Pixels, references[0]);
    EXPECT_EQ(bias.Image.Pixels, references[1]);
    EXPECT_EQ(secondary.Image.Pixels, references[2]);
    EXPECT_EQ(flat.Image.Pixels, references[3]);
    EXPECT_EQ(Queue.FlatFactors(), factors);
    ASSERT_TRUE(Switch(c.Code, 0));
  }
}

// The shift borrows nothing from the filter: when it fails, the filter still works on the
// channels the user ticked.
TEST_F(QueueMemory, FailedShiftLeavesTheFilterChannelsAlone) {
  const ConvolutionFilter gauss = *FindConvolutionPreset("Gauss3x3");
  Queue.SetConvolutionFilter(gauss, false, true, false);
  Queue.SetChannelShift(2, 1, -1, -2);
  TRGBTexture scene;
  testing::FillRandomFrame(scene, kW, kH, 8);
  const test::ScriptedFrame frame = FrameOf(scene);
  ASSERT_TRUE(Switch(kSwitchApplyFilter, 1));
  Deliver(frame);  // the filter's buffers exist from here on
  ASSERT_TRUE(Switch(kSwitchRedBlueShift, 1));
  {
    TFailingAllocations failing;
    Deliver(frame);
  }
  ASSERT_EQ(View.Errors, 1);
  ASSERT_NE(std::string(View.LastError).find("Red/Blue Shift"), std::string::npos);

  ASSERT_TRUE(Switch(kSwitchRedBlueShift, 0));
  Deliver(frame);
  TRGBTexture expected;
  ASSERT_TRUE(Convolve_C(scene, gauss, 1, kGreenBits, expected));
  EXPECT_EQ(Shown(), expected.Image.Pixels);
  const TRGBFilterCanvas& filter = Queue.Canvas().FrameCanvas.FilterCanvas;
  EXPECT_FALSE(filter.RedEnabled);
  EXPECT_FALSE(filter.BlueEnabled);
}

// Once a frame size has been seen and every stage has run once, frames allocate nothing: with
// every allocation failing they run as they would otherwise, at every kernel level, with and
// without stacking, with an integer and a general kernel.
TEST_F(QueueMemory, FramesOfAKnownSizeAllocateNothing) {
  const ConvolutionFilter general = GeneralKernel();
  const ConvolutionFilter gauss5 = *FindConvolutionPreset("Gauss5x5");
  TRGBTexture scenes[2];
  testing::FillRandomFrame(scenes[0], kW, kH, 21);
  // The second scene moves the first by (3, 2), so the tracker follows and the drift moves.
  testing::FillRandomFrame(scenes[1], kW, kH, 22);
  for (int32_t y = 0; y + 2 < kH; ++y)
    for (int32_t x = 0; x + 3 < kW; ++x)
      scenes[1].Image.Pixels[static_cast<size_t>((y + 2) * kW + x + 3)] = scenes[0].GetPixel(x, y);
  const test::ScriptedFrame frames[2] = {FrameOf(scenes[0]), FrameOf(scenes[1])};
  const test::ScriptedFrame yuy2 = test::MakeYUY2Frame(kW, kH, 120, 100, 150);

  const uint32_t detected = DetectedCpuFlags();
  for (uint32_t level : {detected, detected & (kCpuSSE2 | kCpuAVX2 | kCpuSSSE3),
                         detected & (kCpuSSE2 | kCpuSSSE3), 0u}) {
    for (int32_t stack : {1, 3}) {
      for (const ConvolutionFilter* kernel : {&gauss5, &general}) {
        // Without SIMD both kernels take the reference routine.
        if (level == 0 && kernel == &general) continue;
        SCOPED_TRACE(::testing::Message()
                     << "level " << level << ", stack " << stack << ", kernel " << kernel->Size);
        TCpuFlagScope scope(level);
        // Two queues set up alike; every allocation fails while the second one runs.
        TQuietView views[2];
        std::vector<uint32_t> shown[2];
        for (int run = 0; run < 2; ++run) {
          TQuietView& view = views[run];
          TCaptureErrorLabel label(view);
          TFrameProcessor queue(view, view, label);
          queue.ResizeProcessing(kW, kH);
          bool accept = true;
          queue.SetConvolutionFilter(*kernel, true, true, false);
          queue.SetOverlayAdjustments({0.2f, 0.05f, 0.8f}, {0.1f, 0.0f, 1.0f},
                                      {0.0f, -0.05f, 1.2f});
          queue.SetChannelShift(1, 2, -2, -1);
          for (auto [code, value] : {std::pair{kSwitchSubtractDark, 1},
                                     {kSwitchSubtractBias, 1},
                                     {kSwitchFlatCorrection, 1},
                                     {kSwitchDownSample, 1},
                                     {kSwitchSubtractSecondaryDark, 1},
                                     {kSwitchOutputAmplitude, 2},
                                     {kSwitchColorOverlay, 1},
                                     {kSwitchApplyFilter, 1},
                                     {kSwitchRedBlueShift, 1},
                                     {kSwitchDiscardLowFocus, 1},
                                     {kSwitchTrackTarget, 1},
                                     {kSwitchDriftImage, 1},
                                     {kSwitchProgressiveStack, 1},
                                     {kSwitchStackCount, stack},
                                     {kSwitchStackFrames, stack > 1 ? 1 : 0},
                                     {kSwitchStackMinimum, 0}})
            queue.SetProcessingSwitch(code, value, accept);
          auto deliver = [&](const test::ScriptedFrame& f) {
            queue.ProcessFrame(f.Width, f.Height, f.FourCC, f.Bytes.data(),
                               static_cast<uint32_t>(f.Bytes.size()));
          };
          for (int i = 0; i < 2 * stack; ++i) deliver(frames[i % 2]);
          ASSERT_TRUE(queue.SelectTarget(kW / 2 - 32, kH / 2 - 32));
          for (int i = 0; i < stack; ++i) deliver(frames[i % 2]);
          {
            std::unique_ptr<TFailingAllocations> failing;
            if (run == 1) failing = std::make_unique<TFailingAllocations>();
            for (int i = 0; i < 2 * stack; ++i) deliver(frames[(i + 1) % 2]);
            deliver(yuy2);
          }
          EXPECT_EQ(view.Errors, 0) << view.LastError;
          shown[run] = queue.DisplayFrame().Image.Pixels;
        }
        EXPECT_EQ(views[1].ScreenUpdates, views[0].ScreenUpdates);
        EXPECT_EQ(shown[1], shown[0]);
      }
    }
  }
}

TEST_F(QueueMemory, StackCountWhoseBuffersCannotBeAllocatedIsRefusedAndReported) {
  bool accepted = true;
  {
    TFailingAllocations failing(1);
    accepted = Switch(kSwitchStackCount, 5);
  }
  EXPECT_FALSE(accepted);
  EXPECT_EQ(Queue.Options().StackCount, 1);
  EXPECT_EQ(Queue.Stacker().RingLength(), 1);
  ASSERT_EQ(View.Errors, 1);
  EXPECT_NE(std::string(View.LastError).find("Not enough memory"), std::string::npos);
  EXPECT_TRUE(Switch(kSwitchStackCount, 5));
  EXPECT_EQ(Queue.Stacker().RingLength(), 5);
}

// A resize that fails is the one failure that makes the next frame resize again.
TEST_F(QueueMemory, FailedResizeIsTriedAgainWithTheNextFrame) {
  TRGBTexture small;
  testing::FillRandomFrame(small, 64, 48, 3);
  const test::ScriptedFrame frame = FrameOf(small);
  {
    TFailingAllocations failing;
    Deliver(frame);
  }
  ASSERT_EQ(View.Errors, 1);
  EXPECT_NE(std::string(View.LastError).find("Frame Size Change"), std::string::npos);
  Deliver(frame);
  EXPECT_EQ(View.Errors, 1) << View.LastError;
  EXPECT_EQ(Queue.FrameWidth(), 64);
  EXPECT_EQ(Shown(), small.Image.Pixels);
}

}  // namespace
}  // namespace orvista
