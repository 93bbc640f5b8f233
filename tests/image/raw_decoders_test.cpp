// The NV12/NV21, GREY and Y16 decoders: the references against the conversion's definition and
// the frame layouts, every Highway target against the reference, and the buffer-length rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "image/cpu_flags.h"
#include "image/fourcc.h"
#include "image/frame_decoders.h"
#include "image/frame_formats.h"
#include "image/mono_decoders.h"
#include "image/semiplanar_decoders.h"
#include "kernel_test_support.h"

namespace orvista {
namespace {

using testing::OddSizes;
using testing::TRandom;

// Takes the top byte of each random number. The same seed gives the same buffer, so a failing size
// can be reproduced.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  TRandom r(seed);
  std::vector<uint8_t> out(count);
  for (auto& b : out) b = static_cast<uint8_t>(r.Next() >> 24);
  return out;
}

// Texture filled with a marker so that skipped and partial writes show.
void Marked(TRGBTexture& t, int32_t w, int32_t h) {
  t.SetSize(w, h);
  for (uint32_t& p : t.Image.Pixels) p = 0xA5C3E1F0u;
}

// Adds widths at, just below and just above 32, 64 and 128 to the small sizes, so that wide loops
// run whole steps and also leave remainders. The odd height of 3 leaves a last luma row without a
// partner for its chroma row.
std::vector<std::pair<int32_t, int32_t>> SizesPastEveryStep() {
  std::vector<std::pair<int32_t, int32_t>> sizes = OddSizes();
  for (int32_t w : {31, 32, 33, 63, 64, 65, 96, 127, 128, 129, 191, 200}) sizes.push_back({w, 3});
  sizes.push_back({640, 4});
  return sizes;
}

using TFrameRoutine = void (*)(const uint8_t*, uint32_t, TRGBTexture&);

// One semi-planar format with its dispatched decoder and its reference, which share a signature so
// that the tests can loop over both formats. Swapped is set when V comes before U in each chroma
// pair, as in NV21.
struct TSemiPlanar {
  const char* Name;
  TFrameRoutine Decode, Reference;
  bool Swapped;
};
const TSemiPlanar kSemiPlanar[] = {{"NV12", DecodeNV12, DecodeNV12_C, false},
                                   {"NV21", DecodeNV21, DecodeNV21_C, true}};

TEST(SemiPlanarDecoders, ReferenceFollowsTheLayoutAndTheConversion) {
  // 3 x 3: the last column and the last row have chroma pairs of their own.
  const int32_t w = 3, h = 3;
  // Nine luma bytes, then two chroma rows of two pairs with two bytes each: 17 in all, since odd
  // sizes round up to whole pairs.
  const std::vector<uint8_t> frame = RandomBytes(9 + 2 * 2 * 2, 7);
  for (const TSemiPlanar& f : kSemiPlanar) {
    TRGBTexture t;
    Marked(t, w, h);
    f.Reference(frame.data(), static_cast<uint32_t>(frame.size()), t);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        // Chroma starts behind the nine luma bytes and has four bytes per row. Pixel (2, 2) reads
        // its pair at 9 + 4 + 2 = 15, the last two bytes of the buffer.
        const uint8_t* pair = frame.data() + 9 + 4 * (y / 2) + 2 * (x / 2);
        const int u = f.Swapped ? pair[1] : pair[0], v = f.Swapped ? pair[0] : pair[1];
        EXPECT_EQ(t.GetPixel(x, y), YUVToRGBPixel(frame[static_cast<size_t>(y * w + x)], u, v))
            << f.Name << " " << x << "," << y;
      }
    }
  }
  TRGBTexture t;
  t.SetSize(5, 3);
  // Width 5 needs three pairs and height 3 needs two chroma rows, so 12 chroma bytes follow the 15
  // luma bytes.
  EXPECT_EQ(NV12FrameBytes(t), 15u + 2 * 3 * 2);
  t.SetSize(0, 3);
  EXPECT_EQ(NV12FrameBytes(t), 0u);
}

