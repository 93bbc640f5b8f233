// The capture steps inside the real frame queue: what is written is what the screen shows.
#include <gtest/gtest.h>

#include <filesystem>

#include "output/capture_controller.h"
#include "output/file_io.h"
#include "output_test_support.h"
#include "pipeline/frame_processor.h"
#include "recording_view.h"
#include "scripted_source.h"

namespace orvista {
namespace {

namespace fs = std::filesystem;
using test::ListFolder;

constexpr int kW = 160;
constexpr int kH = 120;

class CaptureQueueTest : public ::testing::Test {
 protected:
  CaptureQueueTest()
      : ErrorLabel(View),
        Queue(View, View, ErrorLabel),
        Controller(Settings, Indicator, ErrorLabel) {
    Settings.CapturePath = Temp / "captures";
    Settings.CaptureFormat = kCaptureFormatBMP;
    Settings.StillImagePrefix = "capture_";
    Settings.MotionFolderPrefix = "seq_";
    Settings.SnapshotInterval = 5.0f;
    // As the main window wires them.
    Queue.BindCaptureSteps([this](QImage& screen) { Controller.StampTexts(screen); },
                           [this](const QImage& screen) { Controller.CaptureStep(screen); });
    Queue.ResizeProcessing(640, 480);
    Queue.RebuildStackRing(1);
  }

  // A frame whose pixel (x, y) is Colour(x, y, seed).
  static uint32_t Colour(int x, int y, uint32_t seed) {
    return MakePixel((x * 3 + seed) & 0xFF, (y * 2 + seed) & 0xFF, (x + y) & 0x7F);
  }
  void Deliver(uint32_t seed) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) pixels.push_back(Colour(x, y, seed));
    const test::ScriptedFrame f = test::MakeBGR24Frame(kW, kH, pixels);
    Queue.ProcessFrame(f.Width, f.Height, f.FourCC, f.Bytes.data(),
                       static_cast<uint32_t>(f.Bytes.size()));
    for (const std::string& e : View.Errors) ADD_FAILURE() << e;
    View.Errors.clear();
  }
  std::vector<uint32_t> Written(const std::string& name) const {
    if (!PathEntryExists(Settings.CapturePath + "/" + name)) {
      ADD_FAILURE() << name << " not written; capture error: " << View.CaptureError;
      return {};
    }
    const auto image = test::ReadWithImageMagick(Settings.CapturePath + "/" + name);
    EXPECT_EQ(image.Width, kW);
    EXPECT_EQ(image.Height, kH);
    return image.Pixels;
  }

  test::TTempFolder Temp;
  TOrvistaSettings Settings;
  test::TRecordingFrameView View;
  TCaptureErrorLabel ErrorLabel;
  TFrameProcessor Queue;
  // The record indicator and the recording buttons are not looked at here.
  class : public TCaptureIndicatorView {
    void RecordIndicatorChanged(bool) override {}
    void SequenceRecordingChanged(bool) override {}
  } Indicator;
  TCaptureController Controller;
};

TEST_F(CaptureQueueTest, StillCaptureWritesTheDisplayedFrame) {
  ASSERT_EQ(Controller.CaptureClick(), std::nullopt);
  Deliver(7);
  const std::vector<uint32_t> screen = test::PixelsOf(Queue.Screen());
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW) * kH);
  EXPECT_EQ(Written("capture_0001.bmp"), screen);
  EXPECT_EQ(screen[static_cast<size_t>(kH - 30) * kW + 10], Colour(10, kH - 30, 7));  // no texts
}

