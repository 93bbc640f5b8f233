// A camera BLOB into a frame of the frame event's codes: stream frames by the stream's geometry,
// MJPG by the JPEG's own header, FITS through the FITS reader, and the BLOBs that are refused.
#include "platform/indi/indi_blob_frame.h"

#include <gtest/gtest.h>

#include "fits_test_files.h"
#include "image/fourcc.h"

namespace orvista::indi {
namespace {

TEST(IndiBlobFrame, StreamFramesTakeTheirLayoutFromTheStreamGeometry) {
  struct TCase {
    const char* Name;
    size_t Bytes;
    std::string Cfa;
    const char* Code;
    int32_t Bits;
  };
  const TCase cases[] = {
      {"mono 8", 6, "", "GREY", 8},      {"mono 16", 12, "", "Y16 ", 12},
      {"Bayer 8", 6, "RGGB", "RGGB", 8}, {"Bayer 16", 12, "GBRG", "GB16", 12},
      {"RGB", 18, "", "\0\0\0\0", 8},
  };
  TStreamLayout layout;
  layout.Width = 3;
  layout.Height = 2;
  layout.SensorBits = 12;
  TBlobFrameReader reader;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    layout.Cfa = c.Cfa;
    std::vector<uint8_t> bytes(c.Bytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    TBlobFrame frame;
    std::string error;
    ASSERT_TRUE(reader.Read(".stream", bytes.data(), bytes.size(), layout, frame, error)) << error;
    EXPECT_EQ(frame.Width, 3);
    EXPECT_EQ(frame.Height, 2);
    EXPECT_EQ(frame.FourCC, std::string(c.Code, 4) == std::string(4, '\0')
                                ? kFourCC_RGB
                                : MakeFourCC(c.Code[0], c.Code[1], c.Code[2], c.Code[3]));
    EXPECT_EQ(frame.BitsPerSample, c.Bits);
    EXPECT_EQ(frame.Size, c.Bytes);
  }
  // RGB rows, top first, become bottom-up BGR: the first pixel of the last row leads.
  std::vector<uint8_t> rgb(18);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i);
  layout.Cfa.clear();
  TBlobFrame frame;
  std::string error;
  ASSERT_TRUE(reader.Read(".stream", rgb.data(), rgb.size(), layout, frame, error));
  EXPECT_EQ(std::vector<uint8_t>(frame.Data, frame.Data + 6),
            (std::vector<uint8_t>{11, 10, 9, 14, 13, 12}));
}

TEST(IndiBlobFrame, MjpgFramesKeepTheirBytesAndTakeTheJpegsSize) {
  // SOI, an APP0 segment, then a baseline start of frame of 640 x 480.
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0,
                                     0x00, 0x11, 0x08, 0x01, 0xE0, 0x02, 0x80, 0x03, 0x01, 0x22};
  TBlobFrameReader reader;
  TBlobFrame frame;
  std::string error;
  ASSERT_TRUE(reader.Read(".stream_jpg", jpeg.data(), jpeg.size(), {}, frame, error)) << error;
  EXPECT_EQ(frame.FourCC, kFourCC_MJPG);
  EXPECT_EQ(frame.Width, 640);
  EXPECT_EQ(frame.Height, 480);
  EXPECT_EQ(frame.Data, jpeg.data());
  EXPECT_EQ(frame.Size, jpeg.size());
  // Cut before the size: refused, nothing read past the end.
  EXPECT_FALSE(reader.Read(".stream_jpg", jpeg.data(), 14, {}, frame, error));
  EXPECT_NE(error.find("no readable size"), std::string::npos);
}

TEST(IndiBlobFrame, BlobsThatAreNoFrameSayWhichCameraSettingToChange) {
  TStreamLayout layout;
  layout.Width = 4;
  layout.Height = 4;
  const std::vector<uint8_t> some(40, 0);
  struct TCase {
    const char* Format;
    size_t Size;
    const char* Says;
  };
  const TCase cases[] = {
      {".fits.fz", 40, "switch the camera's compression off"},
      {".stream.z", 40, "switch the camera's compression off"},
      {".cr2", 40, "choose FITS as the camera's transfer format"},
      {".stream", 40, "does not fit 4 x 4"},  // 2.5 bytes a pixel
      {".stream", 0, "does not fit"},
      {".fits", 40, "truncated"},
  };
  TBlobFrameReader reader;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Format) + " " + std::to_string(c.Size));
    TBlobFrame frame;
    std::string error;
    EXPECT_FALSE(reader.Read(c.Format, some.data(), c.Size, layout, frame, error));
    EXPECT_NE(error.find(c.Says), std::string::npos) << error;
  }
  // A stream without a geometry.
  TBlobFrame frame;
  std::string error;
  EXPECT_FALSE(reader.Read(".stream", some.data(), 16, {}, frame, error));
  EXPECT_NE(error.find("does not say the size"), std::string::npos) << error;
  // FITS exposures keep the camera's significant bits.
  layout.SensorBits = 14;
  const std::vector<uint8_t> fits = test::MakeFits(test::Spec(16, 4, 2));
  ASSERT_TRUE(reader.Read(".fits", fits.data(), fits.size(), layout, frame, error)) << error;
  EXPECT_EQ(frame.FourCC, kFourCC_Y16);
  EXPECT_EQ(frame.BitsPerSample, 14);
}

}  // namespace
}  // namespace orvista::indi