TEST(SemiPlanarDecoders, EveryTargetMatchesTheReferenceOnEverySize) {
  uint32_t seed = 1;
  for (const auto& [w, h] : SizesPastEveryStep()) {
    TRGBTexture probe;
    probe.SetSize(w, h);
    // The buffer holds exactly one frame with no slack, so a decoder that loads beyond the frame
    // also leaves the vector.
    const std::vector<uint8_t> frame = RandomBytes(NV12FrameBytes(probe), ++seed);
    for (const TSemiPlanar& f : kSemiPlanar) {
      // The reference runs once per format, outside the level loop, and its result serves all
      // levels.
      TRGBTexture want;
      Marked(want, w, h);
      f.Reference(frame.data(), static_cast<uint32_t>(frame.size()), want);
      for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
        TCpuFlagScope scope(level.Flags);
        TRGBTexture got;
        Marked(got, w, h);
        f.Decode(frame.data(), static_cast<uint32_t>(frame.size()), got);
        ASSERT_EQ(got.Image.Pixels, want.Image.Pixels)
            << f.Name << " " << level.Name << " " << w << "x" << h;
      }
    }
  }
}

// Frames beyond 16 MB of output take the row-by-row path with streaming stores: 2050 x 2047
// (16.8 MB), odd height, rows not a whole number of vectors.
TEST(SemiPlanarDecoders, EveryTargetMatchesTheReferenceOnAFrameBeyondTheCaches) {
  // 2050 * 2047 pixels of four bytes make 16,785,400 bytes, just above the 16,777,216 of the
  // limit.
  const int32_t w = 2050, h = 2047;
  TRGBTexture probe;
  probe.SetSize(w, h);
  // Guards the premise of the test: a smaller frame would still pass but would no longer reach the
  // path meant here.
  ASSERT_GT(probe.PixelCount() * 4, size_t{16} << 20);
  const std::vector<uint8_t> frame = RandomBytes(NV12FrameBytes(probe), 4242);
  for (const TSemiPlanar& f : kSemiPlanar) {
    TRGBTexture want;
    want.SetSize(w, h);
    f.Reference(frame.data(), static_cast<uint32_t>(frame.size()), want);
    for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
      TCpuFlagScope scope(level.Flags);
      TRGBTexture got;
      // Only the decoded frame is marked beforehand, so a pixel the decoder leaves out keeps the
      // marker and differs from the reference.
      Marked(got, w, h);
      f.Decode(frame.data(), static_cast<uint32_t>(frame.size()), got);
      ASSERT_TRUE(got.Image.Pixels == want.Image.Pixels) << f.Name << " " << level.Name;
    }
  }
}

