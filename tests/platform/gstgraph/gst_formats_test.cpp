// The "Video Capture Pin" choices made from a device's caps, and the format a device starts with.
#include <gtest/gtest.h>

#include <algorithm>

#include "image/fourcc.h"
#include "platform/gstgraph/gst_capture_formats.h"

namespace orvista::gstgraph {
namespace {

TEST(GstFormats, ListsExpandAndRangesOfferCommonSizesAndRates) {
  const auto formats = CaptureFormatsFromCaps(
      "video/x-raw,format={YUY2,I420},width=320,height=240,framerate=15/1;"
      "image/jpeg,width=[100,700],height=[100,500],framerate=[1/1,60/1]");
  std::vector<std::string> labels;
  for (const auto& f : formats) labels.push_back(f.Label());
  // A fixed rate is offered as it is; GStreamer may place expanded lists elsewhere.
  for (const char* fixed : {"I420  320 x 240  15 fps", "YUY2  320 x 240  15 fps"})
    EXPECT_EQ(std::count(labels.begin(), labels.end(), fixed), 1) << fixed;
  // Each common size a range allows, in order, at the rate nearest 30 first (the one a device
  // fixates to), then at the usual camera rates inside the rate range, slowest first.
  std::vector<std::string> jpeg;
  for (const auto& label : labels)
    if (label.rfind("MJPG", 0) == 0) jpeg.push_back(label);
  std::vector<std::string> expect;
  for (const char* size : {"160 x 120", "176 x 144", "320 x 240", "352 x 288", "640 x 480"})
    for (int fps : {30, 5, 10, 15, 20, 25, 50, 60})
      expect.push_back(std::string("MJPG  ") + size + "  " + std::to_string(fps) + " fps");
  EXPECT_EQ(jpeg, expect);
  EXPECT_EQ(labels.size(), expect.size() + 2);
  // Every entry is fixed caps that parse back to itself.
  for (const auto& f : formats) {
    const auto again = CaptureFormatsFromCaps(f.Caps);
    ASSERT_EQ(again.size(), 1u) << f.Caps;
    EXPECT_EQ(again[0].Width, f.Width);
    EXPECT_EQ(again[0].FourCC, f.FourCC);
  }
  EXPECT_TRUE(CaptureFormatsFromCaps("ANY").empty());
  EXPECT_TRUE(CaptureFormatsFromCaps("not caps at all {").empty());
  EXPECT_EQ(CaptureFormatsFromCaps("video/x-raw,format=BGR,width=7,height=3,framerate=30000/1001")
                .at(0)
                .Label(),
            "BGR  7 x 3  29.97 fps");
  // Formats that share a code say what tells them apart.
  EXPECT_EQ(
      CaptureFormatsFromCaps("image/jpeg,sampling=YCbCr-4:2:0,width=640,height=480,framerate=30/1")
          .at(0)
          .Label(),
      "MJPG 4:2:0  640 x 480  30 fps");
  EXPECT_EQ(
      CaptureFormatsFromCaps("video/x-bayer,format=gbrg12le,width=640,height=480,framerate=30/1")
          .at(0)
          .Label(),
      "GB16 12-bit  640 x 480  30 fps");
  EXPECT_EQ(CaptureFormatsFromCaps("video/x-bayer,format=rggb,width=640,height=480").at(0).Label(),
            "RGGB  640 x 480");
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
