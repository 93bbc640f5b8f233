// The copy from GStreamer's padded planes into the frame contract's packed layout, and the
// format codes of streams.
#include <gtest/gtest.h>

#include <vector>

#include "image/fourcc.h"
#include "platform/gstgraph/gst_frame_packing.h"

namespace orvista::gstgraph {
namespace {

TEST(GstPacking, FourCCOfStreams) {
  struct Case {
    const char* Media;
    const char* Format;
    uint32_t Code;
  };
  const Case cases[] = {
      {"video/x-raw", "YUY2", kFourCC_YUY2},
      {"video/x-raw", "I420", kFourCC_I420},
      {"video/x-raw", "BGR", kFourCC_RGB},
      {"video/x-raw", "RGB", MakeFourCC('R', 'G', 'B', ' ')},  // not 0: only BGR is packed RGB
      {"video/x-raw", "NV12", MakeFourCC('N', 'V', '1', '2')},
      {"video/x-raw", "GRAY8", MakeFourCC('G', 'R', 'E', 'Y')},
      {"video/x-raw", "GRAY16_LE", MakeFourCC('Y', '1', '6', ' ')},
      {"image/jpeg", "", MakeFourCC('M', 'J', 'P', 'G')},
      {"video/x-h264", "", MakeFourCC('H', '2', '6', '4')},
      {"video/x-raw", "NV21", kFourCC_NV21},
      {"video/x-bayer", "bggr", kFourCC_BGGR8},
      {"video/x-bayer", "gbrg", kFourCC_GBRG8},
      {"video/x-bayer", "grbg", kFourCC_GRBG8},
      {"video/x-bayer", "rggb", kFourCC_RGGB8},
      {"video/x-bayer", "bggr16le", kFourCC_BGGR16},
      {"video/x-bayer", "gbrg12le", kFourCC_GBRG16},
      {"video/x-bayer", "grbg10le", kFourCC_GRBG16},
      {"video/x-bayer", "rggb14le", kFourCC_RGGB16},
      // Big-endian words are not the drivers' 16-bit codes: they keep their own name.
      {"video/x-bayer", "bggr16be", MakeFourCC('b', 'g', 'g', 'r')},
      {"video/x-dv", "", MakeFourCC('D', 'V', ' ', ' ')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FourCCForStream(c.Media, c.Format), c.Code) << c.Media << " " << c.Format;
  EXPECT_EQ(FourCCText(kFourCC_YUY2), "YUY2");
  EXPECT_EQ(FourCCText(kFourCC_RGB), "BGR");
}

// A source plane with padding bytes (0xEE) after every row.
std::vector<uint8_t> PaddedPlane(int32_t rowBytes, int32_t stride, int32_t rows, uint8_t base) {
  std::vector<uint8_t> plane(static_cast<size_t>(stride) * rows, 0xEE);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < rowBytes; ++x)
      plane[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(base + y * 16 + x);
  return plane;
}

TEST(GstPacking, PlanesLoseTheirPaddingAndBgrTurnsBottomUp) {
  // I420 5 x 3: Y rows of 5 in a stride of 8, chroma 3 x 2 in a stride of 4.
  const auto y = PaddedPlane(5, 8, 3, 0);
  const auto u = PaddedPlane(3, 4, 2, 100);
  const auto v = PaddedPlane(3, 4, 2, 200);
  TGraphSample i420;
  i420.Width = 5;
  i420.Height = 3;
  i420.FourCC = kFourCC_I420;
  i420.PlaneCount = 3;
  i420.Planes = {TPlaneCopy{y.data(), 8, 5, 3}, TPlaneCopy{u.data(), 4, 3, 2},
                 TPlaneCopy{v.data(), 4, 3, 2}};
  ASSERT_EQ(i420.PackedSize(), 15u + 6u + 6u);
  std::vector<uint8_t> out(i420.PackedSize());
  i420.CopyPacked(out.data());
  const std::vector<uint8_t> expect = {0,   1,   2,   3,   4,   16,  17,  18,  19,
                                       20,  32,  33,  34,  35,  36,  100, 101, 102,
                                       116, 117, 118, 200, 201, 202, 216, 217, 218};
  EXPECT_EQ(out, expect);

  // BGR 2 x 3: rows of 6 bytes in a stride of 8, delivered lowest row first.
  const auto bgr = PaddedPlane(6, 8, 3, 0);
  TGraphSample rgb;
  rgb.Width = 2;
  rgb.Height = 3;
  rgb.BottomUp = true;
  rgb.PlaneCount = 1;
  rgb.Planes[0] = TPlaneCopy{bgr.data(), 8, 6, 3};
  std::vector<uint8_t> flipped(rgb.PackedSize());
  rgb.CopyPacked(flipped.data());
  const std::vector<uint8_t> expectFlipped = {32, 33, 34, 35, 36, 37, 16, 17, 18,
                                              19, 20, 21, 0,  1,  2,  3,  4,  5};
  EXPECT_EQ(flipped, expectFlipped);
}

}  // namespace
}  // namespace orvista::gstgraph