// Every (Y, U, V) once: a 128 x 512 frame per U value, V down the chroma rows, each chroma pair's
// four pixels and the 64 pairs of a row taking the 256 luma values.
TEST(SemiPlanarDecoders, EveryTargetMatchesTheConversionOnEveryInput) {
  const int32_t w = 128, h = 512;
  // Under emulation U takes only 0, 51, 102, 153, 204 and 255, while Y and V are still covered in
  // full.
  const int step = testing::SampledRun() ? 51 : 1;
  std::vector<uint8_t> frame(static_cast<size_t>(w * h) + static_cast<size_t>(w * h / 2));
  // Pair k of a row covers the luma values 4k to 4k + 3: two from the even row and two from the
  // odd row below it. The last pair, k = 63, ends at 252 + 2 + 1 = 255. The luma plane is the same
  // for each U, so it is filled once.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      frame[static_cast<size_t>(y * w + x)] =
          static_cast<uint8_t>((x / 2) * 4 + (y % 2) * 2 + x % 2);
  for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
    TCpuFlagScope scope(level.Flags);
    // Clamping to 255 before moving on to 256 makes the last U value part of the walk whatever the
    // step is.
    for (int u = 0; u < 256; u = u == 255 ? 256 : std::min(u + step, 255)) {
      for (int32_t cy = 0; cy < h / 2; ++cy) {
        // Chroma row cy sets V to cy, so the 256 chroma rows go through each V value once.
        uint8_t* row = frame.data() + w * h + cy * w;
        for (int32_t k = 0; k < w / 2; ++k) {
          row[2 * k] = static_cast<uint8_t>(u);
          row[2 * k + 1] = static_cast<uint8_t>(cy);
        }
      }
      TRGBTexture t;
      t.SetSize(w, h);
      DecodeNV12(frame.data(), static_cast<uint32_t>(frame.size()), t);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          // The expected pixel comes straight from the conversion function and not from the
          // reference decoder; V is y / 2 because two luma rows share a chroma row.
          const uint32_t want = YUVToRGBPixel(frame[static_cast<size_t>(y * w + x)], u, y / 2);
          ASSERT_EQ(t.GetPixel(x, y), want) << level.Name << " u " << u << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(SemiPlanarDecoders, ShortBuffersAreSkippedAndPaddingIgnored) {
  for (const TSemiPlanar& f : kSemiPlanar) {
    for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {5, 3}, {64, 2}}) {
      TRGBTexture probe;
      probe.SetSize(w, h);
      const size_t bytes = NV12FrameBytes(probe);
      // The 13 extra bytes act as trailing padding; the calls below pass a length that is one byte
      // short, exact or padded.
      std::vector<uint8_t> frame = RandomBytes(bytes + 13, 99);
      for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
        TCpuFlagScope scope(level.Flags);
        TRGBTexture t;
        Marked(t, w, h);
        const std::vector<uint32_t> marked = t.Image.Pixels;
        f.Decode(frame.data(), static_cast<uint32_t>(bytes - 1), t);
        EXPECT_EQ(t.Image.Pixels, marked) << f.Name << " short " << level.Name;
        // The length is sufficient here, so the null pointer alone must make the decoder leave the
        // texture as it is.
        f.Decode(nullptr, static_cast<uint32_t>(bytes), t);
        EXPECT_EQ(t.Image.Pixels, marked) << f.Name << " null " << level.Name;
        TRGBTexture exact, padded;
        Marked(exact, w, h);
        Marked(padded, w, h);
        f.Decode(frame.data(), static_cast<uint32_t>(bytes), exact);
        f.Decode(frame.data(), static_cast<uint32_t>(frame.size()), padded);
        // Shows that the exact length really decodes. Without it the padded comparison could pass
        // with both textures still marked.
        EXPECT_NE(exact.Image.Pixels, marked);
        EXPECT_EQ(padded.Image.Pixels, exact.Image.Pixels) << f.Name << " padded " << level.Name;
      }
    }
  }
  // A texture that was never sized has no pixels, so even a one-byte buffer is long enough.
  TRGBTexture empty;
  const uint8_t byte = 0;
  DecodeNV12(&byte, 1, empty);  // nothing to write, nothing read
  EXPECT_EQ(empty.PixelCount(), 0u);
}

TEST(MonoDecoders, ReferenceSpreadsTheLevelAndScalesY16) {
  TRGBTexture t;
  const uint8_t grey[3] = {0, 0x7F, 0xFF};
  Marked(t, 3, 1);
  DecodeGrey_C(grey, 3, t);
  // The level goes into the three colour bytes and byte 3 becomes 0, which replaces the marker's
  // 0xA5.
  EXPECT_EQ(t.Image.Pixels, (std::vector<uint32_t>{0, 0x7F7F7Fu, 0xFFFFFFu}));
  // Little-endian words 0x1234, 0xFFFF, 0x00FF, 0x0100.
  const uint8_t words[8] = {0x34, 0x12, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01};
  struct Case {
    uint8_t Shift;
    std::vector<uint32_t> Levels;
  };
  // Each level is the word shifted right and capped at 255. At shift 4, 0x1234 becomes 0x123 and
  // is capped to 0xFF, while 0x0100 becomes 0x10. Shift 0 caps all four words, since the smallest
  // of them is already 0xFF.
  const Case cases[] = {{8, {0x12, 0xFF, 0x00, 0x01}},
                        {4, {0xFF, 0xFF, 0x0F, 0x10}},
                        {0, {0xFF, 0xFF, 0xFF, 0xFF}},
                        {1, {0xFF, 0xFF, 0x7F, 0x80}},
                        {12, {0x12, 0xFF, 0x00, 0x01}}};  // above 8 counts as 8
  for (const Case& c : cases) {
    Marked(t, 2, 2);
    DecodeY16_C(words, 8, t, c.Shift);
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(t.Image.Pixels[i], c.Levels[i] * 0x010101u) << "shift " << int{c.Shift} << " " << i;
  }
}

