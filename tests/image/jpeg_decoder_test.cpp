#include "image/jpeg_decoder.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "image/cpu_flags.h"
#include "image/fourcc.h"
#include "image/frame_formats.h"
#include "kernel_test_support.h"

namespace orvista {
namespace {

// A smooth picture whose red and blue run in different directions (a swap of the two shows),
// as 0x00RRGGBB pixels.
std::vector<uint32_t> Picture(int w, int h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t r = static_cast<uint32_t>(40 + 160 * x / std::max(1, w - 1));
      const uint32_t g = static_cast<uint32_t>(90 + 60 * y / std::max(1, h - 1));
      const uint32_t b = static_cast<uint32_t>(200 - 150 * y / std::max(1, h - 1));
      p[static_cast<size_t>(y) * w + x] = MakePixel(r, g, b);
    }
  }
  return p;
}

// The picture encoded by TurboJPEG's compressor (standard Huffman tables).
std::vector<uint8_t> Encode(const std::vector<uint32_t>& pixels, int w, int h, int subsampling,
                            int quality = 95) {
  tjhandle c = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(c, reinterpret_cast<const unsigned char*>(pixels.data()), w, 4 * w, h,
                             TJPF_BGRX, &jpeg, &size, subsampling, quality, 0);
  EXPECT_EQ(rc, 0) << tjGetErrorStr2(c);
  std::vector<uint8_t> out(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(c);
  return out;
}

// TurboJPEG's own decode of the frame into BGRX with the fourth byte cleared: what the working
// frame must hold.
std::vector<uint32_t> ExpectedPixels(const std::vector<uint8_t>& jpeg, int w, int h) {
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  tjhandle d = tjInitDecompress();
  EXPECT_EQ(tjDecompress2(d, jpeg.data(), jpeg.size(), reinterpret_cast<unsigned char*>(out.data()),
                          w, 4 * w, h, TJPF_BGRX, 0),
            0);
  tjDestroy(d);
  for (uint32_t& p : out) p &= 0x00FFFFFFu;
  return out;
}

// The frame without its Huffman table segments (DHT, FF C4), as many webcams send MJPG.
std::vector<uint8_t> WithoutHuffmanTables(const std::vector<uint8_t>& jpeg) {
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);  // SOI
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA) {
    const size_t length = (static_cast<size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3];
    if (jpeg[i + 1] != 0xC4) out.insert(out.end(), jpeg.begin() + i, jpeg.begin() + i + 2 + length);
    i += 2 + length;
  }
  out.insert(out.end(), jpeg.begin() + i, jpeg.end());
  return out;
}

bool DecodeMjpg(TFrameDecoder& decoder, const std::vector<uint8_t>& jpeg, TRGBTexture& t,
                std::string& error) {
  return decoder.Decode(kFourCC_MJPG, jpeg.data(), static_cast<uint32_t>(jpeg.size()), t, error);
}

