#include "image/frame_decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "image/cpu_flags.h"
#include "kernel_test_support.h"

namespace orvista {
namespace {

using testing::OddSizes;
using testing::TRandom;

// Every Highway target this machine runs, by name and CPU mask.
std::vector<std::pair<std::string, uint32_t>> HighwayLevels() {
  std::vector<std::pair<std::string, uint32_t>> levels;
  for (const THighwayTargetLevel& level : HighwayTargetLevels())
    levels.push_back({level.Name, level.Flags});
  return levels;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  TRandom r(seed);
  std::vector<uint8_t> out(count);
  for (auto& b : out) b = static_cast<uint8_t>(r.Next() >> 24);
  return out;
}

// The reference of the fused YUV decoders: the unpacker, then the plain conversion.
void UnpackThenConvertI420(const uint8_t* d, uint32_t s, TRGBTexture& t) {
  TCpuFlagScope reference(0);
  UnpackI420(d, s, t);
  ConvertYUVToRGB(t);
}
void UnpackThenConvertYUY2(const uint8_t* d, uint32_t s, TRGBTexture& t) {
  TCpuFlagScope reference(0);
  UnpackYUY2(d, s, t);
  ConvertYUVToRGB(t);
}

TEST(ConvertYUVToRGB, WorkedValues) {
  struct Case {
    int y, u, v;
    uint32_t rgb;
  };
  const Case cases[] = {
      {16, 128, 128, MakePixel(0, 0, 0)},        {235, 128, 128, MakePixel(255, 255, 255)},
      {128, 128, 128, MakePixel(130, 130, 130)}, {81, 90, 240, MakePixel(255, 0, 0)},
      {145, 54, 34, MakePixel(0, 255, 1)},       {41, 240, 110, MakePixel(0, 0, 255)},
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

// The in-place conversion at every Highway target: every (Y, U, V) combination once with byte 3
// set, over a count that leaves a tail, and short counts where only the tail runs. Under
// emulation (the aarch64 run under qemu) a sample: every 7th combination, both ends included.
TEST(ConvertYUVToRGB, EveryTargetMatchesReferenceOnEveryInput) {
  const size_t stride = testing::SampledRun() ? 7 : 1;
  std::vector<uint32_t> all;
  for (size_t i = 0; i < (size_t{1} << 24); i += stride)
    all.push_back(0x5A000000u | static_cast<uint32_t>(i));
  all.insert(all.end(), {0x5AFFFFFFu, 0x5A000000u, 0x5A808080u});
  std::vector<uint32_t> ref = all;
  ConvertYUVToRGB_C(ref.data(), ref.size());
  for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
    TCpuFlagScope scope(level.Flags);
    std::vector<uint32_t> fast = all;
    ConvertYUVToRGB(fast.data(), fast.size());
    ASSERT_EQ(fast, ref) << level.Name;
    for (size_t n : {1u, 2u, 3u, 5u, 7u, 9u, 15u, 17u, 33u, 65u}) {
      std::vector<uint32_t> a(n);
      for (size_t i = 0; i < n; ++i) a[i] = static_cast<uint32_t>(i + 1) * 2654435761u;
      std::vector<uint32_t> b = a;
      ConvertYUVToRGB_C(a.data(), n);
      ConvertYUVToRGB(b.data(), n);
      EXPECT_EQ(a, b) << level.Name << " " << n;
    }
  }
}

// The fused decoders compute the reference formula in 16-bit lanes through an identity
// (298 = 256 + 42, 409 = 512 - 103, 208 = 256 - 48, 516 = 512 + 4, the luma offset 16 folded into
// the chroma parts). Every (Y, U, V): the split form gives the reference's value and no
// intermediate leaves the 16-bit range.
TEST(ConvertYUVToRGB, SixteenBitSplitMatchesTheReferenceOnEveryInput) {
  int lowest = 0, highest = 0;
  auto in16 = [&](int v) {
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
    return v;
  };
  auto clamp = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  for (int u = 0; u < 256; ++u) {
    for (int v = 0; v < 256; ++v) {
      const int d = in16(u - 128), e = in16(v - 128);
      // The chroma parts, as computed once per pixel (per two rows for I420).
      const int re = in16(in16(2 * e) - 16), rt = in16(-544 - in16(103 * e));
      const int ge = in16(-e - 16), gt = in16(in16(-544 - in16(100 * d)) + in16(48 * e));
      const int be = in16(in16(2 * d) - 16), bt = in16(-544 + in16(4 * d));
      for (int y = 0; y < 256; ++y) {
        const int l = in16(42 * y);
        auto channel = [&](int part1, int part2) {
          return in16(in16(y + part1) + (in16(l + part2) >> 8));
        };
        const int r = channel(re, rt), g = channel(ge, gt), b = channel(be, bt);
        ASSERT_EQ(MakePixel(clamp(r), clamp(g), clamp(b)), YUVToRGBPixel(y, u, v))
            << y << " " << u << " " << v;
      }
    }
  }
  EXPECT_GE(lowest, -32768);
  EXPECT_LE(highest, 32767);
}

// Every (Y, U, V) triple through the fused decoders at every Highway target and in both byte-3
// modes, against unpacking and converting with the reference: YUY2 pairs (2y, u, 2y + 1, v) and
// I420 2 x 2 blocks of four luma values sharing one (u, v), 4096 x 4096 pixels each. Under
// emulation a sample: every 7th pair or block of the same walk, in 4096 x 586 frames.
TEST(Decoders, EveryLevelMatchesTheReferenceOnEveryYUVTriple) {
  constexpr int32_t kSide = 4096;
  const size_t stride = testing::SampledRun() ? 7 : 1;
  const int32_t rows = testing::SampledRun() ? 586 : kSide;
  const size_t kPixels = size_t{kSide} * static_cast<size_t>(rows);
  std::vector<uint8_t> yuy2(2 * kPixels);
  for (size_t j = 0; j < kPixels / 2; ++j) {
    const size_t k = (j * stride) % (size_t{1} << 23);  // k = (u, v, y / 2)
    const uint8_t u = static_cast<uint8_t>(k >> 15), v = static_cast<uint8_t>(k >> 7);
    const uint8_t y = static_cast<uint8_t>(2 * (k & 127));
    const uint8_t pair[4] = {y, u, static_cast<uint8_t>(y + 1), v};
    std::copy(pair, pair + 4, yuy2.begin() + static_cast<std::ptrdiff_t>(4 * j));
  }
  std::vector<uint8_t> i420(kPixels + kPixels / 2);
  for (size_t by = 0; by < static_cast<size_t>(rows) / 2; ++by) {
    for (size_t bx = 0; bx < kSide / 2; ++bx) {
      const size_t at = by * (kSide / 2) + bx;
      const size_t block = (at * stride) % (size_t{1} << 22);  // (u, v, first luma / 4)
      const uint8_t y = static_cast<uint8_t>(4 * (block & 63));
      i420[2 * by * kSide + 2 * bx] = y;
      i420[2 * by * kSide + 2 * bx + 1] = static_cast<uint8_t>(y + 1);
      i420[(2 * by + 1) * kSide + 2 * bx] = static_cast<uint8_t>(y + 2);
      i420[(2 * by + 1) * kSide + 2 * bx + 1] = static_cast<uint8_t>(y + 3);
      i420[kPixels + at] = static_cast<uint8_t>(block >> 14);
      i420[kPixels + kPixels / 4 + at] = static_cast<uint8_t>(block >> 6);
    }
  }
  struct Source {
    const char* Name;
    const std::vector<uint8_t>& Bytes;
    void (*Reference)(const uint8_t*, uint32_t, TRGBTexture&);
    void (*Decode)(const uint8_t*, uint32_t, TRGBTexture&, TFourthByte);
  };
  const Source sources[] = {
      {"YUY2", yuy2, UnpackThenConvertYUY2, DecodeYUY2},
      {"I420", i420, UnpackThenConvertI420, DecodeI420},
  };
  for (const Source& s : sources) {
    const uint32_t size = static_cast<uint32_t>(s.Bytes.size());
    TRGBTexture ref, t;
    ref.SetSize(kSide, rows);
    ref.Fill(0x5A000000u);
    s.Reference(s.Bytes.data(), size, ref);
    TPixelData zeroed = ref.Image.Pixels;
    for (uint32_t& p : zeroed) p &= 0x00FFFFFFu;
    t.SetSize(kSide, rows);
    for (const auto& [level, flags] : HighwayLevels()) {
      TCpuFlagScope scope(flags);
      t.Fill(0x5A123456u);
      s.Decode(s.Bytes.data(), size, t, TFourthByte::Keep);
      ASSERT_EQ(t.Image.Pixels, ref.Image.Pixels) << s.Name << " " << level << " keep";
      t.Fill(0xA5654321u);
      s.Decode(s.Bytes.data(), size, t, TFourthByte::Zero);
      ASSERT_EQ(t.Image.Pixels, zeroed) << s.Name << " " << level << " zero";
    }
  }
}

TEST(DecodeBGR24, LastSourceRowBecomesTopRow) {
  TRGBTexture t;
  t.SetSize(2, 2);
  // Bottom-up source: row 0 is the image's bottom row.
  const std::vector<uint8_t> src = {1, 2, 3, 4,  5,  6,    // bottom
                                    7, 8, 9, 10, 11, 12};  // top
  DecodeBGR24(src.data(), 12, t);
  EXPECT_EQ(t.Image.Pixels, (TPixelData{0x090807, 0x0C0B0A, 0x030201, 0x060504}));
}

TEST(DecodeBGR24, FastRoutineMatchesReferenceOnOddWidthsAndTails) {
  for (int32_t w : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 641}) {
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

// A frame of an odd pixel count ends in half a pair: Y and U of its own, the V of the pair before.
TEST(UnpackYUY2, OddPixelCountDecodesTheLastPixel) {
  TRGBTexture t;
  t.SetSize(3, 1);
  t.Fill(0x00ABCDEF);
  const std::vector<uint8_t> src = {16,  90, 235,
                                    240, 81, 60};  // pair (16, 235; U 90, V 240), Y 81 U 60
  UnpackYUY2(src.data(), 6, t);
  EXPECT_EQ(t.Image.Pixels[2], MakePixel(81, 60, 240));

  t.SetSize(1, 1);  // no pair before: neutral V
  UnpackYUY2(src.data(), 2, t);
  EXPECT_EQ(t.Image.Pixels[0], MakePixel(16, 90, 128));
}

// Each buffer of a format, decoded by the reference and by each routine the processor offers.
struct TFormat {
  const char* Name;
  size_t (*FrameBytes)(const TRGBTexture&);
  void (*Reference)(const uint8_t*, uint32_t, TRGBTexture&);
  void (*Decode)(const uint8_t*, uint32_t, TRGBTexture&);
  void (*Plain)(const uint8_t*, uint32_t, TRGBTexture&);  // the reference's own size check
  void (*DecodeAs)(const uint8_t*, uint32_t, TRGBTexture&, TFourthByte);
};

const TFormat kFormats[] = {
    {"BGR24", BGR24FrameBytes, DecodeBGR24_C, DecodeBGR24, DecodeBGR24_C, DecodeBGR24},
    {"I420", I420FrameBytes, UnpackThenConvertI420, DecodeI420, UnpackI420, DecodeI420},
    {"YUY2", YUY2FrameBytes, UnpackThenConvertYUY2, DecodeYUY2, UnpackYUY2, DecodeYUY2},
};

// The fused decoders give the bytes of unpacking and converting, at every instruction-set level,
// for odd sizes (odd pixel counts for YUY2), 1 x 1 and every vector tail (widths past the 32-pixel
// steps end in a 16-pixel step and a few plain pixels). Each texture starts from a different old
// frame, so a pixel left undecoded shows as a difference. Writing byte 3 as 0 gives the
// reference's colours whatever byte 3 held.
TEST(Decoders, EveryLevelMatchesTheReference) {
  auto sizes = OddSizes();
  sizes.insert(sizes.end(), {{86, 4}, {118, 2}, {1926, 2}, {47, 3}});
  for (const TFormat& f : kFormats) {
    for (auto [w, h] : sizes) {
      TRGBTexture ref;
      ref.SetSize(w, h);
      const size_t bytes = f.FrameBytes(ref);
      if (bytes == 0) continue;  // I420 needs even sizes; UnpackI420 tests cover the skip
      const auto src = RandomBytes(bytes, static_cast<uint32_t>(w * 31 + h));
      testing::FillRandomFrame(ref, w, h, 1, true);
      f.Reference(src.data(), static_cast<uint32_t>(bytes), ref);
      for (const auto& [level, flags] : HighwayLevels()) {
        TRGBTexture t;
        testing::FillRandomFrame(t, w, h, 2, true);
        // Byte 3 is the decoders' to keep: take it from the reference's old frame.
        TRGBTexture old;
        testing::FillRandomFrame(old, w, h, 1, true);
        for (size_t i = 0; i < t.PixelCount(); ++i)
          t.Image.Pixels[i] =
              (t.Image.Pixels[i] & 0x00FFFFFFu) | (old.Image.Pixels[i] & 0xFF000000u);
        TCpuFlagScope scope(flags);
        f.Decode(src.data(), static_cast<uint32_t>(bytes), t);
        ASSERT_EQ(t.Image.Pixels, ref.Image.Pixels)
            << f.Name << " " << level << " " << w << "x" << h;
        testing::FillRandomFrame(t, w, h, 3, true);
        f.DecodeAs(src.data(), static_cast<uint32_t>(bytes), t, TFourthByte::Zero);
        for (size_t i = 0; i < t.PixelCount(); ++i)
          ASSERT_EQ(t.Image.Pixels[i], ref.Image.Pixels[i] & 0x00FFFFFFu)
              << f.Name << " " << level << " " << w << "x" << h << " zero, pixel " << i;
      }
    }
  }
}

// Drivers hand over buffers with alignment padding after the frame: the frame is decoded from the
// buffer's first bytes and the padding is never looked at. A shorter buffer is skipped.
TEST(Decoders, LongBuffersAreDecodedShortOnesSkipped) {
  for (const TFormat& f : kFormats) {
    for (auto [w, h] : {std::pair{2, 2}, std::pair{6, 4}, std::pair{3, 3}, std::pair{642, 6}}) {
      TRGBTexture expected, t;
      expected.SetSize(w, h);
      const size_t bytes = f.FrameBytes(expected);
      if (bytes == 0) continue;
      const auto frame = RandomBytes(bytes, 7);
      f.Reference(frame.data(), static_cast<uint32_t>(bytes), expected);
      for (size_t padding : {size_t{1}, size_t{2}, size_t{3}, size_t{4096}}) {
        for (const auto& [level, flags] : HighwayLevels()) {
          TCpuFlagScope scope(flags);
          std::vector<uint8_t> padded = frame;
          padded.resize(bytes + padding, 0xEE);
          t.SetSize(w, h);
          t.Fill(0x00123456);
          f.Decode(padded.data(), static_cast<uint32_t>(padded.size()), t);
          ASSERT_EQ(t.Image.Pixels, expected.Image.Pixels)
              << f.Name << " " << level << " " << w << "x" << h << " +" << padding;
        }
      }
      for (uint32_t size : {0u, static_cast<uint32_t>(bytes - 1)}) {
        for (const auto& [level, flags] : HighwayLevels()) {
          TCpuFlagScope scope(flags);
          // Exactly `size` bytes are allocated, so ASan catches any read past the end.
          std::vector<uint8_t> shortBuffer(frame.begin(), frame.begin() + size);
          t.Fill(0x00123456);
          f.Decode(shortBuffer.data(), size, t);
          f.DecodeAs(shortBuffer.data(), size, t, TFourthByte::Zero);
          f.Plain(shortBuffer.data(), size, t);
          for (uint32_t p : t.Image.Pixels) ASSERT_EQ(p, 0x00123456u) << f.Name << " " << size;
        }
      }
      t.Fill(0x00123456);
      f.Decode(nullptr, static_cast<uint32_t>(bytes), t);
      f.Plain(nullptr, static_cast<uint32_t>(bytes), t);
      for (uint32_t p : t.Image.Pixels) ASSERT_EQ(p, 0x00123456u) << f.Name << " null";
    }
  }
}

TEST(Decoders, I420OfOddSizeAndEmptyTexturesAreLeftAlone) {
  for (auto [w, h] : {std::pair{3, 4}, std::pair{4, 3}}) {
    TRGBTexture t;
    t.SetSize(w, h);
    t.Fill(0x00123456);
    const std::vector<uint8_t> src(64, 0x80);
    UnpackI420(src.data(), 64, t);
    DecodeI420(src.data(), 64, t);
    for (uint32_t p : t.Image.Pixels) ASSERT_EQ(p, 0x00123456u) << w << "x" << h;
  }
  TRGBTexture empty;
  const std::vector<uint8_t> src(6, 1);
  DecodeBGR24(src.data(), 6, empty);
  UnpackI420(src.data(), 6, empty);
  DecodeI420(src.data(), 6, empty);
  UnpackYUY2(src.data(), 4, empty);
  DecodeYUY2(src.data(), 4, empty);
  ConvertYUVToRGB(empty);
  EXPECT_EQ(empty.PixelCount(), 0u);
}

}  // namespace
}  // namespace orvista
