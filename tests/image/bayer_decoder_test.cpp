#include "image/bayer_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "image/cpu_flags.h"
#include "kernel_test_support.h"

namespace orvista {
namespace {

using testing::OddSizes;
using testing::TRandom;

// These tests use the Bayer decoder itself (no Qt, no JPEG library: they build for the kernel
// targets); frame_formats_test checks that the frame codes reach it with their layouts.
struct TCode {
  TBayerFormat Format;
  const char* Name;
};
const TCode kCodes[] = {
    {{TBayerLayout::RGGB, false}, "RGGB8"}, {{TBayerLayout::BGGR, false}, "BGGR8"},
    {{TBayerLayout::GRBG, false}, "GRBG8"}, {{TBayerLayout::GBRG, false}, "GBRG8"},
    {{TBayerLayout::RGGB, true}, "RGGB16"}, {{TBayerLayout::BGGR, true}, "BGGR16"},
    {{TBayerLayout::GRBG, true}, "GRBG16"}, {{TBayerLayout::GBRG, true}, "GBRG16"},
};

// The colour (0 red, 1 green, 2 blue) of site (x, y) of a layout, spelled out per layout.
int SiteColour(TBayerLayout layout, int x, int y) {
  static const char* const kBlocks[] = {"RGGB", "BGGR", "GRBG", "GBRG"};
  const char c = kBlocks[static_cast<int>(layout)][2 * (y % 2) + x % 2];
  return c == 'R' ? 0 : c == 'G' ? 1 : 2;
}

// A mosaic of w x h samples: value(x, y, colour) at each site, as bytes or 16-bit words.
template <class Value>
std::vector<uint8_t> Mosaic(TBayerFormat f, int w, int h, Value value) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * (f.Sixteen ? 2 : 1));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t v = value(x, y, SiteColour(f.Layout, x, y));
      const size_t i = static_cast<size_t>(y) * w + x;
      if (f.Sixteen) {
        out[2 * i] = static_cast<uint8_t>(v);
        out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
      } else {
        out[i] = static_cast<uint8_t>(v);
      }
    }
  }
  return out;
}

// Random samples of every magnitude, so each shift sees saturated and unsaturated words.
std::vector<uint8_t> RandomMosaic(TBayerFormat f, int w, int h, uint32_t seed) {
  TRandom r(seed);
  return Mosaic(f, w, h, [&](int, int, int) {
    const uint32_t v = r.Next();
    return f.Sixteen ? (v & 0xFFFFu) >> (v >> 28) : v >> 24;
  });
}

bool DecodeAs(TBayerDecoder& decoder, const TCode& code, const TRawDecodeOptions& options,
              const std::vector<uint8_t>& src, TRGBTexture& t) {
  std::string error;
  const bool ok =
      decoder.Decode(code.Format, src.data(), static_cast<uint32_t>(src.size()), options, t, error);
  EXPECT_TRUE(error.empty()) << error;
  return ok;
}

// A frame of one colour comes out as that colour everywhere, borders and odd sizes included: the
// mirrored neighbours have the colours the mosaic would have there. This pins the layouts (a
// swapped red and blue or a shifted row shows at once) and the 16-bit scaling.
TEST(Bayer, EveryLayoutGivesAUniformColourBack) {
  for (const TCode& code : kCodes) {
    for (auto [w, h] : {std::pair{2, 2}, std::pair{3, 3}, std::pair{5, 4}, std::pair{4, 7},
                        std::pair{67, 5}, std::pair{2, 9}}) {
      for (TDebayerMethod method : {TDebayerMethod::Bilinear, TDebayerMethod::EdgeAware}) {
        const uint32_t shift = code.Format.Sixteen ? 4 : 8;
        const uint32_t colour[3] = {200, 100, 30};
        const auto src = Mosaic(code.Format, w, h, [&](int, int, int c) {
          return code.Format.Sixteen ? (colour[c] << shift) | 0xFu : colour[c];
        });
        TBayerDecoder decoder;
        TRGBTexture t;
        t.SetSize(w, h);
        t.Fill(0xFF123456u);
        ASSERT_TRUE(DecodeAs(decoder, code, {static_cast<uint8_t>(shift), method}, src, t));
        for (uint32_t p : t.Image.Pixels)
          ASSERT_EQ(p, MakePixel(200, 100, 30)) << code.Name << " " << w << "x" << h;
      }
    }
  }
}

