// The INDI source's preview picture: every code the source delivers, sampled into a small picture
// with the frame fitted (aspect kept, black bars), against frames whose every pixel is known.
#include "capture/indi_preview.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/fourcc.h"

namespace orvista {
namespace {

// The picture's pixel at (x, y).
uint32_t At(const TzelIndiPreviewRenderer& r, int x, int y) {
  const TPreviewImage p = r.Picture();
  return p.Pixels[y * p.Stride + x];
}

// A frame whose left half is one value and right half another, in each raw code.
struct TCase {
  const char* Name;
  uint32_t FourCC;
  std::vector<uint8_t> Data;  // 4 x 2 samples
  uint32_t Left, Right;       // expected picture pixels, 0x00RRGGBB
};

std::vector<uint8_t> Words(const std::vector<uint16_t>& w) {
  std::vector<uint8_t> b(w.size() * 2);
  std::memcpy(b.data(), w.data(), b.size());
  return b;
}

TEST(IndiPreview, EveryRawCodeIsSampledIntoTheFittedPicture) {
  // Bayer cells (2 x 2) with red 200, greens 100 and 60 (mean 80), blue 20 on the left; the
  // right cell is all 10. In 16 bits only the top byte counts.
  const std::vector<TCase> cases = {
      {"GREY", kFourCC_GREY, {10, 10, 250, 250, 10, 10, 250, 250}, 0x0A0A0A, 0xFAFAFA},
      {"Y800", kFourCC_Y800, {10, 10, 250, 250, 10, 10, 250, 250}, 0x0A0A0A, 0xFAFAFA},
      {"Y16", kFourCC_Y16, Words({0x0AFF, 0x0AFF, 0xFA00, 0xFA00, 0x0AFF, 0x0AFF, 0xFA00, 0xFA00}),
       0x0A0A0A, 0xFAFAFA},
      {"RGGB", kFourCC_RGGB8, {200, 100, 10, 10, 60, 20, 10, 10}, 0xC85014, 0x0A0A0A},
      {"GRBG", kFourCC_GRBG8, {100, 200, 10, 10, 20, 60, 10, 10}, 0xC85014, 0x0A0A0A},
      {"GBRG", kFourCC_GBRG8, {100, 20, 10, 10, 200, 60, 10, 10}, 0xC85014, 0x0A0A0A},
      {"BA81", kFourCC_BGGR8, {20, 100, 10, 10, 60, 200, 10, 10}, 0xC85014, 0x0A0A0A},
      {"RG16", kFourCC_RGGB16,
       Words({0xC801, 0x64FF, 0x0A00, 0x0A00, 0x3C10, 0x1400, 0x0A00, 0x0A00}), 0xC85014, 0x0A0A0A},
      {"BG16", kFourCC_BGGR16,
       Words({0x1400, 0x64FF, 0x0A00, 0x0A00, 0x3C10, 0xC801, 0x0A00, 0x0A00}), 0xC85014, 0x0A0A0A},
      // Bottom-up BGR: the first row in the buffer is the picture's lower row.
      {"BGR24",
       kFourCC_RGB,
       {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6, 30, 20, 10, 30, 20, 10, 60, 50, 40, 60, 50, 40},
       0x0A141E,
       0x28323C},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TzelIndiPreviewRenderer r;
    // 4 x 2 into 16 x 16: 16 x 8 in the middle, black bars of 4 rows above and below.
    ASSERT_TRUE(
        r.Render(4, 2, c.FourCC, c.Data.data(), static_cast<uint32_t>(c.Data.size()), 16, 16));
    EXPECT_EQ(r.Picture().Width, 16);
    EXPECT_EQ(r.Picture().Height, 16);
    EXPECT_EQ(At(r, 8, 0), 0u);
    EXPECT_EQ(At(r, 8, 3), 0u);
    EXPECT_EQ(At(r, 8, 12), 0u);
    EXPECT_EQ(At(r, 8, 15), 0u);
    // The frame's top row in rows 4..7, its lower row in 8..11.
    EXPECT_EQ(At(r, 0, 4), c.Left);
    EXPECT_EQ(At(r, 7, 7), c.Left);
    EXPECT_EQ(At(r, 8, 4), c.Right);
    EXPECT_EQ(At(r, 15, 7), c.Right);
    if (c.FourCC == kFourCC_RGB) {
      EXPECT_EQ(At(r, 0, 11), 0x030201u);  // the buffer's first row, at the bottom
      EXPECT_EQ(At(r, 15, 8), 0x060504u);
    } else {
      EXPECT_EQ(At(r, 7, 11), c.Left);
      EXPECT_EQ(At(r, 15, 11), c.Right);
    }
    // A buffer one byte short keeps the picture.
    EXPECT_FALSE(
        r.Render(4, 2, c.FourCC, c.Data.data(), static_cast<uint32_t>(c.Data.size() - 1), 16, 16));
    EXPECT_EQ(At(r, 0, 4), c.Left);
  }
}

TEST(IndiPreview, ATallFrameGetsBarsAtTheSidesAndOddBayerEdgesUseTheCellBefore) {
  // 3 x 3 RGGB: the last column and row fall into the cell before them.
  const std::vector<uint8_t> bayer = {200, 100, 200, 60, 20, 60, 200, 100, 200};
  TzelIndiPreviewRenderer r;
  ASSERT_TRUE(r.Render(3, 3, kFourCC_RGGB8, bayer.data(), 9, 12, 6));
  // 6 x 6 in the middle of 12 x 6: bars of 3 columns.
  EXPECT_EQ(At(r, 2, 3), 0u);
  EXPECT_EQ(At(r, 9, 3), 0u);
  for (int x = 3; x < 9; ++x)
    for (int y = 0; y < 6; ++y) EXPECT_EQ(At(r, x, y), 0xC85014u) << x << "," << y;
  // One sample high: grey.
  const std::vector<uint8_t> row = {77, 77, 77, 77};
  ASSERT_TRUE(r.Render(4, 1, kFourCC_RGGB8, row.data(), 4, 8, 8));
  EXPECT_EQ(At(r, 4, 4), 0x4D4D4Du);
}

TEST(IndiPreview, MjpgIsDecodedScaledAndACorruptOneIsDarkGrey) {
  // A 640 x 480 JPEG, left half red, right half blue.
  const int w = 640, h = 480;
  std::vector<uint32_t> bgrx(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bgrx[y * w + x] = x < w / 2 ? 0xFF0000u : 0x0000FFu;
  tjhandle c = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  ASSERT_EQ(tjCompress2(c, reinterpret_cast<const unsigned char*>(bgrx.data()), w, 4 * w, h,
                        TJPF_BGRX, &jpeg, &size, TJSAMP_422, 90, 0),
            0);
  tjDestroy(c);
  const std::vector<uint8_t> frame(jpeg, jpeg + size);
  tjFree(jpeg);

  TzelIndiPreviewRenderer r;
  ASSERT_TRUE(
      r.Render(w, h, kFourCC_MJPG, frame.data(), static_cast<uint32_t>(frame.size()), 320, 240));
  auto near = [](uint32_t p, uint32_t want) {
    for (int s = 0; s < 24; s += 8) {
      const int d = static_cast<int>((p >> s) & 255) - static_cast<int>((want >> s) & 255);
      if (d < -12 || d > 12) return false;
    }
    return true;
  };
  EXPECT_TRUE(near(At(r, 40, 120), 0xFF0000u)) << std::hex << At(r, 40, 120);
  EXPECT_TRUE(near(At(r, 280, 120), 0x0000FFu)) << std::hex << At(r, 280, 120);

  // Cut in half: dark grey, and the next whole JPEG decodes again.
  ASSERT_TRUE(r.Render(w, h, kFourCC_MJPG, frame.data(), static_cast<uint32_t>(frame.size() / 2),
                       320, 240));
  EXPECT_EQ(At(r, 40, 120), TzelIndiPreviewRenderer::kUndecodedPixel);
  const std::vector<uint8_t> junk(64, 0x55);
  ASSERT_TRUE(r.Render(w, h, kFourCC_MJPG, junk.data(), 64, 320, 240));
  EXPECT_EQ(At(r, 280, 120), TzelIndiPreviewRenderer::kUndecodedPixel);
  ASSERT_TRUE(
      r.Render(w, h, kFourCC_MJPG, frame.data(), static_cast<uint32_t>(frame.size()), 320, 240));
  EXPECT_TRUE(near(At(r, 280, 120), 0x0000FFu));
}

TEST(IndiPreview, CodesItDoesNotShowAndEmptyFramesDrawNothing) {
  const std::vector<uint8_t> data(64, 1);
  TzelIndiPreviewRenderer r;
  EXPECT_FALSE(r.Render(4, 2, kFourCC_YUY2, data.data(), 64, 16, 16));
  EXPECT_FALSE(r.Render(4, 2, MakeFourCC('X', 'Y', 'Z', 'W'), data.data(), 64, 16, 16));
  EXPECT_FALSE(r.Render(0, 2, kFourCC_GREY, data.data(), 64, 16, 16));
  EXPECT_FALSE(r.Render(4, 2, kFourCC_GREY, data.data(), 64, 0, 16));
  EXPECT_FALSE(r.Render(4, 2, kFourCC_GREY, nullptr, 64, 16, 16));
  EXPECT_EQ(r.Picture().Width, 0);
}

}  // namespace
}  // namespace orvista
