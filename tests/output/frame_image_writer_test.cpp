/*
 * Checks that WriteFrameImage stores a picture as BMP, PNG or JPEG so that independent decoders
 * get its pixels back, exactly for the first two and within tolerances for JPEG. The format tests
 * write a generated picture into a temporary folder, read it with libraries or external programs
 * and compare lists of 0x00RRGGBB pixels. The failure tests expect a TFileError and check what is
 * left on disk, and the last tests call the encoders directly in memory. The external readers need
 * ImageMagick and djpeg on the search path.
 */
#include "output/frame_image_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <sstream>

#include "image/bmp_writer.h"
#include "output/file_io.h"
#include "output/image_encoders.h"
#include "output/orvista_settings.h"
#include "output_test_support.h"

namespace orvista {
namespace {

namespace fs = std::filesystem;
using test::Compare;
using test::PixelsOf;
using test::TTempFolder;

// Odd sizes on purpose: rows that are not a multiple of the JPEG block or of 4 bytes.
constexpr int kWidth = 101;
// At 101 x 67 a packed 24-bit row has 303 bytes, 3 more than a multiple of 4, and 5 columns and 3
// rows fall outside whole 8 x 8 blocks.
constexpr int kHeight = 67;

class FrameImageWriterTest : public ::testing::Test {
 protected:
  QImage Picture = test::MakeTestPicture(kWidth, kHeight);
  TTempFolder Temp;
};

TEST_F(FrameImageWriterTest, BmpIsExactForEveryReader) {
  WriteFrameImage(Temp.Path(), "f.bmp", Picture, kCaptureFormatBMP);
  const std::string bytes = test::ReadBytes(Temp / "f.bmp");
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // The headers take 14 + 40 = 54 bytes. Pixels of 4 bytes need no row padding, so the file has 54
  // + 4 * 6767 = 27122 bytes.
  EXPECT_EQ(bytes.size(), 54u + 4u * kWidth * kHeight);
  // The first fourth byte is at offset 57. The test picture holds varying values there, so zeros
  // show that the writer cleared them.
  for (size_t i = 54 + 3; i < bytes.size(); i += 4) ASSERT_EQ(bytes[i], 0) << "fourth byte " << i;

  const auto magick = test::ReadWithImageMagick(Temp / "f.bmp");
  EXPECT_EQ(magick.Width, kWidth);
  EXPECT_EQ(magick.Height, kHeight);
  EXPECT_EQ(magick.Pixels, PixelsOf(Picture));
  const QImage qt(QString::fromStdString(Temp / "f.bmp"));
  EXPECT_EQ(PixelsOf(qt), PixelsOf(Picture));
}

TEST_F(FrameImageWriterTest, PngIsLosslessRgbForLibpngAndImageMagick) {
  WriteFrameImage(Temp.Path(), "f.png", Picture, kCaptureFormatPNG);
  int colorType = -1, bitDepth = -1;
  const auto libpng = test::DecodePngWithLibpng(Temp / "f.png", &colorType, &bitDepth);
  EXPECT_EQ(colorType, PNG_COLOR_TYPE_RGB);  // no alpha channel from the fourth byte
  EXPECT_EQ(bitDepth, 8);
  EXPECT_EQ(libpng.Width, kWidth);
  EXPECT_EQ(libpng.Height, kHeight);
  EXPECT_EQ(libpng.Pixels, PixelsOf(Picture));
  EXPECT_EQ(test::Identify(Temp / "f.png", "%m %wx%h %[channels]"), "PNG 101x67 srgb");
  EXPECT_EQ(test::ReadWithImageMagick(Temp / "f.png").Pixels, PixelsOf(Picture));
}

TEST_F(FrameImageWriterTest, JpegIsBaselineQuality75AndClose) {
  WriteFrameImage(Temp.Path(), "f.jpg", Picture, kCaptureFormatJPEG);
  const std::string bytes = test::ReadBytes(Temp / "f.jpg");
  // The first frame marker is SOF0, baseline DCT (progressive would be SOF2).
  const size_t sof = bytes.find("\xFF\xC0");
  // Inside compressed JPEG data a 0xFF byte is followed by a zero or a restart marker, so the
  // plain byte search does not mistake picture data for a frame marker.
  ASSERT_NE(sof, std::string::npos);
  EXPECT_EQ(bytes.find("\xFF\xC2"), std::string::npos);

  test::TJpegInfo info;
  const auto libjpeg = test::DecodeJpegWithLibjpeg(Temp / "f.jpg", &info);
  EXPECT_FALSE(info.Progressive);
  EXPECT_EQ(info.Components, 3);
  // A JPEG file does not store its quality. ImageMagick estimates the 75 from the quantization
  // tables.
  EXPECT_EQ(test::Identify(Temp / "f.jpg", "%m %wx%h %Q %[interlace]"), "JPEG 101x67 75 None");
  const auto djpeg = test::ReadWithDjpeg(Temp / "f.jpg");
  EXPECT_EQ(djpeg.Width, kWidth);
  EXPECT_EQ(djpeg.Height, kHeight);
  EXPECT_EQ(djpeg.Pixels, libjpeg.Pixels);

  // Lossy, but close to the original at quality 75: small on average, and small everywhere
  // away from the one sharp colour edge (where chroma subsampling blurs the red patch).
  const std::vector<uint32_t> original = PixelsOf(Picture);
  EXPECT_LT(Compare(libjpeg.Pixels, original).Mean, 2.0);
  std::vector<uint32_t> decodedSmooth, originalSmooth;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The red patch covers x below 25 and y below 16. Skipping x below 33 and y below 24 also
      // leaves out an 8 pixel margin around its edge.
      if (x < kWidth / 4 + 8 && y < kHeight / 4 + 8) continue;
      decodedSmooth.push_back(libjpeg.Pixels[static_cast<size_t>(y) * kWidth + x]);
      originalSmooth.push_back(original[static_cast<size_t>(y) * kWidth + x]);
    }
  }
  EXPECT_LE(Compare(decodedSmooth, originalSmooth).Max, 8);
  // The saturated red patch stays red.
  const uint32_t patch = libjpeg.Pixels[static_cast<size_t>(5) * kWidth + 5];
  // Pixel (5, 5) lies well inside the patch, away from the blurred edge, so tight bounds hold.
  EXPECT_GT((patch >> 16) & 0xFF, 230u);
  EXPECT_LT((patch >> 8) & 0xFF, 25u);
}

