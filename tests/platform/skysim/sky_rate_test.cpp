// The fast camera: the high rates and the monochrome formats negotiate through caps, the
// pre-rendered loop delivers exactly the renderer's frames with consistent timestamps, and a live
// stream is paced by its clock (a test clock here, so no assertion depends on the machine's
// speed): one buffer per frame interval, never ahead of the clock, and frames skipped rather than
// drifting when the stream falls behind.
#include <gst/check/gsttestclock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "image/fourcc.h"
#include "platform/gstgraph/gst_capture_formats.h"
#include "platform/skysim/sky_formats.h"
#include "platform/skysim/sky_loop.h"
#include "platform/skysim/sky_renderer.h"
#include "platform/skysim/sky_source_element.h"
#include "sky_rate_probe.h"

namespace orvista::test {
namespace {

using skysim::TSkyFormat;

TSkyFormat FormatNamed(const std::string& name) {
  if (name == "YUY2") return TSkyFormat::YUY2;
  if (name == "I420") return TSkyFormat::I420;
  if (name == "GRAY8") return TSkyFormat::GRAY8;
  if (name == "GRAY16_LE") return TSkyFormat::GRAY16;
  return TSkyFormat::BGR;
}

// Frame k as the renderer makes it for a stream of these options, packed as the camera sends it.
std::vector<uint8_t> Truth(const TSkyRunOptions& o, uint64_t k, skysim::TSkyRenderer& renderer) {
  skysim::TSkySettings s;
  s.Width = o.Width;
  s.Height = o.Height;
  s.FramesPerSecond = static_cast<double>(o.FpsNum) / o.FpsDen;
  skysim::TSkyFrame frame;
  renderer.Render(s, k, frame);
  const TSkyFormat f = FormatNamed(o.Format);
  std::vector<uint8_t> out(skysim::PackedLayout(f, o.Width, o.Height).FrameBytes);
  skysim::PackFrame(frame, f, out.data());
  return out;
}

// The stream's timing: buffer i is frame i, at i / rate, lasting until the next one.
void ExpectFrameTiming(const std::vector<TSkyBufferRecord>& records, int fpsNum, int fpsDen) {
  for (size_t i = 0; i < records.size(); ++i) {
    const TSkyBufferRecord& r = records[i];
    SCOPED_TRACE(testing::Message() << "buffer " << i);
    EXPECT_EQ(r.Offset, i);
    EXPECT_EQ(r.OffsetEnd, i + 1);
    EXPECT_EQ(r.Pts, gst_util_uint64_scale(i, GST_SECOND * fpsDen, fpsNum));
    EXPECT_EQ(r.Pts + r.Duration, gst_util_uint64_scale(i + 1, GST_SECOND * fpsDen, fpsNum));
    if (i > 0) {  // the first buffer of a stream is a discontinuity
      EXPECT_FALSE(r.Discont);
    }
  }
}

// The loop's memory stays within its budget at every size and format the camera offers, with
// as many frames as fit up to the cap, and at least one however large the frame.
TEST(SkyRateTest, TheLoopFitsItsMemoryBudget) {
  struct Case {
    TSkyFormat format;
    int width, height, frames;
  };
  for (const Case c :
       {Case{TSkyFormat::GRAY8, 640, 480, 64}, Case{TSkyFormat::BGR, 1280, 720, 64},
        Case{TSkyFormat::BGR, 1920, 1080, 43}, Case{TSkyFormat::I420, 3840, 2160, 21},
        Case{TSkyFormat::GRAY16, 3840, 2160, 16}, Case{TSkyFormat::BGR, 3840, 2160, 10},
        Case{TSkyFormat::BGR, 12000, 9000, 1}}) {
    const size_t bytes = skysim::PackedLayout(c.format, c.width, c.height).FrameBytes;
    const int32_t n = skysim::SkyLoopFrameCount(bytes);
    EXPECT_EQ(n, c.frames) << c.width << "x" << c.height;
    if (n > 1) {
      EXPECT_LE(bytes * static_cast<size_t>(n), skysim::kSkyLoopBudgetBytes);
    }
  }
}

// The fastest rate of every size, and the monochrome formats: the frames arrive in the format's
// size, on the frame grid. Rates above a size's limit (or below 5) do not negotiate.
TEST(SkyRateTest, HighRatesAndMonoFormatsNegotiate) {
  struct Case {
    const char* format;
    int width, height, fps;
    size_t bytes;
  };
  for (const Case c : {Case{"GRAY8", 640, 480, 1000, 640u * 480u},
                       Case{"GRAY16_LE", 640, 480, 1000, 640u * 480u * 2u},
                       Case{"I420", 1280, 720, 500, 1280u * 720u * 3u / 2u},
                       Case{"BGR", 1920, 1080, 200, 1920u * 1080u * 3u},
                       Case{"BGR", 3840, 2160, 60, 3840u * 2160u * 3u}}) {
    SCOPED_TRACE(testing::Message()
                 << c.format << " " << c.width << "x" << c.height << " at " << c.fps);
    TSkyRunOptions o;
    o.Format = c.format;
    o.Width = c.width;
    o.Height = c.height;
    o.FpsNum = c.fps;
    o.Live = false;
    o.Buffers = 3;
    TSkyRateProbe probe(o);
    ASSERT_TRUE(probe.Start());
    ASSERT_TRUE(probe.WaitForEnd()) << probe.BusError();
    const auto records = probe.Records();
    ASSERT_EQ(records.size(), 3u);
    for (const auto& r : records) EXPECT_EQ(r.Size, c.bytes);
    ExpectFrameTiming(records, c.fps, 1);
  }
  struct Over {
    int width, height, fps;
  };
  for (const Over c : {Over{640, 480, 1001}, Over{1280, 720, 501}, Over{1920, 1080, 201},
                       Over{3840, 2160, 61}, Over{640, 480, 4}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.fps);
    TSkyRunOptions o;
    o.Format = "BGR";
    o.Width = c.width;
    o.Height = c.height;
    o.FpsNum = c.fps;
    o.Live = false;
    o.Buffers = 1;
    TSkyRateProbe probe(o);
    probe.Start();
    EXPECT_FALSE(probe.WaitForEnd());
    EXPECT_EQ(probe.Count(), 0u);
  }
}

// What the program sees of the camera: its device's formats start at YUY2 640 x 480, 30 frames
// per second, as before the fast rates; the monochrome formats are offered, never the default.
TEST(SkyRateTest, TheDefaultFormatStaysColourAtThirtyFrames) {
  gst_init(nullptr, nullptr);
  GstCaps* caps = skysim::SkySourceCaps();
  gchar* text = gst_caps_to_string(caps);
  gst_caps_unref(caps);
  const auto formats = gstgraph::CaptureFormatsFromCaps(text);
  g_free(text);
  const int32_t chosen = gstgraph::DefaultCaptureFormat(formats);
  ASSERT_GE(chosen, 0);
  EXPECT_EQ(formats[static_cast<size_t>(chosen)].Label(), "YUY2  640 x 480  30 fps");
  std::set<std::string> gray;  // mono format and size
  for (const auto& f : formats) {
    if (f.Caps.find("GRAY8") != std::string::npos || f.Caps.find("GRAY16_LE") != std::string::npos)
      gray.insert(FourCCChars(f.FourCC) + std::to_string(f.Width) + "x" + std::to_string(f.Height));
  }
  EXPECT_EQ(gray.size(), 8u);  // two formats at four sizes
  // The top rates of each size can be picked in "Video Capture Pin".
  std::vector<std::string> labels;
  for (const auto& f : formats) labels.push_back(f.Label());
  for (const char* top :
       {"GREY  640 x 480  1000 fps", "Y16  640 x 480  1000 fps", "YUY2  1280 x 720  500 fps",
        "BGR  1920 x 1080  200 fps", "I420  3840 x 2160  60 fps", "NV12  640 x 480  1000 fps",
        "NV21  1920 x 1080  200 fps", "MJPG 4:2:2  640 x 480  1000 fps",
        "MJPG 4:2:0  1280 x 720  500 fps", "BG16 16-bit  640 x 480  1000 fps",
        "RGGB  3840 x 2160  60 fps"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), top), labels.end()) << top;

