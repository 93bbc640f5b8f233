#include "image/frame_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/bayer_decoder.h"
#include "image/fourcc.h"
#include "kernel_test_support.h"

namespace orvista {
namespace {

// Each Bayer code reaches the Bayer decoder with its own layout, sample size and the decoder's
// options: on a random mosaic the four layouts give four different pictures, so a code mapped to
// another layout, the wrong sample size or a dropped option shows.
TEST(FrameDecoder, BayerCodesReachTheirLayoutsWithTheOptions) {
  const struct {
    uint32_t FourCC;
    TBayerFormat Format;
  } codes[] = {
      {kFourCC_RGGB8, {TBayerLayout::RGGB, false}}, {kFourCC_BGGR8, {TBayerLayout::BGGR, false}},
      {kFourCC_GRBG8, {TBayerLayout::GRBG, false}}, {kFourCC_GBRG8, {TBayerLayout::GBRG, false}},
      {kFourCC_RGGB16, {TBayerLayout::RGGB, true}}, {kFourCC_BGGR16, {TBayerLayout::BGGR, true}},
      {kFourCC_GRBG16, {TBayerLayout::GRBG, true}}, {kFourCC_GBRG16, {TBayerLayout::GBRG, true}},
  };
  const int w = 9, h = 7;
  std::vector<uint8_t> src(2 * w * h);
  testing::TRandom r(11);
  for (auto& b : src) b = static_cast<uint8_t>(r.Next() >> 24);
  for (const auto& code : codes) {
    EXPECT_TRUE(IsDecodableFormat(code.FourCC)) << FourCCChars(code.FourCC);
    const auto bytes = static_cast<uint32_t>((code.Format.Sixteen ? 2 : 1) * w * h);
    for (TDebayerMethod method : {TDebayerMethod::Bilinear, TDebayerMethod::EdgeAware}) {
      TRGBTexture want, got;
      want.SetSize(w, h);
      got.SetSize(w, h);
      (method == TDebayerMethod::Bilinear ? DebayerBilinear_C : DebayerEdgeAware_C)(
          code.Format, src.data(), bytes, 3, want);
      TFrameDecoder decoder;
      decoder.SetOptions({3, method});
      std::string error;
      ASSERT_TRUE(decoder.Decode(code.FourCC, src.data(), bytes, got, error)) << error;
      EXPECT_EQ(got.Image.Pixels, want.Image.Pixels) << FourCCChars(code.FourCC);
    }
  }
  EXPECT_TRUE(IsDecodableFormat(kFourCC_MJPG));
}

}  // namespace
}  // namespace orvista
