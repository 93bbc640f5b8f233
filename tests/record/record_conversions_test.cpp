// The conversions sources use before recording: the work frame to BGR24, and YUY2/I420 through
// the image layer's decoders.
#include "record/record_conversions.h"

#include <gtest/gtest.h>

#include <random>

#include "image/frame_decoders.h"

namespace orvista::record {
namespace {

TEST(RecordConversions, WorkFrameToTopDownBGR24) {
  TRGBTexture t;
  t.SetSize(3, 2);
  for (int i = 0; i < 6; ++i)
    t.Data()[i] = 0xAA000000u | MakePixel(10 * i + 1, 10 * i + 2, 10 * i + 3);
  std::vector<uint8_t> out(18 + 1, 0xEE);
  ConvertBGRAToBGR24(t, out.data());
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(out[3 * i], 10 * i + 3) << i;      // blue
    EXPECT_EQ(out[3 * i + 1], 10 * i + 2) << i;  // green
    EXPECT_EQ(out[3 * i + 2], 10 * i + 1) << i;  // red
  }
  EXPECT_EQ(out[18], 0xEE);  // nothing past the frame
}

// The recorded colours are the ones the queue decodes: the same decoder, byte 3 dropped.
TEST(RecordConversions, YuvFramesDecodeAsTheQueueDecodesThem) {
  const struct {
    TYuvToBGR24::TLayout layout;
    int32_t w, h;
    size_t bytes;
  } cases[] = {
      {TYuvToBGR24::TLayout::YUY2, 6, 3, 36},
      {TYuvToBGR24::TLayout::YUY2, 5, 3, 30},  // odd pixel count
      {TYuvToBGR24::TLayout::I420, 6, 4, 36},
  };
  std::mt19937 rng(5);
  for (const auto& c : cases) {
    std::vector<uint8_t> src(c.bytes);
    for (auto& b : src) b = static_cast<uint8_t>(rng());
    TYuvToBGR24 conv(c.layout, c.w, c.h);
    ASSERT_EQ(conv.SourceBytes(), c.bytes);
    const size_t outBytes = static_cast<size_t>(c.w * c.h * 3);
    std::vector<uint8_t> out(outBytes);
    ASSERT_TRUE(conv.Decode(src.data(), src.size(), out.data()));
    TRGBTexture ref;
    ref.SetSize(c.w, c.h);
    if (c.layout == TYuvToBGR24::TLayout::YUY2) {
      DecodeYUY2(src.data(), static_cast<uint32_t>(src.size()), ref);
    } else {
      DecodeI420(src.data(), static_cast<uint32_t>(src.size()), ref);
    }
    for (int i = 0; i < c.w * c.h; ++i) {
      const uint32_t p = ref.Data()[i];
      ASSERT_EQ(out[3 * i], BlueOf(p)) << i;
      ASSERT_EQ(out[3 * i + 1], GreenOf(p)) << i;
      ASSERT_EQ(out[3 * i + 2], RedOf(p)) << i;
    }
    // A short buffer is refused and leaves the output alone.
    std::vector<uint8_t> untouched(outBytes, 0x5A);
    EXPECT_FALSE(conv.Decode(src.data(), src.size() - 1, untouched.data()));
    EXPECT_EQ(untouched, std::vector<uint8_t>(outBytes, 0x5A));
  }
  TYuvToBGR24 odd(TYuvToBGR24::TLayout::I420, 5, 4);
  EXPECT_EQ(odd.SourceBytes(), 0u);
  std::vector<uint8_t> src(64), out(60);
  EXPECT_FALSE(odd.Decode(src.data(), src.size(), out.data()));
}

}  // namespace
}  // namespace orvista::record
