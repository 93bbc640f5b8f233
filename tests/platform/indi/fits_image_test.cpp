// The FITS reader on files written by cfitsio as cameras write them, and on broken ones.
#include "platform/indi/fits_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fits_test_files.h"
#include "image/fourcc.h"

namespace orvista::indi {
namespace {

using test::EditCard;
using test::MakeFits;
using test::Ramp;
using test::Spec;
using test::TFitsSpec;

struct TRead {
  bool Ok = false;
  TFitsImage Image;
  std::vector<uint8_t> Pixels;
  std::string Error;
};

// The file passes as one buffer of bytes and length. A refusal comes back as Ok false with the
// reason in Error, so tests assert Ok before they look at the samples.
TRead Read(const std::vector<uint8_t>& file) {
  TRead r;
  r.Ok = ReadFitsImage(file.data(), file.size(), r.Image, r.Pixels, r.Error);
  return r;
}

// Joins two bytes, low byte first, and counts on rows that follow each other without padding. In a
// frame 5 wide, sample (4, 2) is number 14 and starts at byte 28. There is no range check, so x
// and y must lie inside a 16-bit frame.
uint16_t Sample16(const TRead& r, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * r.Image.Width + x) * 2;
  return static_cast<uint16_t>(r.Pixels[at] | (r.Pixels[at + 1] << 8));
}

TEST(FitsImage, MonoFramesKeepEverySampleInStoredRowOrder) {
  for (int bitpix : {8, 16}) {
    SCOPED_TRACE(bitpix);
    TFitsSpec spec = Spec(bitpix, 5, 3);
    spec.Values = Ramp(15, bitpix);
    spec.Values[14] = bitpix == 8 ? 255 : 65535;  // the top of the unsigned range survives
    const TRead r = Read(MakeFits(spec));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Image.Width, 5);
    EXPECT_EQ(r.Image.Height, 3);
    EXPECT_EQ(r.Image.FourCC, bitpix == 8 ? kFourCC_GREY : kFourCC_Y16);
    EXPECT_EQ(r.Image.BitsPerSample, bitpix);
    EXPECT_EQ(r.Image.Size, 15u * (bitpix / 8));
    for (int i = 0; i < 15; ++i) {
      // Sample i sits at column i % 5 of row i / 5: sample 7 is column 2 of row 1. A reader that
      // turned the rows over would fail here.
      const int value = bitpix == 8 ? r.Pixels[static_cast<size_t>(i)] : Sample16(r, i % 5, i / 5);
      EXPECT_EQ(value, spec.Values[static_cast<size_t>(i)]) << "sample " << i;
    }
  }
}

TEST(FitsImage, SignedSixteenBitDataIsClippedAtZero) {
  // BITPIX 16 without BZERO is signed: negative values cannot be camera samples.
  TFitsSpec spec = Spec(16, 2, 1);
  spec.Values = {100, 200};
  std::vector<uint8_t> file = MakeFits(spec);
  // Only the header card changes; the data words stay as written with the 32768 offset. With BZERO
  // 0 they read as -32668 and -32568, and both must come out as 0 instead of wrapping to large
  // unsigned values.
  ASSERT_TRUE(EditCard(file, "BZERO", "0"));  // stored words 100-32768 and 200-32768
  const TRead r = Read(file);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(Sample16(r, 0, 0), 0);
  EXPECT_EQ(Sample16(r, 1, 0), 0);
}