// The bilinear rule at an interior pixel of each kind and at the corners (mirrored), worked by
// hand on a 4 x 3 RGGB mosaic: row 0 R G R G, row 1 G B G B, row 2 R G R G.
TEST(Bayer, BilinearWorkedValues) {
  const std::vector<uint8_t> src = {10, 20,  30,  40,  //
                                    50, 61,  70,  80,  //
                                    90, 100, 110, 120};
  TRGBTexture t;
  t.SetSize(4, 3);
  DebayerBilinear_C({TBayerLayout::RGGB, false}, src.data(), 12, 8, t);
  // (1, 1) blue site: B 61, G mean(50, 70, 20, 100) = 60, R mean(10, 30, 90, 110) = 60.
  EXPECT_EQ(t.GetPixel(1, 1), MakePixel(60, 60, 61));
  // (2, 1) green in a blue row: B mean(61, 80) = 71 (70.5 up), R mean(30, 110) = 70.
  EXPECT_EQ(t.GetPixel(2, 1), MakePixel(70, 70, 71));
  // (0, 0) red corner: left and up mirror to (1, 0) and (0, 1): G mean(20, 20, 50, 50) = 35,
  // B the four diagonals all (1, 1) = 61.
  EXPECT_EQ(t.GetPixel(0, 0), MakePixel(10, 35, 61));
  // (3, 2) green corner in a red row: R mean(110, 110), B mean(80, 80).
  EXPECT_EQ(t.GetPixel(3, 2), MakePixel(110, 120, 80));
}

// The fast decoder (vector rows, the 16-bit row ring) against the reference at every Highway
// target: every layout at 8 and 16 bits, every shift, odd sizes, 1 x N and N x 1, vector tails.
// The buffers hold exactly the frame, so a read past them stops the test under ASan; the old
// texture is random with byte 3 set, so an undecoded pixel or a byte 3 left shows.
TEST(Bayer, EveryTargetMatchesTheReference) {
  auto sizes = OddSizes();
  sizes.insert(sizes.end(),
               {{1, 2}, {2, 1}, {1, 7}, {9, 1}, {66, 3}, {129, 4}, {641, 3}, {1926, 2}});
  for (const TCode& code : kCodes) {
    for (auto [w, h] : sizes) {
      for (uint32_t shift = 0; shift <= (code.Format.Sixteen ? 9u : 0u); ++shift) {
        const auto src = RandomMosaic(code.Format, w, h, static_cast<uint32_t>(w * 7 + h + shift));
        for (TDebayerMethod method : {TDebayerMethod::Bilinear, TDebayerMethod::EdgeAware}) {
          TRGBTexture ref;
          ref.SetSize(w, h);
          (method == TDebayerMethod::Bilinear ? DebayerBilinear_C : DebayerEdgeAware_C)(
              code.Format, src.data(), static_cast<uint32_t>(src.size()), shift, ref);
          for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
            TCpuFlagScope scope(level.Flags);
            TBayerDecoder decoder;
            TRGBTexture t;
            testing::FillRandomFrame(t, w, h, 5, true);
            ASSERT_TRUE(DecodeAs(decoder, code, {static_cast<uint8_t>(shift), method}, src, t));
            ASSERT_EQ(t.Image.Pixels, ref.Image.Pixels)
                << code.Name << " " << w << "x" << h << " shift " << shift << " " << level.Name
                << (method == TDebayerMethod::Bilinear ? " bilinear" : " edge");
          }
        }
      }
    }
  }
}

