/*
 * Runs the overlay, filter and shift stages one at a time on a small random frame, outside the
 * queue. Settings go in through the setters, an Apply call then changes Frame in place, and the
 * result is compared with the plain C routines or a direct calculation. The overlay values live in
 * the shared Options object, not in the stages.
 */
#include "pipeline/canvas_stages.h"

#include <gtest/gtest.h>

#include "image/channel_shift.h"
#include "image/convolution_kernels.h"
#include "kernel_test_support.h"

namespace orvista {
namespace {

using orvista::testing::CopyFrame;
using orvista::testing::FillRandomFrame;

class CanvasStagesTest : public ::testing::Test {
 protected:
  CanvasStagesTest() : Stages(Options) { FillRandomFrame(Frame, 19, 11, 6); }
  ProcessingOptions Options;
  // Must stay declared after Options, which its constructor receives and SetOverlayAdjustments
  // later writes to.
  TCanvasStages Stages;
  TRGBTexture Frame;
};

TEST_F(CanvasStagesTest, ShiftMovesRedAndBlueWhateverTheFilterChannelsAndRestoresThem) {
  // Only green is enabled, the opposite of what the shift needs, so a shift that respected these
  // flags would leave the frame unchanged.
  Stages.SetConvolutionFilter(NullConvolutionFilter(), false, true, false);
  Stages.SetChannelShift(1, 0, 0, 2);
  TRGBTexture expected;
  ShiftChannels_C(Frame, {1, 0, 0, 2, true, true}, expected);
  Stages.ApplyChannelShift(Frame);
  EXPECT_EQ(Frame.Image.Pixels, expected.Image.Pixels);
  // The shift switches red and blue on for its own run; the filter's flags must be back
  // afterwards, or the next filter pass would touch the wrong channels.
  const TRGBFilterCanvas& filter = Stages.FrameCanvas.FilterCanvas;
  EXPECT_FALSE(filter.RedEnabled);
  EXPECT_TRUE(filter.GreenEnabled);
  EXPECT_FALSE(filter.BlueEnabled);
  EXPECT_EQ(Stages.FrameCanvas.Texture, &Frame);
  EXPECT_EQ(filter.Texture, &Frame);
}

TEST_F(CanvasStagesTest, FilterUsesTheKernelAndChannelsLastSet) {
  const ConvolutionFilter mean = *FindConvolutionPreset("Mean");
  Stages.SetConvolutionFilter(mean, true, false, true);
  EXPECT_EQ(Stages.FrameCanvas.FilterCanvas.Filter, mean);
  TRGBTexture expected;
  ASSERT_TRUE(Convolve_C(Frame, mean, 1, kRedBits | kBlueBits, expected));
  Stages.ApplyConvolutionFilter(Frame);
  EXPECT_EQ(Frame.Image.Pixels, expected.Image.Pixels);
}

TEST_F(CanvasStagesTest, OverlayUsesTheValuesStoredInTheOptions) {
  TRGBTexture before;
  CopyFrame(Frame, before);
  Stages.ApplyColourOverlay(Frame);  // identity at start
  EXPECT_EQ(Frame.Image.Pixels, before.Image.Pixels);

  const ChannelAdjustment identity;
  // Green 100 becomes 228, while green 200 would reach 328 and stops at 255.
  const ChannelAdjustment brighter{0.0f, 1.0f, 1.0f};  // +128 levels
  Stages.SetOverlayAdjustments(identity, brighter, identity);
  EXPECT_EQ(Options.OverlayAdjustments.Green, brighter);
  Stages.ApplyColourOverlay(Frame);
  for (size_t i = 0; i < Frame.PixelCount(); ++i) {
    const uint32_t p = before.Image.Pixels[i];
    EXPECT_EQ(Frame.Image.Pixels[i],
              MakePixel(RedOf(p), std::min(GreenOf(p) + 128, 255u), BlueOf(p)));
  }
}

}  // namespace
}  // namespace orvista
