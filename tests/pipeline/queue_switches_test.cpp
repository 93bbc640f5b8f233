// The stages of subtraction, stacking, flat correction, grouping and amplification as the queue
// runs them under their switches.
#include <gtest/gtest.h>

#include "image/overlay_canvas.h"
#include "kernel_test_support.h"
#include "pipeline/flat_correction.h"
#include "pipeline/frame_stacker.h"
#include "pipeline/subtract_filter.h"
#include "queue_fixture.h"

namespace orvista {
namespace {

using QueueSwitches = test::QueueFixture;

// The capture follows a delivery made with the switch still off, so the reference is the plain
// scene. The same colour minus itself gives 0 in each channel; the second scene is 0x10 brighter
// in each, so 0x50 - 0x40, 0x60 - 0x50 and 0x70 - 0x60 all leave 0x10.
TEST_F(QueueSwitches, DarkFrameOfAnUnchangedSceneGivesBlack) {
  DeliverColour(640, 480, 0x00405060);
  Queue.CaptureDarkFrame();
  EXPECT_TRUE(Switch(kSwitchSubtractDark, 1));
  EXPECT_TRUE(Queue.DarkFilter().Enabled);
  DeliverColour(640, 480, 0x00405060);
  EXPECT_EQ(ScreenPixel(100, 100), 0u);
  DeliverColour(640, 480, 0x00506070);
  EXPECT_EQ(ScreenPixel(100, 100), 0x00101010u);
  Switch(kSwitchSubtractDark, 0);
  EXPECT_FALSE(Queue.DarkFilter().Enabled);
}

// The bias reference holds 1 in red alone and the secondary dark 1 in blue alone, so a subtraction
// that is missing or runs twice shows up in its own channel.
TEST_F(QueueSwitches, BiasAndSecondaryDarkWorkOnTheStackedResult) {
  TakeReference(&TFrameProcessor::CaptureBiasFrame, 640, 480,
                std::vector<uint32_t>(640 * 480, 0x00010000));
  TakeReference(&TFrameProcessor::CaptureSecondaryDarkFrame, 640, 480,
                std::vector<uint32_t>(640 * 480, 0x00000001));
  Switch(kSwitchSubtractBias, 1);
  Switch(kSwitchSubtractSecondaryDark, 1);
  Switch(kSwitchStackCount, 2);
  Switch(kSwitchStackFrames, 1);
  DeliverColour(640, 480, 0x00101010);
  DeliverColour(640, 480, 0x00121212);
  // Subtracting from each frame before averaging would show the same red, (0x0F + 0x11) / 2 =
  // 0x10. The check on the working frame is what tells the two orders apart.
  EXPECT_EQ(ScreenPixel(0, 0), 0x00101110u);                  // mean 0x11 minus the two references
  EXPECT_EQ(Queue.WorkFrame().Image.Pixels[0], 0x00121212u);  // the working frame is untouched
}

TEST_F(QueueSwitches, StackCountThreeRendersEveryThirdFrame) {
  EXPECT_TRUE(Switch(kSwitchStackCount, 3));
  Switch(kSwitchStackFrames, 1);
  std::vector<int> updates;
  // Two full stacks with distant means, 60 and 2: a value left over from the first three frames
  // would lift the second mean well above 2.
  for (uint32_t v : {30u, 60u, 90u, 1u, 2u, 3u}) {
    DeliverColour(64, 48, MakePixel(v, v, v));
    updates.push_back(View.ScreenUpdates);
  }
  EXPECT_EQ(updates, (std::vector<int>{0, 0, 1, 1, 1, 2}));
  // Counts delivered frames, not rendered ones: six came in and two reached the screen.
  EXPECT_EQ(Queue.FrameCount(), 6);
  EXPECT_EQ(ScreenPixel(5, 5), MakePixel(2, 2, 2));
}

TEST_F(QueueSwitches, StackCountChangeIsRefusedWhileAFrameIsBusy) {
  bool accepted = true;
  // ScreenUpdated is raised from inside the delivery, so the switch is thrown while that frame is
  // still being processed. `accepted` starts true, so only a refusal in this callback can make it
  // false.
  View.OnScreenUpdated = [&] { accepted = Switch(kSwitchStackCount, 5); };
  DeliverColour(640, 480, 0);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(Queue.Options().StackCount, 1);
  EXPECT_EQ(Queue.Stacker().RingLength(), 1);
  // The same request succeeds once the delivery has returned, so the refusal leaves nothing behind
  // that blocks a later change.
  EXPECT_TRUE(Switch(kSwitchStackCount, 5));
  EXPECT_EQ(Queue.Stacker().RingLength(), 5);
}

TEST_F(QueueSwitches, SizeChangeRebuildsTheRingAndResizesTheResult) {
  Switch(kSwitchStackCount, 2);
  Switch(kSwitchStackFrames, 1);
  DeliverColour(640, 480, 0x00202020);
  DeliverColour(640, 480, 0x00202020);  // StackResult now exists at 640 x 480
  DeliverColour(320, 240, 0x00404040);
  // Checked after a single frame of the new size, before a stack of two is complete: ring and
  // result must change size with the frame, not at the next render.
  ASSERT_EQ(Queue.Stacker().RingLength(), 2);
  for (const auto& t : Queue.Stacker().StackRing) EXPECT_EQ(t->PixelCount(), 320u * 240u);
  EXPECT_EQ(Queue.Stacker().StackResult->PixelCount(), 320u * 240u);
  DeliverColour(320, 240, 0x00404040);
  // The last pixel of the frame, so the result must cover the whole new size. 800 x 600 below is
  // larger than both earlier sizes, so buffers made for those could not hold it.
  EXPECT_EQ(ScreenPixel(319, 239), 0x00404040u);
  DeliverColour(800, 600, 0x00606060);  // and growing works too
  DeliverColour(800, 600, 0x00606060);
  EXPECT_EQ(ScreenPixel(799, 599), 0x00606060u);
}

// The uniform flat frame gives one factor for every pixel, 255 / 128. After correction the 2x2
// sums are 80, 160 and 240; doubled they are 160, 320 and 480, and the last two stop at 255.
TEST_F(QueueSwitches, FlatGroupingAndOutputAmplificationRunInOrder) {
  DeliverColour(640, 480, MakePixel(128, 128, 128));
  Queue.CaptureFlatFrame();
  Switch(kSwitchFlatCorrection, 1);
  Switch(kSwitchDownSample, 1);
  Switch(kSwitchOutputAmplitude, 2);
  DeliverColour(640, 480, MakePixel(10, 20, 30));
  // flat: 10 -> 20, 20 -> 40, 30 -> 60 (x 1.9921875, rounded); 2x2 sums x4 (saturating); x2
  EXPECT_EQ(ScreenPixel(0, 0), MakePixel(160, 255, 255));
}

// The stages from the dark subtraction to the colour overlay run band by band; the result must
// be that of each stage over the whole frame in turn. 257 x 301 pixels make three bands (126,
// 126 and 49 rows): grouping sees a band of odd height and leaves the frame's odd last row.
TEST_F(QueueSwitches, StagesRunBandByBandGiveTheWholeFrameResult) {
  constexpr int32_t w = 257, h = 301;
  testing::TRandom random(5);
  std::vector<uint32_t> scene(static_cast<size_t>(w) * h), flat(scene.size());
  for (uint32_t& p : scene) p = random.Next() & 0x00FFFFFFu;
  // Keeps each flat channel between 130 and 249, so none is zero or overflows its byte, while the
  // factor differs from pixel to pixel.
  for (size_t i = 0; i < flat.size(); ++i) {
    const auto g = static_cast<uint32_t>(150 + i % 97);
    flat[i] = MakePixel(g, g + 3, g - 20);
  }
  // The references are taken before any switch is on, so no stage alters them on their way in.
  TakeReference(&TFrameProcessor::CaptureFlatFrame, w, h, flat);
  for (auto capture : {&TFrameProcessor::CaptureDarkFrame, &TFrameProcessor::CaptureBiasFrame,
                       &TFrameProcessor::CaptureSecondaryDarkFrame}) {
    std::vector<uint32_t> noise(scene.size());
    for (uint32_t& p : noise) p = random.Next() & 0x00070707u;
    TakeReference(capture, w, h, noise);
  }
  for (auto [code, value] : {std::pair{kSwitchSubtractDark, 1},
                             {kSwitchSubtractBias, 1},
                             {kSwitchFlatCorrection, 1},
                             {kSwitchDownSample, 1},
                             {kSwitchSubtractSecondaryDark, 1},
                             {kSwitchOutputAmplitude, 3},
                             {kSwitchColorOverlay, 1}})
    ASSERT_TRUE(Switch(code, value));
  const ChannelAdjustment red{0.2f, 0.1f, 0.8f}, green{-0.1f, 0.0f, 1.0f}, blue{0.0f, 0.3f, 1.5f};
  Queue.SetOverlayAdjustments(red, green, blue);
  // Every reading of the clock is 1 ms later: each band adds 1 ms to its filter's time.
  double now = 0.0;
  Queue.SetClock([&now] { return now += 1.0; });
  Source.Deliver(test::MakeBGR24Frame(w, h, scene));

  // The steps below must keep the queue's order because they do not commute. With a grey of 100
  // and a secondary dark of 7, grouping first gives 255 - 7 = 248, while subtracting first gives
  // 93 x 4, held at 255.
  TRGBTexture expected;
  expected.SetSize(w, h);
  expected.Image.Pixels = scene;
  const size_t n = expected.PixelCount();
  SubtractPixels(expected.Data(), Queue.DarkFrame().Data(), expected.Data(), n);
  SubtractPixels(expected.Data(), Queue.BiasFrame().Data(), expected.Data(), n);
  FlatCorrect(expected, Queue.FlatFactors());
  BinPixels2x2(expected);
  SubtractPixels(expected.Data(), Queue.SecondaryDarkFrame().Data(), expected.Data(), n);
  AmplifyFrame(expected, 3);
  TRGBOverlayCanvas overlay;
  overlay.Red = red;
  overlay.Green = green;
  overlay.Blue = blue;
  // Apply works in place on the texture it is pointed at, so `expected` itself becomes the final
  // picture.
  overlay.Texture = &expected;
  overlay.Apply();
  // The && raises the count only for a differing pixel. All mismatches are counted, but just the
  // first five are printed, so a broken stage does not flood the log.
  int mismatches = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (ScreenPixel(x, y) != expected.Image.Pixels[static_cast<size_t>(y) * w + x] &&
          ++mismatches <= 5)
        ADD_FAILURE() << "pixel " << x << ", " << y;
  EXPECT_EQ(mismatches, 0);
  // One sample per frame: the sum of the three bands.
  EXPECT_EQ(Queue.DarkFilter().RunTime.Last, 3.0f);
  EXPECT_EQ(Queue.BiasFilter().RunTime.Last, 3.0f);
  EXPECT_EQ(Queue.SecondaryDarkFilter().RunTime.Last, 3.0f);
}

// The switch's value is the factor itself, not on or off: 1 leaves 100 as it is and 2 makes it
// 200.
TEST_F(QueueSwitches, OutputAmplitudeOneRunsNoStage) {
  Switch(kSwitchOutputAmplitude, 1);
  DeliverColour(64, 48, MakePixel(100, 100, 100));
  EXPECT_EQ(ScreenPixel(0, 0), MakePixel(100, 100, 100));
  Switch(kSwitchOutputAmplitude, 2);
  DeliverColour(64, 48, MakePixel(100, 100, 100));
  EXPECT_EQ(ScreenPixel(0, 0), MakePixel(200, 200, 200));
}

TEST_F(QueueSwitches, ProgressiveStackingCountsAndResetsOnItsSwitch) {
  Switch(kSwitchProgressiveStack, 1);
  for (int i = 0; i < 3; ++i) DeliverColour(64, 48, MakePixel(50, 60, 70));
  EXPECT_EQ(View.ProgressiveCounts, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(ScreenPixel(3, 3), MakePixel(50, 60, 70));
  // Setting the switch to 1 again, though it is already on, restarts the stack. Were the three old
  // frames still averaged in, red would come out near (3 x 50 + 100) / 4 = 62 instead of 100.
  Switch(kSwitchProgressiveStack, 1);
  EXPECT_EQ(Queue.ProgressiveCount(), 0);
  DeliverColour(64, 48, MakePixel(100, 100, 100));
  EXPECT_EQ(ScreenPixel(3, 3), MakePixel(100, 100, 100));  // first frame after a reset is copied
}

// Time moves only when the clock is read, so the figures do not depend on the machine, but adding
// or removing a reading in the queue changes them.
TEST_F(QueueSwitches, TimingsFeedTheGraphAverages) {
  double now = 0.0;
  Queue.SetClock([&] { return now += 10.0; });  // 10 ms per reading: 40 ms per frame
  std::vector<float> totals;
  for (int i = 0; i < 4; ++i) {
    DeliverColour(64, 48, 0);
    totals.push_back(Queue.ProcessingGraph().TotalTime.Average);
  }
  // Each average closes part of its distance to 40: 8 of 40, 8 of 32, 8 of 24, then a third of the
  // remaining 16, which gives 24 + 5.33 = 29.33.
  EXPECT_EQ(totals[0], 8.0f);
  EXPECT_EQ(totals[1], 16.0f);
  EXPECT_EQ(totals[2], 24.0f);
  EXPECT_NEAR(totals[3], 29.33f, 0.01f);
  EXPECT_EQ(Queue.ProcessingGraph().DecodeTime.Last, 10.0f);
  EXPECT_EQ(Queue.ProcessingGraph().Count(), 3);
  EXPECT_EQ(Queue.DarkFilter().Caption, "Dark Frame Subtraction");
}

}  // namespace
}  // namespace orvista
