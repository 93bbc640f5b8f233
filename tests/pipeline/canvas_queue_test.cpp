// The canvas, focus and tracking stages at their places in the processing queue.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "image/channel_shift.h"
#include "image/convolution_kernels.h"
#include "image/overlay_canvas.h"
#include "kernel_test_support.h"
#include "pipeline/frame_processor.h"
#include "pipeline/target_search.h"
#include "recording_view.h"
#include "scripted_source.h"

namespace orvista {
namespace {

using orvista::testing::FillRandomFrame;
using TPoint = std::pair<int32_t, int32_t>;

class CanvasQueueTest : public ::testing::Test {
 protected:
  CanvasQueueTest() : ErrorLabel(View), Queue(View, View, ErrorLabel) {
    Queue.ResizeProcessing(640, 480);
  }

  void Deliver(const TRGBTexture& frame) {
    const test::ScriptedFrame f =
        test::MakeBGR24Frame(frame.Width(), frame.Height(), frame.Image.Pixels);
    Queue.ProcessFrame(f.Width, f.Height, f.FourCC, f.Bytes.data(),
                       static_cast<uint32_t>(f.Bytes.size()));
  }
  bool Switch(int32_t code, int32_t value) {
    bool accept = true;
    Queue.SetProcessingSwitch(code, value, accept);
    return accept;
  }

  test::TRecordingFrameView View;
  TCaptureErrorLabel ErrorLabel;
  TFrameProcessor Queue;
};

// Vertical stripes alternating grey 0 and `grey` every column: focus factor `grey`.
void FillStripes(TRGBTexture& t, int32_t w, int32_t h, uint32_t grey) {
  t.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      t.Image.Pixels[static_cast<size_t>(y * w + x)] = x % 2 ? MakePixel(grey, grey, grey) : 0;
}

TEST_F(CanvasQueueTest, OverlayThenFilterThenShift) {
  TRGBTexture frame;
  FillRandomFrame(frame, 37, 23, 3);
  const ChannelAdjustment identity;
  const ChannelAdjustment red{0.4f, 0.25f, 0.7f};
  const ConvolutionFilter edge = *FindConvolutionPreset("EdgeEnhance");
  Queue.SetOverlayAdjustments(red, identity, identity);
  Queue.SetConvolutionFilter(edge, true, true, false);
  Queue.SetChannelShift(2, 1, -1, 0);
  Switch(kSwitchColorOverlay, 1);
  Switch(kSwitchApplyFilter, 1);
  Switch(kSwitchRedBlueShift, 1);
  Deliver(frame);

  // The same three steps by hand, in queue order, with the reference routines.
  TRGBOverlayCanvas overlay;
  overlay.Red = red;
  overlay.Texture = &frame;
  overlay.Apply();
  TRGBTexture filtered, expected;
  ASSERT_TRUE(Convolve_C(frame, edge, 1, kRedBits | kGreenBits, filtered));
  ShiftChannels_C(filtered, {2, 1, -1, 0, true, true}, expected);
  EXPECT_EQ(Queue.DisplayFrame().Image.Pixels, expected.Image.Pixels);
  // The shift forced red and blue on only for itself.
  EXPECT_FALSE(Queue.Canvas().FrameCanvas.FilterCanvas.BlueEnabled);
}

TEST_F(CanvasQueueTest, FocusIsMeasuredOnEveryFrameWithAResult) {
  TRGBTexture stripes, other;
  FillStripes(stripes, 40, 30, 90);
  FillStripes(other, 41, 30, 40);
  Deliver(stripes);
  EXPECT_EQ(Queue.FocusFactor(), 45.0f);
  EXPECT_EQ(View.FocusLabels, std::vector<std::string>{"45.00"});
  EXPECT_EQ(Queue.BestFocusFactor(), 0.0f);  // the discard test did not run

  // A stacking block of two withholds its first frame: no result, no measurement.
  Switch(kSwitchStackCount, 2);
  Switch(kSwitchStackFrames, 1);
  Deliver(stripes);
  EXPECT_EQ(View.FocusLabels.size(), 1u);
  Deliver(stripes);
  EXPECT_EQ(View.FocusLabels.size(), 2u);

  // A new frame size starts the smoothing again.
  Switch(kSwitchStackFrames, 0);
  Deliver(other);
  EXPECT_EQ(Queue.FocusFactor(), 20.0f);
}

TEST_F(CanvasQueueTest, LowFocusFrameIsRenderedButNotShown) {
  Switch(kSwitchDiscardLowFocus, 1);
  TRGBTexture sharp;
  FillStripes(sharp, 40, 30, 90);
  Deliver(sharp);  // focus 45: the first frame passes and is the best
  EXPECT_EQ(Queue.BestFocusFactor(), 45.0f);
  const auto shown = Queue.DisplayFrame().Image.Pixels;

  TRGBTexture flat;
  flat.SetSize(40, 30);
  flat.Fill(MakePixel(9, 9, 9));
  const int updates = View.ScreenUpdates;
  Deliver(flat);  // focus (0 + 45) / 2 = 22.5 < 0.95 * 45: discarded
  EXPECT_EQ(Queue.FocusFactor(), 22.5f);
  EXPECT_EQ(Queue.DisplayFrame().Image.Pixels, shown);
  EXPECT_EQ(View.ScreenUpdates, updates + 1);  // DisplayFrame is rendered again all the same

  Deliver(sharp);  // (90 + 22.5) / 2 = 56.25: kept, and the new best
  EXPECT_EQ(Queue.BestFocusFactor(), 56.25f);
  EXPECT_EQ(Queue.DisplayFrame().Image.Pixels, sharp.Image.Pixels);
}

TEST_F(CanvasQueueTest, TrackingFollowsTheTargetAndDriftHoldsThePicture) {
  TRGBTexture first;
  FillRandomFrame(first, 200, 150, 8);
  Deliver(first);
  ASSERT_TRUE(Queue.SelectTarget(70, 40));
  EXPECT_EQ(View.Selections, std::vector<TPoint>{TPoint(70, 40)});
  Switch(kSwitchTrackTarget, 1);
  Switch(kSwitchDriftImage, 1);

  // The scene moves 3 right and 2 down.
  TRGBTexture moved;
  FillRandomFrame(moved, 200, 150, 9);
  for (int32_t y = 0; y + 2 < 150; ++y)
    for (int32_t x = 0; x + 3 < 200; ++x)
      moved.Image.Pixels[static_cast<size_t>((y + 2) * 200 + x + 3)] = first.GetPixel(x, y);
  Deliver(moved);
  EXPECT_EQ(TPoint(Queue.Tracker().TargetX, Queue.Tracker().TargetY), TPoint(73, 42));
  EXPECT_EQ(TPoint(Queue.Tracker().ReferenceX, Queue.Tracker().ReferenceY), TPoint(70, 40));
  EXPECT_EQ(View.Trackers.back(), TPoint(73, 42));
  // Drawn back by (-3, -2): the shown picture is the first one, with black right and bottom.
  for (int32_t y = 0; y < 150; ++y)
    for (int32_t x = 0; x < 200; ++x)
      ASSERT_EQ(Queue.DisplayFrame().GetPixel(x, y),
                x >= 197 || y >= 148 ? 0u : first.GetPixel(x, y))
          << x << "," << y;
}

}  // namespace
}  // namespace orvista