// Every chroma subsampling and grey, odd sizes included: the working frame holds exactly
// TurboJPEG's picture with byte 3 = 0 (whatever it held before), close to the encoded picture.
// One decoder for all, so its kept handle serves frames of every kind and size.
TEST(Mjpg, DecodesEverySubsamplingIntoTheWorkFrame) {
  const struct {
    int Subsampling;
    const char* Name;
  } kinds[] = {
      {TJSAMP_420, "4:2:0"}, {TJSAMP_422, "4:2:2"}, {TJSAMP_444, "4:4:4"}, {TJSAMP_GRAY, "grey"}};
  TFrameDecoder decoder;
  for (const auto& kind : kinds) {
    for (auto [w, h] : {std::pair{64, 48}, std::pair{33, 17}, std::pair{1, 1}, std::pair{18, 3}}) {
      const auto picture = Picture(w, h);
      const auto jpeg = Encode(picture, w, h, kind.Subsampling);
      TRGBTexture t;
      t.SetSize(w, h);
      t.Fill(0xFF0000FFu);
      std::string error;
      ASSERT_TRUE(DecodeMjpg(decoder, jpeg, t, error)) << kind.Name << " " << error;
      EXPECT_TRUE(error.empty());
      ASSERT_EQ(t.Image.Pixels, ExpectedPixels(jpeg, w, h)) << kind.Name << " " << w << "x" << h;
      if (w < 16 || h < 16) continue;  // tiny frames are all block edges
      int worst = 0;
      for (size_t i = 0; i < picture.size(); ++i) {
        for (int shift : {0, 8, 16}) {
          int want = static_cast<int>((picture[i] >> shift) & 0xFF);
          if (kind.Subsampling == TJSAMP_GRAY) {
            const uint32_t p = picture[i];
            want = (299 * static_cast<int>(RedOf(p)) + 587 * static_cast<int>(GreenOf(p)) +
                    114 * static_cast<int>(BlueOf(p)) + 500) /
                   1000;
          }
          worst = std::max(worst,
                           std::abs(static_cast<int>((t.Image.Pixels[i] >> shift) & 0xFF) - want));
        }
      }
      EXPECT_LE(worst, 12) << kind.Name << " " << w << "x" << h;
    }
  }
}

// Webcams often leave out the standard Huffman tables: such a frame decodes as the full one.
TEST(Mjpg, FramesWithoutHuffmanTablesUseTheStandardOnes) {
  const int w = 48, h = 32;
  for (int subsampling : {TJSAMP_422, TJSAMP_420}) {
    const auto jpeg = Encode(Picture(w, h), w, h, subsampling);
    const auto bare = WithoutHuffmanTables(jpeg);
    ASSERT_LT(bare.size() + 400, jpeg.size());  // four tables of a few hundred bytes are gone
    TFrameDecoder decoder;
    TRGBTexture t;
    t.SetSize(w, h);
    std::string error;
    ASSERT_TRUE(DecodeMjpg(decoder, bare, t, error)) << error;
    EXPECT_EQ(t.Image.Pixels, ExpectedPixels(jpeg, w, h));
  }
}

// Broken frames are errors of their own frame with a message; the same decoder then decodes the
// next good frame exactly. The buffers hold exactly the broken bytes, so a read past them stops
// the test under ASan.
TEST(Mjpg, BrokenFramesAreFrameErrorsAndTheNextFrameDecodes) {
  const int w = 40, h = 24;
  const auto jpeg = Encode(Picture(w, h), w, h, TJSAMP_422);
  const auto good = ExpectedPixels(jpeg, w, h);
  std::vector<uint8_t> garbage(jpeg.size());
  testing::TRandom r(9);
  for (auto& b : garbage) b = static_cast<uint8_t>(r.Next());
  std::vector<uint8_t> noStart = jpeg;
  noStart[1] = 0x00;  // SOI damaged
  std::vector<uint8_t> badHeader = jpeg;
  for (size_t i = 2; i < 40; ++i) badHeader[i] = 0xFF;
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;  // part of the error
  };
  const Case cases[] = {
      {"empty", {}, "empty JPEG frame"},
      {"truncated to half", {jpeg.begin(), jpeg.begin() + jpeg.size() / 2}, "corrupt JPEG: "},
      {"without its end marker", {jpeg.begin(), jpeg.end() - 2}, "corrupt JPEG: "},
      {"only its header start", {jpeg.begin(), jpeg.begin() + 10}, "corrupt JPEG: "},
      {"random bytes", garbage, "corrupt JPEG: "},
      {"damaged start marker", noStart, "corrupt JPEG: "},
      {"damaged header", badHeader, "corrupt JPEG: "},
  };
  TFrameDecoder decoder;
  TRGBTexture t;
  t.SetSize(w, h);
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(DecodeMjpg(decoder, c.Bytes, t, error)) << c.Name;
    EXPECT_NE(error.find(c.Message), std::string::npos) << c.Name << ": " << error;
    ASSERT_TRUE(DecodeMjpg(decoder, jpeg, t, error)) << c.Name << " then good: " << error;
    EXPECT_TRUE(error.empty());
    ASSERT_EQ(t.Image.Pixels, good) << c.Name;
  }
}