  // Unfixed caps fixate to the same mode.
  GstElement* pipeline =
      gst_parse_launch("orvistaskysrc name=sky num-buffers=1 ! fakesink", nullptr);
  ASSERT_NE(pipeline, nullptr);
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "sky");
  ASSERT_NE(src, nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* msg = gst_bus_timed_pop_filtered(
      bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(GST_MESSAGE_TYPE(msg), GST_MESSAGE_EOS);
  gst_message_unref(msg);
  GstPad* pad = gst_element_get_static_pad(src, "src");
  GstCaps* current = gst_pad_get_current_caps(pad);
  ASSERT_NE(current, nullptr);
  GstCaps* expected =
      gst_caps_from_string("video/x-raw, format=YUY2, width=640, height=480, framerate=30/1");
  EXPECT_TRUE(gst_caps_is_subset(current, expected));
  gst_caps_unref(expected);
  gst_caps_unref(current);
  gst_object_unref(pad);
  gst_object_unref(bus);
  gst_object_unref(src);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

// Above 60 frames per second the camera cycles its loop: buffer k is the renderer's frame
// k % count, byte for byte, through the whole loop and past its end. At 60 and below every
// frame is rendered anew, so frame `count` is the renderer's frame `count`, not frame 0.
TEST(SkyRateTest, TheLoopHoldsTheRenderersFrames) {
  struct Case {
    const char* format;
    int width, height, fps;
    bool looped;
  };
  for (const Case c : {Case{"GRAY8", 640, 480, 1000, true}, Case{"GRAY16_LE", 640, 480, 500, true},
                       Case{"BGR", 1280, 720, 61, true}, Case{"BGR", 640, 480, 60, false}}) {
    SCOPED_TRACE(testing::Message()
                 << c.format << " " << c.width << "x" << c.height << " at " << c.fps);
    TSkyRunOptions o;
    o.Format = c.format;
    o.Width = c.width;
    o.Height = c.height;
    o.FpsNum = c.fps;
    o.Live = false;
    const uint64_t count = static_cast<uint64_t>(skysim::SkyLoopFrameCount(
        skysim::PackedLayout(FormatNamed(c.format), c.width, c.height).FrameBytes));
    o.Buffers = static_cast<int64_t>(count + 2);
    o.KeepBytes = count + 2;
    TSkyRateProbe probe(o);
    ASSERT_TRUE(probe.Start());
    ASSERT_TRUE(probe.WaitForEnd()) << probe.BusError();
    const auto records = probe.Records();
    ASSERT_EQ(records.size(), count + 2);
    ExpectFrameTiming(records, c.fps, 1);

    skysim::TSkyRenderer renderer;
    // Every loop frame for the first case, the loop's ends for the others.
    std::vector<uint64_t> checked{0, 1, count - 1};
    if (std::strcmp(c.format, "GRAY8") == 0) {
      for (uint64_t k = 2; k + 1 < count; ++k) checked.push_back(k);
    }
    for (uint64_t k : checked) EXPECT_TRUE(probe.Bytes(k) == Truth(o, k, renderer)) << k;
    for (uint64_t k : {count, count + 1}) {
      EXPECT_TRUE(probe.Bytes(k) == Truth(o, c.looped ? k - count : k, renderer)) << k;
      if (c.looped) {
        EXPECT_FALSE(probe.Bytes(k) == Truth(o, k, renderer)) << k;
      }
    }
  }
}

// A live camera under a test clock the test advances (a test clock releases every wait only when
// told): while the source waits for buffer k's time, exactly k buffers have arrived; released at
// that time, buffer k arrives. 101 intervals at 1000 frames per second give frames 0 .. 100 with
// no skip. Then the clock jumps 30.5 ms ahead: the camera does not deliver the missed frames
// late, it goes on with the frame of the current interval (offset 131 after 101, marked DISCONT,
// "skipped" 29), back on the clock.
TEST(SkyRateTest, ALiveStreamIsPacedByItsClockAndSkipsWhenLate) {
  gst_init(nullptr, nullptr);
  GstClock* clock = gst_test_clock_new();
  GstTestClock* test = GST_TEST_CLOCK(clock);
  TSkyRunOptions o;
  o.Format = "GRAY8";
  o.FpsNum = 1000;
  o.Clock = clock;
  // Waits for the source's next clock wait, which must be for `time`, then releases it then.
  auto release = [&](GstClockTime time, GstClockTime now) {
    GList* pending = nullptr;  // a guard against a source that never waits, not a measurement
    if (!gst_test_clock_timed_wait_for_multiple_pending_ids(test, 1, 30000, &pending)) {
      return false;
    }
    const GstClockTime waited = gst_clock_id_get_time(static_cast<GstClockID>(pending->data));
    g_list_free_full(pending, reinterpret_cast<GDestroyNotify>(gst_clock_id_unref));
    gst_test_clock_set_time(test, now);
    GstClockID done = gst_test_clock_process_next_clock_id(test);
    if (done != nullptr) gst_clock_id_unref(done);
    return waited == time;
  };
  {
    TSkyRateProbe probe(o);
    ASSERT_TRUE(probe.Start());
    for (uint64_t k = 0; k <= 100; ++k) {
      ASSERT_TRUE(release(k * GST_MSECOND, k * GST_MSECOND)) << k;
      ASSERT_TRUE(probe.WaitForBuffers(k + 1)) << probe.BusError();
      EXPECT_EQ(probe.Count(), k + 1);  // the next buffer waits for its time
    }
    auto records = probe.Records();
    ASSERT_EQ(records.size(), 101u);
    ExpectFrameTiming(records, 1000, 1);

    // Frame 101 waits for 101 ms and is released at 131.5 ms.
    ASSERT_TRUE(release(101 * GST_MSECOND, 131 * GST_MSECOND + GST_MSECOND / 2));
    ASSERT_TRUE(probe.WaitForBuffers(102)) << probe.BusError();
    ASSERT_TRUE(release(131 * GST_MSECOND, 131 * GST_MSECOND + GST_MSECOND / 2));
    ASSERT_TRUE(probe.WaitForBuffers(103)) << probe.BusError();
    records = probe.Records();
    EXPECT_EQ(records[101].Offset, 101u);
    EXPECT_FALSE(records[101].Discont);
    EXPECT_EQ(records[102].Offset, 131u);
    EXPECT_EQ(records[102].Pts, 131 * GST_MSECOND);
    EXPECT_EQ(records[102].Duration, GST_MSECOND);
    EXPECT_TRUE(records[102].Discont);
    guint64 skipped = 0;
    g_object_get(probe.Source(), "skipped", &skipped, nullptr);
    EXPECT_EQ(skipped, 29u);
    // On the clock again: frame 132 waits for 132 ms.
    EXPECT_TRUE(release(132 * GST_MSECOND, 132 * GST_MSECOND));
    ASSERT_TRUE(probe.WaitForBuffers(104)) << probe.BusError();
    EXPECT_EQ(probe.Records()[103].Offset, 132u);
  }
  gst_object_unref(clock);
}

}  // namespace
}  // namespace orvista::test
