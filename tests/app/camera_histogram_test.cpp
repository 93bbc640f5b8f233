// The camera-frame histogram: exact counts for every code it reads, against counts taken from
// the samples the test frames were made of (not from their bytes), at the samples' own depth;
// the clipping at 0 and at the top of the significant bits; frames it must not read.
#include "app/camera_histogram.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "image/fourcc.h"

namespace orvista {
namespace {

constexpr int B = TCameraHistogram::kBlue, G = TCameraHistogram::kGreen, R = TCameraHistogram::kRed;

// A sample of channel c at (x, y) below range: every value reached, neighbours different.
uint32_t Sample(int x, int y, int c, uint32_t range) {
  return (static_cast<uint32_t>(x) * 7919u + static_cast<uint32_t>(y) * 104729u +
          static_cast<uint32_t>(c) * 31u) %
         range;
}

void Put16(std::vector<uint8_t>& bytes, uint32_t v) {
  bytes.push_back(static_cast<uint8_t>(v & 0xFF));
  bytes.push_back(static_cast<uint8_t>(v >> 8));
}

struct TFrame {
  std::vector<uint8_t> Bytes;
  TCameraHistogram Expected;
};

// Builds a frame of the code from the samples and the counts those samples make.
TFrame MakeFrame(uint32_t fourcc, int w, int h, int bits, bool mono, uint32_t top,
                 const int (*sites)[2]) {
  TFrame f;
  const uint32_t range = 1u << bits;
  f.Expected.Bits = bits;
  f.Expected.Mono = mono;
  f.Expected.Top = top;
  for (int c = 0; c < 3; ++c)
    if (!mono || c == G) f.Expected.Counts[c].assign(range, 0);
  const auto count = [&](int c, uint32_t v) {
    ++f.Expected.Counts[c][v];
    ++f.Expected.Samples[c];
  };
  const bool planar = fourcc == kFourCC_I420 || fourcc == kFourCC_NV12 || fourcc == kFourCC_NV21;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (fourcc == kFourCC_RGB) {
        for (int c = 0; c < 3; ++c) {
          f.Bytes.push_back(static_cast<uint8_t>(Sample(x, y, c, 256)));
          count(c, Sample(x, y, c, 256));
        }
      } else if (fourcc == kFourCC_YUY2) {
        f.Bytes.push_back(static_cast<uint8_t>(Sample(x, y, 0, 256)));
        f.Bytes.push_back(static_cast<uint8_t>(Sample(x, y, 1, 256)));  // chroma, not counted
        count(G, Sample(x, y, 0, 256));
      } else {
        const int c = sites ? sites[y & 1][x & 1] : G;
        const uint32_t v = Sample(x, y, c, range);
        if (bits == 16)
          Put16(f.Bytes, v);
        else
          f.Bytes.push_back(static_cast<uint8_t>(v));
        count(c, v);
      }
    }
  if (planar)  // chroma planes of 255, not counted
    f.Bytes.resize(f.Bytes.size() + 2 * ((w + 1) / 2) * ((h + 1) / 2), 255);
  return f;
}

TEST(CameraHistogram, EveryCodeCountsItsSamplesExactlyAtItsOwnDepth) {
  static const int kBGGR[2][2] = {{B, G}, {G, R}}, kGBRG[2][2] = {{G, B}, {R, G}},
                   kGRBG[2][2] = {{G, R}, {B, G}}, kRGGB[2][2] = {{R, G}, {G, B}};
  const struct {
    const char* Name;
    uint32_t FourCC;
    int Bits;
    bool Mono;
    const int (*Sites)[2];
  } cases[] = {
      {"GREY", kFourCC_GREY, 8, true, nullptr},   {"Y800", kFourCC_Y800, 8, true, nullptr},
      {"Y16", kFourCC_Y16, 16, true, nullptr},    {"YUY2", kFourCC_YUY2, 8, true, nullptr},
      {"I420", kFourCC_I420, 8, true, nullptr},   {"NV12", kFourCC_NV12, 8, true, nullptr},
      {"NV21", kFourCC_NV21, 8, true, nullptr},   {"BGR24", kFourCC_RGB, 8, false, nullptr},
      {"BA81", kFourCC_BGGR8, 8, false, kBGGR},   {"GBRG", kFourCC_GBRG8, 8, false, kGBRG},
      {"GRBG", kFourCC_GRBG8, 8, false, kGRBG},   {"RGGB", kFourCC_RGGB8, 8, false, kRGGB},
      {"BG16", kFourCC_BGGR16, 16, false, kBGGR}, {"GB16", kFourCC_GBRG16, 16, false, kGBRG},
      {"GR16", kFourCC_GRBG16, 16, false, kGRBG}, {"RG16", kFourCC_RGGB16, 16, false, kRGGB},
  };
  // Odd sizes too: a Bayer frame's last row and column, a planar frame's rounded chroma.
  for (const auto& c : cases)
    for (auto [w, h] : {std::pair{64, 48}, std::pair{37, 23}, std::pair{300, 257}}) {
      SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(w) + "x" + std::to_string(h));
      const uint32_t top = c.Bits == 16 ? 65535 : 255;
      const TFrame f = MakeFrame(c.FourCC, w, h, c.Bits, c.Mono, top, c.Sites);
      TCameraHistogram counted;
      ASSERT_TRUE(CountCameraFrame(c.FourCC, w, h, f.Bytes.data(), f.Bytes.size(), 16, counted));
      EXPECT_TRUE(counted == f.Expected);
      EXPECT_TRUE(IsCameraHistogramFormat(c.FourCC));
      // In uneven bands of rows (as the helper threads count it), odd first rows included.
      TCameraHistogram whole;
      ASSERT_TRUE(
          PrepareCameraHistogram(c.FourCC, w, h, f.Bytes.data(), f.Bytes.size(), 16, whole));
      for (auto [first, last] :
           {std::pair{0, h / 3}, std::pair{h / 3, h / 2}, std::pair{h / 2, h}}) {
        TCameraHistogram part;
        ASSERT_TRUE(
            PrepareCameraHistogram(c.FourCC, w, h, f.Bytes.data(), f.Bytes.size(), 16, part));
        CountCameraRows(c.FourCC, w, f.Bytes.data(), first, last, part);
        AddCameraHistogram(whole, part);
      }
      EXPECT_TRUE(whole == f.Expected);
    }
}

