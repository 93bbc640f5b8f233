// Turns a camera's frame BLOB into a frame of the frame event's codes (see capture/video_source.h):
//   ".fits"        read by ReadFitsImage (fits_image.h): GREY, "Y16 " or a Bayer code;
//   ".stream"      a video stream's raw frame, laid out as the stream's geometry says: 1 byte a
//                  pixel is GREY (a Bayer code when the camera names its colour filter array), 2
//                  bytes little-endian "Y16 " (16-bit Bayer), 3 bytes RGB, which becomes code 0
//                  (bottom-up BGR);
//   ".stream_jpg", ".jpg", ".jpeg"  "MJPG", the JPEG as it came, its size read from its header.
// Compressed BLOBs (".z", ".fz") and other formats (a camera's native raw files) are refused with
// a message that says which camera setting to change.
//
// Threads: one reader is used by one thread at a time (the network thread); it keeps the buffer
// it unpacks into, grown only when a frame is larger than any before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvista::indi {

// What the driver says about its frames (read from its properties before each frame).
struct TStreamLayout {
  int32_t Width = 0;  // CCD_STREAM_FRAME
  int32_t Height = 0;
  std::string Cfa;   // CCD_CFA.CFA_TYPE of a colour camera ("RGGB"), empty for mono
  int64_t CfaX = 0;  // CCD_CFA.CFA_OFFSET_X / _Y
  int64_t CfaY = 0;
  int32_t SensorBits = 16;  // CCD_INFO.CCD_BITSPERPIXEL: the significant bits of 16-bit data
};

struct TBlobFrame {
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t FourCC = 0;
  int32_t BitsPerSample = 8;  // 8, or the significant bits of 16-bit samples
  const uint8_t* Data =
      nullptr;  // the BLOB itself or the reader's buffer; valid until the next Read
  uint32_t Size = 0;
};

class TBlobFrameReader {
 public:
  // False with a message for the user when the BLOB is no frame this reader takes.
  bool Read(const std::string& format, const uint8_t* data, size_t size,
            const TStreamLayout& layout, TBlobFrame& frame, std::string& error);

 private:
  std::vector<uint8_t> Pixels;
};

// The size a JPEG's start-of-frame header gives; false when none is found in the bytes.
bool JpegSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height);

}  // namespace orvista::indi