TEST(MonoDecoders, EveryTargetMatchesTheReferenceOnEverySizeAndShift) {
  uint32_t seed = 50;
  for (const auto& [w, h] : SizesPastEveryStep()) {
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    // One byte more, so the unaligned start (data + 1) still holds a frame.
    const std::vector<uint8_t> bytes = RandomBytes(2 * n + 1, ++seed);
    // The second pass starts at an odd distance from the first, so 16-bit words are also read from
    // an address that is not aligned for them.
    for (const uint8_t* data : {bytes.data(), bytes.data() + 1}) {
      TRGBTexture wantGrey;
      Marked(wantGrey, w, h);
      DecodeGrey_C(data, static_cast<uint32_t>(n), wantGrey);
      std::vector<std::vector<uint32_t>> wantY16;
      // Results are stored in shift order because the level loop looks them up by shift. Shift 9
      // checks that the vector versions treat values above 8 as the reference does.
      for (uint8_t shift = 0; shift <= 9; ++shift) {
        TRGBTexture t;
        Marked(t, w, h);
        DecodeY16_C(data, static_cast<uint32_t>(2 * n), t, shift);
        wantY16.push_back(t.Image.Pixels);
      }
      for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
        TCpuFlagScope scope(level.Flags);
        TRGBTexture t;
        Marked(t, w, h);
        DecodeGrey(data, static_cast<uint32_t>(n), t);
        ASSERT_EQ(t.Image.Pixels, wantGrey.Image.Pixels)
            << "GREY " << level.Name << " " << w << "x" << h;
        for (uint8_t shift = 0; shift <= 9; ++shift) {
          // Marks the texture again, or pixels that this call leaves out could still hold a
          // correct value from the previous decode.
          Marked(t, w, h);
          DecodeY16(data, static_cast<uint32_t>(2 * n), t, shift);
          ASSERT_EQ(t.Image.Pixels, wantY16[shift])
              << "Y16 " << level.Name << " shift " << int{shift} << " " << w << "x" << h;
        }
      }
    }
  }
}

TEST(MonoDecoders, EveryTargetScalesEveryY16Value) {
  const int32_t w = 256, h = 256;
  std::vector<uint8_t> words(2 * 65536);
  // Pixel v receives the word v, low byte first, so one 256 x 256 frame holds each 16-bit value
  // once.
  for (size_t v = 0; v < 65536; ++v) {
    words[2 * v] = static_cast<uint8_t>(v & 0xFF);
    words[2 * v + 1] = static_cast<uint8_t>(v >> 8);
  }
  for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
    TCpuFlagScope scope(level.Flags);
    for (uint8_t shift = 0; shift <= 8; ++shift) {
      TRGBTexture t;
      t.SetSize(w, h);
      DecodeY16(words.data(), static_cast<uint32_t>(words.size()), t, shift);
      for (uint32_t v = 0; v < 65536; ++v) {
        // Computed here without the reference, so the vector versions are held to the definition
        // itself: v = 0x1234 at shift 4 gives 0x123, capped to 255.
        const uint32_t level8 = std::min<uint32_t>(v >> shift, 255);
        ASSERT_EQ(t.Image.Pixels[v], level8 * 0x010101u)
            << level.Name << " " << v << ">>" << int{shift};
      }
    }
  }
}