// A 12-bit camera in 16-bit words: the highlights clip at 4095, and a sample above (a hot
// pixel, a driver's offset) counts there too; 8-bit samples always clip at 255.
TEST(CameraHistogram, ClippingIsAtZeroAndAtTheTopOfTheSignificantBits) {
  std::vector<uint8_t> bytes;
  for (uint32_t v : {0u, 0u, 0u, 4095u, 4095u, 5000u, 65535u, 100u, 2000u, 1u}) Put16(bytes, v);
  TCameraHistogram h;
  ASSERT_TRUE(CountCameraFrame(kFourCC_Y16, 5, 2, bytes.data(), bytes.size(), 12, h));
  EXPECT_EQ(h.Top, 4095u);
  EXPECT_EQ(h.Counts[G].size(), 65536u);
  EXPECT_EQ(CameraCountAtZero(h, G), 3u);
  EXPECT_EQ(CameraCountAtTop(h, G), 4u);
  EXPECT_EQ(h.Samples[G], 10u);
  ASSERT_TRUE(CountCameraFrame(kFourCC_Y16, 5, 2, bytes.data(), bytes.size(), 16, h));
  EXPECT_EQ(CameraCountAtTop(h, G), 1u);
  const std::vector<uint8_t> grey = {0, 255, 255, 7};
  ASSERT_TRUE(CountCameraFrame(kFourCC_GREY, 2, 2, grey.data(), grey.size(), 12, h));
  EXPECT_EQ(h.Top, 255u);
  EXPECT_EQ(CameraCountAtTop(h, G), 2u);
}

// A code it does not read, a frame shorter than its size needs, or no size: nothing counted.
TEST(CameraHistogram, FramesItCannotReadAreNotCounted) {
  const std::vector<uint8_t> bytes(64 * 48 * 2 - 1, 7);
  TCameraHistogram h;
  h.Samples[G] = 5;
  EXPECT_FALSE(CountCameraFrame(kFourCC_MJPG, 64, 48, bytes.data(), bytes.size(), 16, h));
  EXPECT_EQ(h, TCameraHistogram{});
  EXPECT_FALSE(CountCameraFrame(kFourCC_Y16, 64, 48, bytes.data(), bytes.size(), 16, h));
  EXPECT_FALSE(CountCameraFrame(kFourCC_YUY2, 64, 48, bytes.data(), bytes.size(), 16, h));
  EXPECT_FALSE(CountCameraFrame(kFourCC_I420, 64, 48, bytes.data(), 64 * 48, 16, h));
  EXPECT_FALSE(CountCameraFrame(kFourCC_GREY, 0, 48, bytes.data(), bytes.size(), 16, h));
  EXPECT_FALSE(CountCameraFrame(kFourCC_GREY, 64, 48, nullptr, bytes.size(), 16, h));
  EXPECT_TRUE(CountCameraFrame(kFourCC_GREY, 64, 48, bytes.data(), bytes.size(), 16, h));
  EXPECT_FALSE(IsCameraHistogramFormat(kFourCC_MJPG));
}

}  // namespace
}  // namespace orvista