TEST(FitsImage, BayerPatternAndOffsetsGiveTheTopLeftCode) {
  struct TCase {
    const char* Pattern;
    int64_t X, Y;
    const char* Order;
    int Height;
    uint32_t Code8, Code16;
  };
  // An odd X offset swaps the two letters within each pair, and an odd Y offset swaps the pairs:
  // RGGB with X 1 gives GRBG, with Y 1 GBRG. The bottom-up cases differ only in height: with 3
  // rows the last stored row is row 2, which is even, so the pattern stays RGGB.
  const TCase cases[] = {
      {"RGGB", 0, 0, "", 4, kFourCC_RGGB8, kFourCC_RGGB16},
      {"rggb ", 0, 0, "", 4, kFourCC_RGGB8, kFourCC_RGGB16},
      {"RGGB", 1, 0, "", 4, kFourCC_GRBG8, kFourCC_GRBG16},
      {"RGGB", 0, 1, "", 4, kFourCC_GBRG8, kFourCC_GBRG16},
      {"RGGB", 1, 1, "", 4, kFourCC_BGGR8, kFourCC_BGGR16},
      {"GBRG", 1, 0, "TOP-DOWN", 4, kFourCC_BGGR8, kFourCC_BGGR16},
      // Turned over: the last stored row (row 3 of 4, odd) becomes the top row.
      {"RGGB", 0, 0, "BOTTOM-UP", 4, kFourCC_GBRG8, kFourCC_GBRG16},
      {"RGGB", 0, 0, "BOTTOM-UP", 3, kFourCC_RGGB8, kFourCC_RGGB16},
      {"BGGR", 0, 0, "", 4, kFourCC_BGGR8, kFourCC_BGGR16},
      {"GRBG", 0, 1, "", 4, kFourCC_BGGR8, kFourCC_BGGR16},
  };
  for (const TCase& c : cases)
    for (int bitpix : {8, 16}) {
      SCOPED_TRACE(std::string(c.Pattern) + " " + std::to_string(c.X) + "," + std::to_string(c.Y) +
                   " " + c.Order + " h" + std::to_string(c.Height) + " " + std::to_string(bitpix));
      TFitsSpec spec = Spec(bitpix, 4, c.Height);
      spec.Values = Ramp(4 * c.Height, bitpix);
      spec.Words = {{"BAYERPAT", c.Pattern}};
      // An empty Order leaves the card out, so those cases also check that a file without ROWORDER
      // counts as top-down.
      if (c.Order[0] != '\0') spec.Words.push_back({"ROWORDER", c.Order});
      // With both offsets 0 neither card is written, and the reader has to take the missing
      // offsets as 0.
      if (c.X != 0 || c.Y != 0) spec.Integers = {{"XBAYROFF", c.X}, {"YBAYROFF", c.Y}};
      const TRead r = Read(MakeFits(spec));
      ASSERT_TRUE(r.Ok) << r.Error;
      EXPECT_EQ(FourCCChars(r.Image.FourCC), FourCCChars(bitpix == 8 ? c.Code8 : c.Code16));
    }
}

TEST(FitsImage, BottomUpFilesAreTurnedOver) {
  TFitsSpec spec = Spec(8, 2, 3);
  spec.Values = {1, 2, 3, 4, 5, 6};
  spec.Words = {{"ROWORDER", "BOTTOM-UP"}};
  const TRead r = Read(MakeFits(spec));
  ASSERT_TRUE(r.Ok) << r.Error;
  // The stored rows 1 2, 3 4 and 5 6 come out last row first, while the samples within a row keep
  // their order.
  EXPECT_EQ(std::vector<uint8_t>(r.Pixels.begin(), r.Pixels.begin() + 6),
            (std::vector<uint8_t>{5, 6, 3, 4, 1, 2}));
}