// Where each header segment starts (its FF), from the one after SOI up to SOS.
std::vector<size_t> HeaderMarkers(const std::vector<uint8_t>& jpeg) {
  std::vector<size_t> at;
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    at.push_back(i);
    if (jpeg[i + 1] == 0xDA) break;
    i += 2 + ((static_cast<size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3]);
  }
  return at;
}

std::vector<uint8_t> Inserted(std::vector<uint8_t> jpeg, size_t at,
                              const std::vector<uint8_t>& bytes) {
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
  return jpeg;
}

// libjpeg's first warning on the frame ("" when there is none).
std::string FirstWarning(const std::vector<uint8_t>& jpeg, int w, int h) {
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  tjhandle d = tjInitDecompress();
  const int rc =
      tjDecompress2(d, jpeg.data(), jpeg.size(), reinterpret_cast<unsigned char*>(out.data()), w,
                    4 * w, h, TJPF_BGRX, TJFLAG_STOPONWARNING);
  std::string warning = rc != 0 && tjGetErrorCode(d) == TJERR_WARNING ? tjGetErrorStr2(d) : "";
  tjDestroy(d);
  return warning;
}

// Webcams pad frames with bytes before the end-of-image marker, and some put stray bytes between
// header segments: libjpeg warns of "extraneous bytes before marker" and the picture is whole, so
// such a frame decodes as the clean one. Alternated with clean frames on one decoder.
TEST(Mjpg, FramesWhoseOnlyWarningIsJunkBetweenMarkersDecode) {
  const int w = 40, h = 24;
  for (int subsampling : {TJSAMP_422, TJSAMP_420}) {
    const auto jpeg = Encode(Picture(w, h), w, h, subsampling);
    const auto good = ExpectedPixels(jpeg, w, h);
    const auto markers = HeaderMarkers(jpeg);
    ASSERT_GE(markers.size(), 4u);  // APP0, DQT, SOF, DHT..., SOS
    std::vector<uint8_t> noise(300);
    testing::TRandom r(5);
    for (auto& b : noise) b = static_cast<uint8_t>(r.Next() % 255);  // never FF
    // (The entropy decoder reads up to 8 bytes ahead, so fewer before EOI may pass unnoticed.)
    const std::vector<uint8_t> junks[] = {std::vector<uint8_t>(16, 0x00),
                                          noise,
                                          {0x12, 0xFF, 0x00, 0x34, 0x12, 0xFF, 0x00, 0x34, 0x12,
                                           0xFF, 0x00, 0x34, 0xFF, 0x00, 0xFF, 0x00}};
    TFrameDecoder decoder;
    TRGBTexture t;
    t.SetSize(w, h);
    for (const auto& junk : junks) {
      std::vector<std::pair<const char*, std::vector<uint8_t>>> frames = {
          {"before EOI", Inserted(jpeg, jpeg.size() - 2, junk)},
          {"after APP0", Inserted(jpeg, markers[1], junk)},
          {"before SOS", Inserted(jpeg, markers.back(), junk)},
      };
      // Junk in two places at once.
      frames.push_back({"before SOF and EOI", Inserted(frames[0].second, markers[2], junk)});
      for (const auto& [where, frame] : frames) {
        const std::string label =
            std::string(where) + ", " + std::to_string(junk.size()) + " bytes";
        ASSERT_NE(FirstWarning(frame, w, h).find("extraneous bytes before marker"),
                  std::string::npos)
            << label;
        t.Fill(0xFF0000FFu);
        std::string error;
        ASSERT_TRUE(DecodeMjpg(decoder, frame, t, error)) << label << ": " << error;
        EXPECT_TRUE(error.empty());
        ASSERT_EQ(t.Image.Pixels, good) << label;
        t.Fill(0);
        ASSERT_TRUE(DecodeMjpg(decoder, jpeg, t, error)) << label << ", then clean: " << error;
        ASSERT_EQ(t.Image.Pixels, good) << label;
      }
    }
  }
}

