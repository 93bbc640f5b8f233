// The "Video Capture Pin" choices made from a device's caps, and the format a device starts with.
#include <gtest/gtest.h>

#include <algorithm>

#include "image/fourcc.h"
#include "platform/gstgraph/gst_capture_formats.h"

namespace orvista::gstgraph {
namespace {

TEST(GstFormats, ListsExpandAndRangesOfferCommonSizesAtTheRateNearest30) {
  // The first structure gives two entries, one for each format, at its fixed 15 fps. The JPEG
  // range gives the five common sizes that fit within 700 x 500, and 30 fps because that lies
  // inside 1 to 60. That makes seven labels.
  const auto formats = CaptureFormatsFromCaps(
      "video/x-raw,format={YUY2,I420},width=320,height=240,framerate=15/1;"
      "image/jpeg,width=[100,700],height=[100,500],framerate=[1/1,60/1]");
  std::vector<std::string> labels;
  for (const auto& f : formats) labels.push_back(f.Label());
  // Sizes of a range keep their order; GStreamer may place expanded lists elsewhere.
  std::vector<std::string> sorted = labels;
  std::sort(sorted.begin(), sorted.end());
  const std::vector<std::string> expect = {"I420  320 x 240  15 fps", "MJPG  160 x 120  30 fps",
                                           "MJPG  176 x 144  30 fps", "MJPG  320 x 240  30 fps",
                                           "MJPG  352 x 288  30 fps", "MJPG  640 x 480  30 fps",
                                           "YUY2  320 x 240  15 fps"};
  EXPECT_EQ(sorted, expect);
  EXPECT_LT(std::find(labels.begin(), labels.end(), "MJPG  160 x 120  30 fps"),
            std::find(labels.begin(), labels.end(), "MJPG  640 x 480  30 fps"));
  // Every entry is fixed caps that parse back to itself.
  for (const auto& f : formats) {
    const auto again = CaptureFormatsFromCaps(f.Caps);
    ASSERT_EQ(again.size(), 1u) << f.Caps;
    EXPECT_EQ(again[0].Width, f.Width);
    EXPECT_EQ(again[0].FourCC, f.FourCC);
  }
  EXPECT_TRUE(CaptureFormatsFromCaps("ANY").empty());
  EXPECT_TRUE(CaptureFormatsFromCaps("not caps at all {").empty());
  // BGR is labelled RGB24, and 30000/1001 is shown rounded to 29.97. at(0) throws on an empty
  // list, so a failed parse fails the test instead of reading past the end.
  EXPECT_EQ(CaptureFormatsFromCaps("video/x-raw,format=BGR,width=7,height=3,framerate=30000/1001")
                .at(0)
                .Label(),
            "RGB24  7 x 3  29.97 fps");
}

TEST(GstFormats, DefaultPrefersDecodableAt640x480) {
  struct Case {
    const char* Caps;
    int32_t Expect;
  };
  // Expect is an index into the list, or -1 when there is nothing to choose. Raw video at 640 x
  // 480 wins in the first case. In the second, raw at 320 x 240 still beats JPEG at 640 x 480, so
  // the format counts before the size. With JPEG alone, the size decides.
  const Case cases[] = {
      {"image/jpeg,width=640,height=480;video/x-raw,format=YUY2,width=320,height=240;"
       "video/x-raw,format=YUY2,width=640,height=480",
       2},
      {"image/jpeg,width=640,height=480;video/x-raw,format=YUY2,width=320,height=240", 1},
      {"image/jpeg,width=320,height=240;image/jpeg,width=640,height=480", 1},
      {"video/x-raw,format=NV12,width=320,height=240", 0},
      {"ANY", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DefaultCaptureFormat(CaptureFormatsFromCaps(c.Caps)), c.Expect) << c.Caps;
}

}  // namespace
}  // namespace orvista::gstgraph