TEST(FitsImage, BadFilesAreRefusedWithAReasonAndTheNextFileIsRead) {
  TFitsSpec good = Spec(16, 8, 6);
  good.Values = Ramp(48, 16);
  const std::vector<uint8_t> goodFile = MakeFits(good);

  struct TCase {
    const char* Name;
    std::vector<uint8_t> File;
    const char* Says;
  };
  std::vector<TCase> cases;
  cases.push_back({"empty", {}, "truncated"});
  // 4000 bytes are more than one 2880-byte FITS block, so the content and not the length must
  // cause the refusal.
  cases.push_back({"text", std::vector<uint8_t>(4000, 'x'), "no FITS"});
  {
    // The header fills the first 2880 bytes, which leaves 40 of the 96 data bytes.
    std::vector<uint8_t> cut(goodFile.begin(), goodFile.begin() + 2880 + 40);
    cases.push_back({"cut in the data", cut, "truncated"});
  }
  {
    std::vector<uint8_t> cut(goodFile.begin(), goodFile.begin() + 1000);
    cases.push_back({"cut in the header", cut, "truncated"});
  }
  {
    std::vector<uint8_t> f = goodFile;
    // An empty value makes EditCard rename the card, so the header keeps its length but lacks a
    // required keyword.
    EditCard(f, "NAXIS2", "", "NAXISZ");
    cases.push_back({"no NAXIS2", f, "header"});
  }
  {
    std::vector<uint8_t> f = goodFile;
    // This still fits a 32-bit integer, so it is the size check that has to refuse it, not the
    // number parser.
    EditCard(f, "NAXIS1", "2000000000");
    cases.push_back({"huge NAXIS1", f, "size"});
  }
  {
    std::vector<uint8_t> f = goodFile;
    EditCard(f, "NAXIS1", "30000");
    // 30000 x 30000 samples of 2 bytes would claim 1.8 GB.
    EditCard(f, "NAXIS2", "30000");
    cases.push_back({"huge frame", f, "size"});
  }
  {
    std::vector<uint8_t> f = goodFile;
    EditCard(f, "NAXIS1", "-5");
    // Every message contains the empty string, so this case asks only for a refusal with some
    // reason.
    cases.push_back({"negative NAXIS1", f, ""});
  }
  {
    // cfitsio's own integer parser writes past a buffer on an invalid value of 28 characters or
    // more (cfitsio 4.2): such a camera file must be refused before cfitsio reads the keyword.
    TFitsSpec s = Spec(8, 4, 2);
    s.Words = {{"BAYERPAT", "RGGB"}};
    // The card must exist before EditCard can change it, hence the harmless 0 first.
    s.Integers = {{"XBAYROFF", 0}};
    std::vector<uint8_t> f = MakeFits(s);
    // These 38 characters pass the 28-character limit named above.
    EditCard(f, "XBAYROFF", "1234567890abcdefghij1234567890abcdefgh");
    cases.push_back({"long malformed XBAYROFF", f, "XBAYROFF is not a whole number"});
  }
  {
    std::vector<uint8_t> f = goodFile;
    EditCard(f, "BZERO", "1E99999");
    cases.push_back({"BZERO out of range", f, "BZERO is not a number"});
  }
  {
    std::vector<uint8_t> f = goodFile;
    // Twenty digits, while the largest signed 64-bit number has nineteen.
    EditCard(f, "NAXIS2", "99999999999999999999");
    cases.push_back({"NAXIS2 beyond 64 bits", f, "NAXIS2"});
  }
  {
    std::vector<uint8_t> f = goodFile;
    // 4000 x 6 samples need 48000 bytes, far more than the file holds.
    EditCard(f, "NAXIS1", "4000");  // a frame larger than the data
    cases.push_back({"more samples than data", f, "truncated"});
  }
  {
    std::vector<uint8_t> f = goodFile;
    EditCard(f, "NAXIS", "'two'");
    cases.push_back({"NAXIS not a number", f, "NAXIS is not a whole number"});
  }
  {
    TFitsSpec s = good;
    s.Compressed = true;
    cases.push_back({"tile-compressed", MakeFits(s), "compress"});
  }
  {
    TFitsSpec s = Spec(-32, 4, 2);
    cases.push_back({"float samples", MakeFits(s), "BITPIX -32"});
  }
  {
    TFitsSpec s = Spec(8, 4, 2, 3);
    cases.push_back({"colour cube", MakeFits(s), "axes"});
  }
  {
    TFitsSpec s = Spec(8, 4, 2);
    s.Words = {{"BAYERPAT", "RGBG"}};
    cases.push_back({"unknown pattern", MakeFits(s), "BAYERPAT"});
  }
  {
    TFitsSpec s = Spec(8, 4, 2);
    // Passing the offset through Words writes it as a quoted string, so no EditCard is needed.
    s.Words = {{"BAYERPAT", "RGGB"}, {"XBAYROFF", "one"}};
    cases.push_back({"offset not a number", MakeFits(s), "XBAYROFF"});
  }

  // Shared by the cases on purpose: each refusal is followed by a good read into the same vector,
  // which shows that a failed read leaves it usable.
  std::vector<uint8_t> pixels;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFitsImage image;
    std::string error;
    EXPECT_FALSE(ReadFitsImage(c.File.data(), c.File.size(), image, pixels, error));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(c.Says), std::string::npos) << error;
    // The good frame needs only 96 bytes, so reaching 1 MiB would mean that memory was reserved
    // from the header's numbers before they were checked.
    EXPECT_LT(pixels.size(), size_t{1} << 20) << "a bad header must not allocate its claim";
    // The same buffer reads the next good file.
    error.clear();
    ASSERT_TRUE(ReadFitsImage(goodFile.data(), goodFile.size(), image, pixels, error)) << error;
    EXPECT_EQ(image.Width, 8);
    // Byte 2 is the low byte of the second sample: 4099 is 0x1003, so 3 is expected.
    EXPECT_EQ(pixels[2], good.Values[1] & 0xFF);
  }
}

TEST(FitsImage, SameSizeFramesReuseTheBuffer) {
  TFitsSpec spec = Spec(16, 64, 32);
  spec.Values = Ramp(64 * 32, 16);
  const std::vector<uint8_t> file = MakeFits(spec);
  TFitsImage image;
  std::vector<uint8_t> pixels;
  std::string error;
  ASSERT_TRUE(ReadFitsImage(file.data(), file.size(), image, pixels, error));
  // An unchanged address after the second read shows that the 4096-byte buffer was not reallocated
  // between frames of equal size.
  const uint8_t* first = pixels.data();
  ASSERT_TRUE(ReadFitsImage(file.data(), file.size(), image, pixels, error));
  EXPECT_EQ(pixels.data(), first);
}

}  // namespace
}  // namespace orvista::indi