// A Y16 buffer of odd length: an odd byte after the frame is padding; one that ends inside the
// last word is short and skipped, like every buffer shorter than its frame.
TEST(MonoDecoders, OddAndShortBuffers) {
  for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {7, 3}, {64, 3}}) {
    const size_t n = static_cast<size_t>(w * h);
    const std::vector<uint8_t> bytes = RandomBytes(2 * n + 1, 5);
    for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
      TCpuFlagScope scope(level.Flags);
      TRGBTexture t, exact;
      Marked(t, w, h);
      const std::vector<uint32_t> marked = t.Image.Pixels;
      // One byte short cuts the last word in half, and the whole frame must be refused, not just
      // its last pixel.
      DecodeY16(bytes.data(), static_cast<uint32_t>(2 * n - 1), t, 8);
      EXPECT_EQ(t.Image.Pixels, marked) << "Y16 2N-1 " << level.Name;
      DecodeY16(nullptr, static_cast<uint32_t>(2 * n), t, 8);
      EXPECT_EQ(t.Image.Pixels, marked) << "Y16 null " << level.Name;
      // For the 1 x 1 frame this length is 0, so an empty buffer is covered too.
      DecodeGrey(bytes.data(), static_cast<uint32_t>(n - 1), t);
      EXPECT_EQ(t.Image.Pixels, marked) << "GREY N-1 " << level.Name;
      Marked(exact, w, h);
      DecodeY16(bytes.data(), static_cast<uint32_t>(2 * n), exact, 8);
      // The refused calls must have left t marked, so it can take the padded decode without being
      // reset.
      DecodeY16(bytes.data(), static_cast<uint32_t>(2 * n + 1), t, 8);
      EXPECT_NE(exact.Image.Pixels, marked);
      EXPECT_EQ(t.Image.Pixels, exact.Image.Pixels) << "Y16 2N+1 " << level.Name;
    }
  }
}

// The queue's decoder object: the new codes are decodable, dispatched to their routines, and
// Y16 follows the shift of the options.
TEST(FrameDecoderRawFormats, DispatchesTheNewCodes) {
  const int32_t w = 6, h = 4;
  TRGBTexture probe;
  probe.SetSize(w, h);
  // Two bytes per pixel suit Y16, the largest of the formats here. For the others the rest is
  // padding: NV12 needs 36 of the 48 bytes and GREY 24.
  const std::vector<uint8_t> bytes = RandomBytes(2 * probe.PixelCount(), 77);
  const auto size = static_cast<uint32_t>(bytes.size());
  struct Case {
    uint32_t Code;
    TFrameRoutine Reference;
  };
  // Without captures the lambda converts to a plain function pointer and fits the table. Its shift
  // of 4 must match the Shift16 option set below.
  auto y16At4 = [](const uint8_t* d, uint32_t s, TRGBTexture& t) { DecodeY16_C(d, s, t, 4); };
  const Case cases[] = {{kFourCC_NV12, DecodeNV12_C},
                        {kFourCC_NV21, DecodeNV21_C},
                        {kFourCC_GREY, DecodeGrey_C},
                        {kFourCC_Y800, DecodeGrey_C},
                        {kFourCC_Y16, y16At4}};
  // One decoder object serves all the codes in turn, so a result must not depend on the format
  // decoded before it.
  TFrameDecoder decoder;
  TRawDecodeOptions options;
  options.Shift16 = 4;
  decoder.SetOptions(options);
  for (const Case& c : cases) {
    EXPECT_TRUE(IsDecodableFormat(c.Code)) << FourCCChars(c.Code);
    TRGBTexture want, got;
    Marked(want, w, h);
    Marked(got, w, h);
    c.Reference(bytes.data(), size, want);
    // Starts with old text to check that a successful decode clears the message and does not
    // merely leave it alone.
    std::string error = "stale";
    EXPECT_TRUE(decoder.Decode(c.Code, bytes.data(), size, got, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(got.Image.Pixels, want.Image.Pixels) << FourCCChars(c.Code);
  }
  // A code outside the supported set must be turned down, or the positive checks above would also
  // pass for a function that accepts everything.
  EXPECT_FALSE(IsDecodableFormat(MakeFourCC('Y', '1', '0', ' ')));
}

}  // namespace
}  // namespace orvista
