/*
 * Drives the frame queue through the fixture's scripted source and checks what reaches the screen,
 * the view and the counters. An accepted frame is counted, resizes the buffers if its size is new,
 * and is then decoded, processed and rendered. The tests follow this path to its different ends: a
 * good frame, an unknown format, a short buffer, an exception and a failed rendering. However a
 * frame ends, FrameBusy must be false again, because a frame that arrives while it is set is
 * dropped.
 */
#include "pipeline/frame_processor.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "image/fourcc.h"
#include "product_info.h"
#include "queue_fixture.h"

namespace orvista {
namespace {

using test::MakeBGR24Frame;
using test::MakeYUY2Frame;
using test::ScriptedFrame;

using FrameProcessorTest = test::QueueFixture;

TEST_F(FrameProcessorTest, DecodedFrameIsShownWithEverySwitchOff) {
  std::vector<uint32_t> pixels(4 * 2);
  // Eight distinct colours whose top byte stays 0, the largest being 0x102030 * 8 = 0x00810180.
  // BGR24 carries three bytes per pixel, so anything in the top byte would be lost.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x00102030u * static_cast<uint32_t>(i + 1);
  Source.Deliver(MakeBGR24Frame(4, 2, pixels));
  ASSERT_EQ(Queue.Screen().width(), 4);
  ASSERT_EQ(Queue.Screen().height(), 2);
  EXPECT_EQ(ScreenPixel(0, 0), pixels[0]);
  EXPECT_EQ(ScreenPixel(3, 1), pixels[7]);
  EXPECT_EQ(Queue.DisplayFrame().Image.Pixels, TPixelData(pixels.begin(), pixels.end()));
  EXPECT_EQ(View.FrameCounts, (std::vector<uint64_t>{1}));
  EXPECT_EQ(View.ScreenUpdates, 1);
  EXPECT_FALSE(Queue.FrameBusy());
}

TEST_F(FrameProcessorTest, SizeChangeResizesOnceAndBlackensReferences) {
  // A white dark frame, and flat factors of a grey flat (255 / 170 = 1.5) and a sharp picture
  // for a non-zero focus factor.
  const std::vector<uint32_t> white(640 * 480, 0x00FFFFFFu), grey(640 * 480, 0x00AAAAAAu);
  TakeReference(&TFrameProcessor::CaptureDarkFrame, 640, 480, white);
  TakeReference(&TFrameProcessor::CaptureFlatFrame, 640, 480, grey);
  std::vector<uint32_t> stripes(640 * 480);
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = i % 2 ? 0x00FFFFFFu : 0u;
  Source.Deliver(test::MakeBGR24Frame(640, 480, stripes));
  ASSERT_GT(Queue.FocusFactor(), 0.0f);
  ASSERT_EQ(Queue.FlatFactors().front(), 1.5f);
  View.Resizes.clear();

  // Luma 235 with both chroma values at 128 is white in video range, and luma 16 is black; later
  // tests tell frames apart this way.
  const auto frame = MakeYUY2Frame(320, 240, 235, 128, 128);
  Source.Deliver(frame);
  EXPECT_EQ(View.Resizes, (std::vector<std::pair<int32_t, int32_t>>{{320, 240}}));
  EXPECT_EQ(Queue.FrameWidth(), 320);
  EXPECT_EQ(Queue.FrameHeight(), 240);
  for (const TRGBTexture* t :
       {&Queue.WorkFrame(), &Queue.DisplayFrame(), &Queue.DarkFrame(), &Queue.SecondaryDarkFrame(),
        &Queue.BiasFrame(), &Queue.FlatFrame()}) {
    EXPECT_EQ(t->Width(), 320);
    EXPECT_EQ(t->Height(), 240);
  }
  for (uint32_t p : Queue.DarkFrame().Image.Pixels) ASSERT_EQ(p, 0u);
  // Flat factors keep their values by index; the array just follows the pixel count.
  EXPECT_EQ(Queue.FlatFactors().size(), 320u * 240u);
  EXPECT_EQ(Queue.FlatFactors().front(), 1.5f);
  // The focus smoothing starts again: the uniform frame's factor is 0.
  EXPECT_EQ(Queue.FocusFactor(), 0.0f);
  EXPECT_EQ(Queue.Screen().size(), QSize(320, 240));
  EXPECT_EQ(Queue.Overlay().size(), QSize(320, 240));
  EXPECT_EQ(ScreenPixel(319, 239), 0x00FFFFFFu);  // white YUY2 frame decoded

  Source.Deliver(frame);
  EXPECT_EQ(View.Resizes.size(), 1u);
}

TEST_F(FrameProcessorTest, UnknownFormatShowsMessageAndRunsNoStage) {
  Source.Deliver(MakeYUY2Frame(640, 480, 235, 128, 128));
  const TPixelData before = Queue.DisplayFrame().Image.Pixels;
  const int updates = View.ScreenUpdates;
  const TMonotonicMs lastEnd = Queue.LastTimePoints()[5];
  // A fixed reading of its own makes a timing recorded for the next frame stand out from lastEnd.
  Queue.SetClock([] { return 46000.0; });

  // H.264 is a code the queue has no decoder for.
  ScriptedFrame h264{640, 480, MakeFourCC('H', '2', '6', '4'),
                     std::vector<uint8_t>(640 * 480 * 3 / 2, 16)};
  Source.Deliver(h264);
  EXPECT_TRUE(View.CaptureErrorShown);
  EXPECT_EQ(View.CaptureError,
            std::string("FOURCC NOT SUPPORTED: (0x34363248)H264. Please contact ") +
                product::kMaker + " on " + product::kSupportEmail +
                " and report this issue... Thank you for your cooperation.");
  // The undecodable frame still counts, though it changes neither the picture nor the timings.
  EXPECT_EQ(Queue.FrameCount(), 2);
  EXPECT_EQ(View.ScreenUpdates, updates);  // nothing rendered
  EXPECT_EQ(Queue.DisplayFrame().Image.Pixels, before);
  EXPECT_EQ(Queue.LastTimePoints()[5], lastEnd);  // no timings recorded for it
  EXPECT_FALSE(Queue.FrameBusy());

  Source.Deliver(MakeYUY2Frame(640, 480, 16, 128, 128));
  EXPECT_FALSE(View.CaptureErrorShown);
  EXPECT_EQ(ScreenPixel(0, 0), 0u);
}

TEST(UnsupportedFormatMessage, UnprintableCodeBytesShowAsQuestionMarks) {
  // The text shows the lowest byte first, so 0x7F20FF01 is read as 01, FF, 20, 7F and gives two
  // question marks, a blank and another question mark, while the hex number keeps its usual order.
  const struct {
    uint32_t FourCC;
    const char* Shown;
  } cases[] = {
      {MakeFourCC('M', 'J', 'P', 'G'), "(0x47504A4D)MJPG."},
      {0x7F20FF01u, "(0x7F20FF01)?? ?."},  // control byte, byte above ASCII, space, DEL
      {0x00000041u, "(0x00000041)A???."},  // NUL bytes never cut the text short
  };
  for (const auto& c : cases) {
    const std::string text = TFrameProcessor::UnsupportedFormatMessage(c.FourCC);
    EXPECT_NE(text.find(c.Shown), std::string::npos) << text;
    EXPECT_EQ(text.find('\0'), std::string::npos);
  }
}

TEST_F(FrameProcessorTest, UnknownFormatOfANewSizeStillResizes) {
  ScriptedFrame odd{100, 50, MakeFourCC('M', 'J', 'P', 'G'), std::vector<uint8_t>(10, 0)};
  Source.Deliver(odd);
  // The new size is applied even though the format is refused: 100 * 50 = 5000 pixels.
  EXPECT_EQ(Queue.FrameWidth(), 100);
  EXPECT_EQ(Queue.WorkFrame().PixelCount(), 5000u);
  EXPECT_TRUE(View.CaptureErrorShown);
}

TEST_F(FrameProcessorTest, FrameArrivingWhileBusyIsDroppedAndNotCounted) {
  const auto frame = MakeYUY2Frame(640, 480, 128, 128, 128);
  int nested = 0;
  // Delivers from inside the screen update, while the outer frame still holds the queue. The
  // counter limits this to the first update, so the frame delivered later in the test adds no
  // further drop.
  View.OnScreenUpdated = [&] {
    if (nested++ == 0) Source.Deliver(MakeYUY2Frame(640, 480, 235, 128, 128));
  };
  Source.Deliver(frame);
  EXPECT_EQ(Queue.FrameCount(), 1);
  EXPECT_EQ(View.ScreenUpdates, 1);
  // Luma 128 decodes to (128 - 16) * 255 / 219, about 130 or 0x82 in each channel.
  EXPECT_EQ(ScreenPixel(10, 10), 0x00828282u);  // the nested white frame never ran
  EXPECT_FALSE(Queue.FrameBusy());
  // It counts among the busy drops, which start again with the count.
  EXPECT_EQ(Queue.BusyDropCount(), 1u);
  Source.Deliver(frame);
  EXPECT_EQ(Queue.FrameCount(), 2);
  EXPECT_EQ(Queue.BusyDropCount(), 1u);
  Queue.ResetFrameCount();
  EXPECT_EQ(Queue.BusyDropCount(), 0u);
}

TEST_F(FrameProcessorTest, WrongSizedBufferReprocessesThePreviousFrame) {
  Source.Deliver(MakeYUY2Frame(640, 480, 235, 128, 128));
  ScriptedFrame shortFrame = MakeBGR24Frame(640, 480, std::vector<uint32_t>(640 * 480, 0));
  // One pixel short, at three bytes each. The length no longer matches 640 * 480 * 3 = 921600, so
  // the black data is not used and the white picture stays.
  shortFrame.Bytes.resize(shortFrame.Bytes.size() - 3);
  Source.Deliver(shortFrame);
  EXPECT_EQ(ScreenPixel(5, 5), 0x00FFFFFFu);
  EXPECT_FALSE(View.CaptureErrorShown);
}

TEST_F(FrameProcessorTest, ShortYUVBufferLeavesThePreviousFrameIntact) {
  Source.Deliver(MakeYUY2Frame(640, 480, 235, 128, 128));
  ScriptedFrame shortFrame = MakeYUY2Frame(640, 480, 16, 128, 128);
  shortFrame.Bytes.pop_back();
  Source.Deliver(shortFrame);
  ScriptedFrame i420{640, 480, MakeFourCC('I', '4', '2', '0'), std::vector<uint8_t>(100, 16)};
  Source.Deliver(i420);
  EXPECT_EQ(ScreenPixel(5, 5), 0x00FFFFFFu);  // never converted again as if it were YUV
}

TEST_F(FrameProcessorTest, TimingsAreTakenAtTheSixPoints) {
  double now = 1000.0;
  Queue.SetClock([&] { return now += 1.0; });  // each reading 1 ms later
  Source.Deliver(MakeYUY2Frame(640, 480, 16, 128, 128));
  const auto& p = Queue.LastTimePoints();
  // Five readings fill six points, as the first two share 1001. The total is the last point minus
  // the first, 1005 - 1001 = 4, while decoding and rendering each span one step.
  EXPECT_EQ(std::vector<double>(p.begin(), p.end()),
            (std::vector<double>{1001.0, 1001.0, 1002.0, 1003.0, 1004.0, 1005.0}));
  EXPECT_EQ(Queue.ProcessingGraph().DecodeTime.Last, 1.0f);
  EXPECT_EQ(Queue.ProcessingGraph().RenderTime.Last, 1.0f);
  EXPECT_EQ(Queue.ProcessingGraph().TotalTime.Last, 4.0f);
}

TEST_F(FrameProcessorTest, ErrorInsideAStageEndsTheFrameAndTheNextOneRuns) {
  int readings = 0;
  Queue.SetClock([&]() -> TMonotonicMs {
    // Fails on the second reading only, which falls inside the first frame; the count goes on
    // rising, so later frames get their time normally.
    if (++readings == 2) throw std::runtime_error("stage failed");
    return 45000.0;
  });
  Source.Deliver(MakeYUY2Frame(640, 480, 235, 128, 128));
  ASSERT_EQ(View.Errors.size(), 1u);
  EXPECT_NE(View.Errors[0].find("stage failed"), std::string::npos);
  EXPECT_FALSE(Queue.FrameBusy());
  EXPECT_EQ(View.ScreenUpdates, 0);

  // A failed frame must not clear the error it has just reported.
  EXPECT_EQ(View.ErrorClears, 0);

  Source.Deliver(MakeYUY2Frame(640, 480, 235, 128, 128));
  EXPECT_EQ(View.ScreenUpdates, 1);
  EXPECT_EQ(Queue.FrameCount(), 2);
  // The frame that ran through clears the error once.
  EXPECT_EQ(View.ErrorClears, 1);
  Source.Deliver(MakeYUY2Frame(640, 480, 235, 128, 128));
  EXPECT_EQ(View.ErrorClears, 1);
}

TEST_F(FrameProcessorTest, FrameCounterCountsPastEveryThirtyTwoBitLimit) {
  const uint64_t starts[] = {0x7FFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFEu};
  for (uint64_t start : starts) {
    View.FrameCounts.clear();
    // The reset reports the new count to the view too, which is why the list holds start as well
    // as start + 1. The last start goes up to the largest 64-bit value, one step before wrapping
    // to 0.
    Queue.ResetFrameCount(start);
    Source.Deliver(MakeYUY2Frame(64, 48, 16, 128, 128));
    EXPECT_EQ(View.FrameCounts, (std::vector<uint64_t>{start, start + 1}));
    EXPECT_EQ(Queue.FrameCount(), start + 1);
  }
  // A new device starts the count again.
  Queue.ResetFrameCount();
  Source.Deliver(MakeYUY2Frame(64, 48, 16, 128, 128));
  EXPECT_EQ(Queue.FrameCount(), 1u);
}

TEST_F(FrameProcessorTest, RenderingFailureStopsSourcesAndShowsTheMessage) {
  Queue.Screen() = QImage();  // the screen bitmap could not be allocated
  Source.Deliver(MakeYUY2Frame(640, 480, 235, 128, 128));
  // A rendering failure asks the view to stop the sources, unlike an exception in a stage, which
  // is reported through Errors and lets the next frame run.
  EXPECT_EQ(View.StopSourcesCalls, 1);
  EXPECT_TRUE(View.CaptureErrorShown);
  EXPECT_EQ(View.CaptureError, "Image Screen Rendering caused an error. Please restart Orvista.");
  EXPECT_FALSE(Queue.FrameBusy());
}

}  // namespace
}  // namespace orvista