// Junk does not excuse a picture that is not whole: a scan cut short (then junk or a padded end
// marker), or a truncated frame with junk in its header, stays a frame error, and the next frame
// decodes.
TEST(Mjpg, CutFramesStayErrorsWhateverJunkTheyCarry) {
  const int w = 40, h = 24;
  const auto jpeg = Encode(Picture(w, h), w, h, TJSAMP_422);
  const auto good = ExpectedPixels(jpeg, w, h);
  const auto markers = HeaderMarkers(jpeg);
  const size_t scanStart = markers.back() + 20;  // inside the entropy-coded data
  const size_t cut = (scanStart + jpeg.size()) / 2;
  const std::vector<uint8_t> junk(9, 0x00), end = {0xFF, 0xD9};
  std::vector<uint8_t> half(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut));
  std::vector<uint8_t> halfThenEnd = Inserted(half, half.size(), end);
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"half a scan, junk, EOI", Inserted(halfThenEnd, half.size(), junk)},
      {"half a scan, EOI", halfThenEnd},
      {"junk after APP0, cut in the scan", Inserted(half, markers[1], junk)},
      {"junk after APP0, half a scan, junk, EOI",
       Inserted(Inserted(halfThenEnd, half.size(), junk), markers[1], junk)},
      {"junk after APP0, no SOS",
       Inserted({jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(markers.back())},
                markers[1], junk)},
      {"header junk to the end",
       Inserted({jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(markers[2])}, markers[2],
                junk)},
  };
  TFrameDecoder decoder;
  TRGBTexture t;
  t.SetSize(w, h);
  for (const auto& [name, frame] : cases) {
    std::string error;
    EXPECT_FALSE(DecodeMjpg(decoder, frame, t, error)) << name;
    EXPECT_NE(error.find("corrupt JPEG: "), std::string::npos) << name << ": " << error;
    ASSERT_TRUE(DecodeMjpg(decoder, jpeg, t, error)) << name << " then good: " << error;
    ASSERT_EQ(t.Image.Pixels, good) << name;
  }
}

// A JPEG of another size than the frame (the caps said one size, the camera sent another) is
// refused before anything is written, with both sizes in the message.
TEST(Mjpg, AFrameOfAnotherSizeIsRefused) {
  const auto jpeg = Encode(Picture(32, 16), 32, 16, TJSAMP_420);
  TFrameDecoder decoder;
  for (auto [w, h] : {std::pair{16, 16}, std::pair{32, 17}, std::pair{64, 32}}) {
    TRGBTexture t;
    t.SetSize(w, h);
    t.Fill(0x00123456u);
    std::string error;
    EXPECT_FALSE(DecodeMjpg(decoder, jpeg, t, error));
    EXPECT_EQ(error,
              "JPEG of 32 x 16 in a frame of " + std::to_string(w) + " x " + std::to_string(h));
    for (uint32_t p : t.Image.Pixels) ASSERT_EQ(p, 0x00123456u);
  }
}

// The fourth-byte pass after TurboJPEG at every target: every count up to a few vectors, from
// every start within a vector.
TEST(Mjpg, FourthBytesAreClearedAtEveryTarget) {
  testing::TRandom r(4);
  std::vector<uint32_t> random(300);
  for (uint32_t& p : random) p = r.Next();
  for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
    TCpuFlagScope scope(level.Flags);
    for (size_t start = 0; start < 16; ++start) {
      for (size_t n = 0; n + start <= random.size(); n += 1 + n / 8) {
        std::vector<uint32_t> p = random;
        ClearFourthBytes(p.data() + start, n);
        for (size_t i = 0; i < p.size(); ++i) {
          const bool inside = i >= start && i < start + n;
          ASSERT_EQ(p[i], inside ? random[i] & 0x00FFFFFFu : random[i])
              << level.Name << " start " << start << " n " << n << " pixel " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvista
