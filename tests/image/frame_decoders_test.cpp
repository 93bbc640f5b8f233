#include "image/frame_decoders.h"

#include "image/cpu_flags.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvista {
namespace {

TEST(ConvertYUVToRGB, WorkedValues) {
  struct Case {
    int y, u, v;
    uint32_t rgb;
  };
  const Case cases[] = {
      {16, 128, 128, MakePixel(0, 0, 0)},     {235, 128, 128, MakePixel(255, 255, 255)},
      {128, 128, 128, MakePixel(130, 130, 130)}, {81, 90, 240, MakePixel(255, 0, 0)},
      {145, 54, 34, MakePixel(0, 255, 1)},    {41, 240, 110, MakePixel(0, 0, 255)},
  };
  TRGBTexture t;
  t.SetSize(static_cast<int32_t>(std::size(cases)), 1);
  for (size_t i = 0; i < std::size(cases); ++i)
    t.Image.Pixels[i] = 0xAB000000u | MakePixel(cases[i].y, cases[i].u, cases[i].v);
  ConvertYUVToRGB(t);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(t.Image.Pixels[i], 0xAB000000u | cases[i].rgb) << "case " << i;  // byte 3 kept
    EXPECT_EQ(YUVToRGBPixel(cases[i].y, cases[i].u, cases[i].v), cases[i].rgb);
  }
}

TEST(ConvertYUVToRGB, FastRoutineMatchesReferenceOnEveryInput) {
  // Every (Y, U, V) combination once, with byte 3 set, over a count that leaves a tail.
  std::vector<uint32_t> all(256 * 256 * 256 + 3);
  for (size_t i = 0; i < all.size(); ++i) all[i] = 0x5A000000u | static_cast<uint32_t>(i & 0xFFFFFFu);
  std::vector<uint32_t> fast = all;
  std::vector<uint32_t> avx2 = all;
  ConvertYUVToRGB_C(all.data(), all.size());
  ConvertYUVToRGB_SSE2(fast.data(), fast.size());
  ASSERT_EQ(fast, all);
  if (DetectedCpuFlags() & kCpuAVX2) {
    ConvertYUVToRGB_AVX2(avx2.data(), avx2.size());
    ASSERT_EQ(avx2, all);
  }
  for (size_t n : {1u, 2u, 3u, 5u, 7u, 9u, 15u}) {
    std::vector<uint32_t> a(n), b;
    for (size_t i = 0; i < n; ++i) a[i] = (static_cast<uint32_t>(i + 1) * 2654435761u) & 0x00FFFFFFu;
    b = a;
    ConvertYUVToRGB_C(a.data(), n);
    ConvertYUVToRGB_SSE2(b.data(), n);
    EXPECT_EQ(a, b) << n;
    if (DetectedCpuFlags() & kCpuAVX2) {
      std::vector<uint32_t> c(b.size());
      for (size_t i = 0; i < n; ++i) c[i] = (static_cast<uint32_t>(i + 1) * 2654435761u) & 0x00FFFFFFu;
      ConvertYUVToRGB_AVX2(c.data(), n);
      EXPECT_EQ(a, c) << n;
    }
  }
}

TEST(DecodeBGR24, LastSourceRowBecomesTopRow) {
  TRGBTexture t;
  t.SetSize(2, 2);
  // Bottom-up source: row 0 is the image's bottom row.
  const std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6,  // bottom
                                    7, 8, 9, 10, 11, 12};  // top
  DecodeBGR24(src.data(), 12, t);
  EXPECT_EQ(t.Image.Pixels, (TPixelData{0x090807, 0x0C0B0A, 0x030201, 0x060504}));
}

TEST(DecodeBGR24, SizeWhoseThirdDiffersFromPixelCountLeavesTextureUnchanged) {
  TRGBTexture t;
  t.SetSize(2, 2);
  t.Fill(0x00ABCDEF);
  std::vector<uint8_t> src(64, 0x11);
  for (uint32_t size : {0u, 9u, 11u, 15u, 64u}) {
    DecodeBGR24(src.data(), size, t);
    for (uint32_t p : t.Image.Pixels) ASSERT_EQ(p, 0x00ABCDEFu) << "size " << size;
  }
  DecodeBGR24(src.data(), 14, t);  // 14 div 3 = 4: decoded
  EXPECT_EQ(t.Image.Pixels[0], 0x00111111u);
}

TEST(DecodeBGR24, FastRoutineMatchesReferenceOnOddWidthsAndTails) {
  for (int32_t w : {1, 2, 3, 4, 5, 6, 7, 8, 17, 641}) {
    for (int32_t h : {1, 3}) {
      // Exactly the frame's bytes, so a read past the end of the buffer is caught by ASan.
      std::vector<uint8_t> src(static_cast<size_t>(w) * h * 3);
      for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 29 + 3);
      TRGBTexture a, b;
      a.SetSize(w, h);
      b.SetSize(w, h);
      a.Fill(0xC3000000u);
      b.Fill(0xC3000000u);
      DecodeBGR24_C(src.data(), static_cast<uint32_t>(src.size()), a);
      DecodeBGR24(src.data(), static_cast<uint32_t>(src.size()), b);
      ASSERT_EQ(a.Image.Pixels, b.Image.Pixels) << w << "x" << h;
    }
  }
}

TEST(UnpackI420, TwoByTwoFrameSharesChroma) {
  TRGBTexture t;
  t.SetSize(2, 2);
  const std::vector<uint8_t> src = {10, 20, 30, 40, 100, 200};
  UnpackI420(src.data(), 6, t);
  EXPECT_EQ(t.Image.Pixels, (TPixelData{MakePixel(10, 100, 200), MakePixel(20, 100, 200),
                                        MakePixel(30, 100, 200), MakePixel(40, 100, 200)}));
}

TEST(UnpackI420, ChromaBlocksFollowTheRowPairs) {
  TRGBTexture t;
  t.SetSize(4, 4);
  std::vector<uint8_t> src(16 + 4 + 4, 0);
  for (int i = 0; i < 4; ++i) {
    src[16 + i] = static_cast<uint8_t>(10 + i);  // U of blocks (0,0) (1,0) (0,1) (1,1)
    src[20 + i] = static_cast<uint8_t>(50 + i);
  }
  UnpackI420(src.data(), static_cast<uint32_t>(src.size()), t);
  auto uAt = [&](int x, int y) { return GreenOf(t.GetPixel(x, y)); };
  auto vAt = [&](int x, int y) { return BlueOf(t.GetPixel(x, y)); };
  EXPECT_EQ(uAt(0, 0), 10u);
  EXPECT_EQ(uAt(1, 1), 10u);
  EXPECT_EQ(uAt(2, 1), 11u);
  EXPECT_EQ(uAt(0, 2), 12u);
  EXPECT_EQ(uAt(3, 3), 13u);
  EXPECT_EQ(vAt(3, 0), 51u);
  EXPECT_EQ(vAt(1, 3), 52u);
}

TEST(UnpackYUY2, BlackAndWhitePair) {
  TRGBTexture t;
  t.SetSize(2, 1);
  const std::vector<uint8_t> src = {16, 128, 235, 128};
  UnpackYUY2(src.data(), 4, t);
  ConvertYUVToRGB(t);
  EXPECT_EQ(t.Image.Pixels, (TPixelData{0x000000, 0xFFFFFF}));
}

// Buffers that are shorter or longer than the frame needs are skipped, never misread.
TEST(Unpack, WrongSizedBuffersAndOddFramesAreSkipped) {
  struct Case {
    const char* what;
    int32_t w, h;
    bool i420;
    uint32_t size;
  };
  const Case cases[] = {
      {"I420 short", 4, 4, true, 23},  {"I420 long", 4, 4, true, 25},
      {"I420 odd width", 3, 4, true, 18}, {"I420 odd height", 4, 3, true, 18},
      {"YUY2 short", 4, 4, false, 31}, {"YUY2 long", 4, 4, false, 36},
      {"YUY2 empty", 4, 4, false, 0},
  };
  for (const Case& c : cases) {
    TRGBTexture t;
    t.SetSize(c.w, c.h);
    t.Fill(0x00123456);
    // Exactly `size` bytes are allocated, so ASan catches any read past the end.
    std::vector<uint8_t> src(c.size, 0x80);
    if (c.i420)
      UnpackI420(src.data(), c.size, t);
    else
      UnpackYUY2(src.data(), c.size, t);
    for (uint32_t p : t.Image.Pixels) ASSERT_EQ(p, 0x00123456u) << c.what;
  }
}

TEST(Decoders, FusedDecodersEqualUnpackThenConvert) {
  for (auto [w, h] : {std::pair{2, 2}, std::pair{6, 4}, std::pair{10, 2}, std::pair{14, 2},
                      std::pair{642, 6}, std::pair{1280, 4}}) {
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<uint8_t> i420(n + n / 2), yuy2(2 * n);
    for (size_t i = 0; i < i420.size(); ++i) i420[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t i = 0; i < yuy2.size(); ++i) yuy2[i] = static_cast<uint8_t>(i * 53 + 5);
    TRGBTexture a, b;
    a.SetSize(w, h);
    b.SetSize(w, h);
    a.Fill(0x77000000u);
    b.Fill(0x77000000u);
    UnpackI420(i420.data(), static_cast<uint32_t>(i420.size()), a);
    ConvertYUVToRGB(a);
    DecodeI420(i420.data(), static_cast<uint32_t>(i420.size()), b);
    EXPECT_EQ(a.Image.Pixels, b.Image.Pixels) << "I420 " << w << "x" << h;
    {
      TCpuFlagScope sse2Only(kCpuSSE2 | kCpuSSSE3);  // the unfused path of older processors
      b.Fill(0x77000000u);
      DecodeI420(i420.data(), static_cast<uint32_t>(i420.size()), b);
      EXPECT_EQ(a.Image.Pixels, b.Image.Pixels) << "I420 SSE2 " << w << "x" << h;
    }
    UnpackYUY2(yuy2.data(), static_cast<uint32_t>(yuy2.size()), a);
    ConvertYUVToRGB(a);
    DecodeYUY2(yuy2.data(), static_cast<uint32_t>(yuy2.size()), b);
    EXPECT_EQ(a.Image.Pixels, b.Image.Pixels) << "YUY2 " << w << "x" << h;
    {
      TCpuFlagScope sse2Only(kCpuSSE2 | kCpuSSSE3);
      TRGBTexture c;
      c.SetSize(w, h);
      c.Fill(0x77000000u);
      DecodeYUY2(yuy2.data(), static_cast<uint32_t>(yuy2.size()), c);
      EXPECT_EQ(a.Image.Pixels, c.Image.Pixels) << "YUY2 SSE2 " << w << "x" << h;
    }
    // A wrong-sized buffer leaves the previous frame intact (no conversion of RGB as YUV).
    const TPixelData before = b.Image.Pixels;
    DecodeI420(i420.data(), static_cast<uint32_t>(i420.size() - 1), b);
    DecodeYUY2(yuy2.data(), static_cast<uint32_t>(yuy2.size() + 2), b);
    EXPECT_EQ(b.Image.Pixels, before);
  }
}

TEST(Decoders, EmptyTextureIsLeftAlone) {
  TRGBTexture t;
  const std::vector<uint8_t> src(6, 1);
  DecodeBGR24(src.data(), 6, t);
  UnpackI420(src.data(), 6, t);
  UnpackYUY2(src.data(), 4, t);
  ConvertYUVToRGB(t);
  EXPECT_EQ(t.PixelCount(), 0u);
}

}  // namespace
}  // namespace orvista