// The edge-aware method interpolates along edges: a grey picture of a sharp vertical and a sharp
// horizontal edge comes back exactly along both (away from the frame's border and from the corner
// where they meet, where neither direction is flat), where bilinear leaves colour fringes.
TEST(Bayer, EdgeAwareKeepsGreyEdgesThatBilinearFringes) {
  const int w = 24, h = 20;
  auto grey = [](int x, int y) -> uint32_t { return (x < 11 ? 40 : 220) - (y >= 9 ? 30 : 0); };
  const TBayerFormat f{TBayerLayout::GRBG, false};
  const auto src = Mosaic(f, w, h, [&](int x, int y, int) { return grey(x, y); });
  TRGBTexture edge, bilinear;
  edge.SetSize(w, h);
  bilinear.SetSize(w, h);
  DebayerEdgeAware_C(f, src.data(), static_cast<uint32_t>(src.size()), 8, edge);
  DebayerBilinear_C(f, src.data(), static_cast<uint32_t>(src.size()), 8, bilinear);
  int bilinearWrong = 0;
  for (int y = 2; y < h - 2; ++y) {
    for (int x = 2; x < w - 2; ++x) {
      if (std::abs(x - 11) <= 3 && std::abs(y - 9) <= 3) continue;
      const uint32_t g = grey(x, y);
      EXPECT_EQ(edge.GetPixel(x, y), MakePixel(g, g, g)) << x << "," << y;
      bilinearWrong += bilinear.GetPixel(x, y) != MakePixel(g, g, g);
    }
  }
  EXPECT_GT(bilinearWrong, 20);
}

// A buffer shorter than the frame is skipped (the previous frame is processed again); padding
// after the frame is never read as part of it.
TEST(Bayer, ShortBuffersAreSkippedLongOnesDecoded) {
  for (const TCode& code : {kCodes[0], kCodes[5]}) {
    const auto src = RandomMosaic(code.Format, 6, 5, 3);
    TRGBTexture ref, t;
    ref.SetSize(6, 5);
    DebayerBilinear_C(code.Format, src.data(), static_cast<uint32_t>(src.size()), 8, ref);
    TBayerDecoder decoder;
    std::string error;
    t.SetSize(6, 5);
    t.Fill(0x00ABCDEFu);
    ASSERT_TRUE(decoder.Decode(code.Format, src.data(), static_cast<uint32_t>(src.size() - 1), {},
                               t, error));
    for (uint32_t p : t.Image.Pixels) ASSERT_EQ(p, 0x00ABCDEFu) << code.Name;
    std::vector<uint8_t> padded = src;
    padded.resize(src.size() + 4096, 0xEE);
    ASSERT_TRUE(DecodeAs(decoder, code, {}, padded, t));
    EXPECT_EQ(t.Image.Pixels, ref.Image.Pixels) << code.Name;
  }
}

// Every 16-bit word at every shift (and a shift above 8, taken as 8), from an odd address, at
// every target; counts that leave vector tails.
TEST(Bayer, SampleScalingMatchesTheReferenceOnEveryWord) {
  std::vector<uint8_t> words(2 * 65536 + 1 + 2 * 37);
  for (size_t i = 0; i < 65536 + 37; ++i) {
    words[1 + 2 * i] = static_cast<uint8_t>(i);
    words[2 + 2 * i] = static_cast<uint8_t>(i >> 8);
  }
  const size_t count = 65536 + 37;
  for (uint32_t shift = 0; shift <= 12; ++shift) {
    std::vector<uint8_t> ref(count);
    ScaleSamples16_C(words.data() + 1, count, shift, ref.data());
    EXPECT_EQ(ref[0x1234], std::min<uint32_t>(0x1234u >> std::min(shift, 8u), 255u));
    for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
      TCpuFlagScope scope(level.Flags);
      for (size_t n : {count, size_t{1}, size_t{31}, size_t{33}}) {
        std::vector<uint8_t> out(n, 0xAA);
        ScaleSamples16(words.data() + 1, n, shift, out.data());
        ASSERT_TRUE(std::equal(out.begin(), out.end(), ref.begin()))
            << "shift " << shift << " " << level.Name << " n=" << n;
      }
    }
  }
}

}  // namespace
}  // namespace orvista