TEST_F(CaptureQueueTest, CheckedTextsAreOnTheScreenAndInTheFileEvenWhenEmpty) {
  Queue.SetCaptureTexts(true);
  ASSERT_EQ(Controller.CaptureClick(), std::nullopt);
  Deliver(7);
  const std::vector<uint32_t> screen = test::PixelsOf(Queue.Screen());
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW) * kH);
  EXPECT_EQ(Written("capture_0001.bmp"), screen);
  // The date line and the three labels changed pixels in their rows; the top of the frame is
  // untouched.
  for (int line = 1; line <= 4; ++line) {
    int changed = 0;
    for (int y = kH - 64 + 12 * line; y < kH - 54 + 12 * line; ++y)
      for (int x = 0; x < kW; ++x)
        changed += screen[static_cast<size_t>(y) * kW + x] != Colour(x, y, 7);
    EXPECT_GT(changed, 10) << "line " << line;
  }
  for (int y = 0; y < kH - 64; ++y)
    for (int x = 0; x < kW; ++x)
      ASSERT_EQ(screen[static_cast<size_t>(y) * kW + x], Colour(x, y, 7)) << x << "," << y;
}

TEST_F(CaptureQueueTest, FramesWithoutAResultWriteThePictureAlreadyShown) {
  bool accept = true;
  Queue.SetProcessingSwitch(3, 3, accept);  // stack three frames
  Queue.SetProcessingSwitch(2, 1, accept);
  ASSERT_TRUE(accept);
  Deliver(1);
  Deliver(2);
  Deliver(3);  // the first stacked result is shown
  const std::vector<uint32_t> shown = test::PixelsOf(Queue.Screen());
  ASSERT_EQ(Controller.CaptureClick(), std::nullopt);
  Deliver(4);  // still filling the ring: nothing new is rendered, the capture step runs anyway
  EXPECT_EQ(Written("capture_0001.bmp"), shown);
}

TEST_F(CaptureQueueTest, FailingCapturesDoNotStopTheFrames) {
  test::WriteBytes(Temp / "file", "x");
  Settings.CapturePath = Temp / "file/captures";
  for (uint32_t seed = 0; seed < 3; ++seed) {
    ASSERT_EQ(Controller.CaptureClick(), std::nullopt);
    Deliver(seed);
  }
  EXPECT_EQ(Queue.FrameCount(), 3);
  EXPECT_TRUE(View.Errors.empty());  // nothing escaped the frame
  EXPECT_TRUE(View.CaptureErrorShown);
  EXPECT_NE(View.CaptureError.find("Not a directory"), std::string::npos) << View.CaptureError;
  EXPECT_EQ(test::PixelsOf(Queue.Screen())[0], Colour(0, 0, 2));  // the last frame is shown
}

// The queue and the capture step report into one label: a rendering error outranks a capture
// write error, so neither a failed nor a successful write of the same frame replaces or hides it.
TEST_F(CaptureQueueTest, RenderingErrorOutranksCaptureWriteResultsOfTheSameFrame) {
  test::WriteBytes(Temp / "file", "x");
  const std::string bad = Temp / "file/captures", good = Temp / "good";
  const std::string rendering = TFrameProcessor::kRenderingErrorMessage;
  struct TStep {
    const char* What;
    bool ScreenFits;
    std::string CapturePath;  // empty: no capture requested
    std::string Shown;        // empty: the label is hidden
  };
  const TStep steps[] = {
      {"write fails", true, bad, "Not a directory"},
      {"rendering and write fail", false, bad, rendering},
      {"rendering fails, write succeeds", false, good, rendering},
      {"rendering recovers", true, "", ""},
  };
  Deliver(0);  // the queue takes the frame size
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.What);
    // A screen too small for the frame makes the rendering fail.
    Queue.Screen() =
        step.ScreenFits ? QImage(kW, kH, QImage::Format_RGB32) : QImage(8, 8, QImage::Format_RGB32);
    if (!step.CapturePath.empty()) {
      Settings.CapturePath = step.CapturePath;
      ASSERT_EQ(Controller.CaptureClick(), std::nullopt);
    }
    Deliver(1);
    EXPECT_EQ(View.CaptureErrorShown, !step.Shown.empty()) << View.CaptureError;
    if (!step.Shown.empty()) {
      EXPECT_NE(View.CaptureError.find(step.Shown), std::string::npos) << View.CaptureError;
    }
  }
  EXPECT_EQ(ListFolder(good), std::vector<std::string>{"capture_0001.bmp"});
}

}  // namespace
}  // namespace orvista