TEST_F(FrameImageWriterTest, OtherImageFormatsAreConvertedFirst) {
  const QImage argb = Picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  WriteFrameImage(Temp.Path(), "a.png", argb, kCaptureFormatPNG);
  // PixelsOf converts the same image to RGB32, so the expected values go through Qt's conversion
  // too.
  EXPECT_EQ(test::DecodePngWithLibpng(Temp / "a.png").Pixels, PixelsOf(argb));
}

TEST_F(FrameImageWriterTest, ExtensionsOfTheFormats) {
  EXPECT_STREQ(CaptureExtension(kCaptureFormatBMP), "bmp");
  EXPECT_STREQ(CaptureExtension(kCaptureFormatPNG), "png");
  EXPECT_STREQ(CaptureExtension(kCaptureFormatJPEG), "jpg");
  // Unknown codes give an empty string and not a null pointer, which EXPECT_STREQ would tell
  // apart.
  EXPECT_STREQ(CaptureExtension(3), "");
  EXPECT_STREQ(CaptureExtension(-1), "");
}

// The error names the path and the reason; nothing is left on disk.
void ExpectWriteFails(const std::string& folder, const std::string& name, const QImage& image,
                      int32_t format, const std::string& reason) {
  try {
    WriteFrameImage(folder, name, image, format);
    // Reached only when nothing was thrown; without it a silent success would pass. An exception
    // of another type is not caught here and fails the test as well.
    ADD_FAILURE() << "no error for " << name;
  } catch (const TFileError& e) {
    EXPECT_NE(std::string(e.what()).find(JoinPath(folder, name)), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
  }
  EXPECT_FALSE(PathEntryExists(JoinPath(folder, name)));
}

TEST_F(FrameImageWriterTest, FailuresNameThePathAndTheReason) {
  test::WriteBytes(Temp / "plain", "x");
  for (int32_t format : {kCaptureFormatBMP, kCaptureFormatPNG, kCaptureFormatJPEG}) {
    ExpectWriteFails(Temp / "plain", "f", Picture, format, "Not a directory");
    // The writer does not create a missing folder; the system's reason has to reach the message.
    ExpectWriteFails(Temp / "missing", "f", Picture, format, "No such file or directory");
  }
  ExpectWriteFails(Temp.Path(), "f.", Picture, 5, "unknown image format 5");
  ExpectWriteFails(Temp.Path(), "f.png", QImage(), kCaptureFormatPNG, "empty");
  ExpectWriteFails(Temp.Path(), "f.jpg", QImage(), kCaptureFormatJPEG, "empty");
}

TEST_F(FrameImageWriterTest, FullDiskLeavesNoPartialFile) {
  for (int32_t format : {kCaptureFormatBMP, kCaptureFormatPNG, kCaptureFormatJPEG}) {
    const std::string name = std::string("full.") + CaptureExtension(format);
    // 64 bytes let a file begin but not finish: a BMP gets its 54 header bytes and 10 bytes of
    // pixels. The limit ends with each loop pass, after the check for leftovers.
    test::TFileSizeLimit full(64);
    ExpectWriteFails(Temp.Path(), name, Picture, format, "File too large");
  }
  // Listing the whole folder would also reveal a leftover under some other name.
  EXPECT_TRUE(test::ListFolder(Temp.Path()).empty());
}

TEST_F(FrameImageWriterTest, AnExistingFileIsNeverReplaced) {
  test::WriteBytes(Temp / "taken.png", "precious");
  try {
    WriteFrameImage(Temp.Path(), "taken.png", Picture, kCaptureFormatPNG);
    ADD_FAILURE() << "no error";
  } catch (const TFileError& e) {
    EXPECT_NE(std::string(e.what()).find("File exists"), std::string::npos) << e.what();
  }
  // The content is compared as well, since cleaning up after the failed write must not remove or
  // empty a file that was there before.
  EXPECT_EQ(test::ReadBytes(Temp / "taken.png"), "precious");
}

TEST(ImageEncoders, BmpMatchesTheFrameBitmapWriter) {
  const QImage picture = test::MakeTestPicture(13, 7);
  TRGBImage frame;
  frame.Width = 13;
  frame.Height = 7;
  frame.Pixels = PixelsOf(picture);
  std::stringstream reference;
  WriteBitmap(frame, reference);
  // Both sides are compared byte for byte, headers included, so the two BMP writers cannot drift
  // apart unnoticed.
  EXPECT_EQ(EncodeBmp(picture), reference.str());
}

TEST(ImageEncoders, OnePixelImages) {
  QImage one(1, 1, QImage::Format_RGB32);
  one.setPixel(0, 0, 0xFF123456u);
  // 54 header bytes and one pixel of 4 bytes.
  EXPECT_EQ(EncodeBmp(one).size(), 58u);
  // The PNG signature alone takes 8 bytes, so a valid file must be longer.
  EXPECT_GT(EncodePng(one).size(), 8u);
  EXPECT_GT(EncodeJpeg(one, kJpegQuality).size(), 100u);
  // An empty screen is refused by every format rather than written as a picture of nothing.
  EXPECT_THROW(EncodeBmp(QImage()), TEncodeError);
  EXPECT_THROW(EncodePng(QImage()), TEncodeError);
}

}  // namespace
}  // namespace orvista
