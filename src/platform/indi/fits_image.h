// Reads the image of one FITS file held in memory (a camera's BLOB) into a frame of the frame
// event's raw codes (see capture/video_source.h): 8-bit data as "GREY", 16-bit data as "Y16 "
// (little-endian words), a Bayer mosaic (the BAYERPAT keyword) as the matching 8- or 16-bit Bayer
// code. Only what a camera sends is accepted: a primary image of two axes (a third axis of length
// 1 is allowed), BITPIX 8 or 16.
//
// Values: BZERO and BSCALE are applied (16-bit cameras write unsigned samples as BITPIX 16 with
// BZERO 32768); a value outside 0..255 (8 bits) or 0..65535 (16 bits) after scaling is clipped.
//
// Row order: rows are delivered in the order they are stored, the first stored row becoming the
// frame's top row. Cameras write their readout that way (the first row read out first, with the
// keyword ROWORDER = 'TOP-DOWN'), and a Bayer pattern names the colours of the first stored pixels;
// the display convention of FITS viewers (the first row at the bottom) is not applied, so exposures
// and the same camera's video stream show the same way up. A file that says ROWORDER = 'BOTTOM-UP'
// is turned over so that its top row comes first.
//
// Bayer: BAYERPAT is one of RGGB, BGGR, GRBG, GBRG (case-insensitive, blanks ignored); XBAYROFF and
// YBAYROFF (default 0) shift the pattern by that many columns and rows, and the code delivered is
// the pattern of the frame's top-left pixel after any turn.
//
// Bad input (a truncated file, missing or wrong keywords, huge or zero axes, a tile-compressed
// image, another BITPIX) returns false with one line for the user; nothing is read outside the
// given bytes and the reader holds no state, so the next file is read normally.
//
// Threads: pure function of its arguments; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvista::indi {

struct TFitsImage {
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t FourCC = 0;        // GREY, "Y16 " or one of the Bayer codes of image/fourcc.h
  int32_t BitsPerSample = 8;  // 8 or 16
  uint32_t Size = 0;          // bytes of the frame at the start of the pixel buffer
};

// The largest side and the most pixels a frame may have.
inline constexpr int64_t kFitsMaxSide = 32768;
inline constexpr int64_t kFitsMaxPixels = int64_t{1} << 28;

// Reads the FITS file data[0..size) into image and pixels (grown when too small, never shrunk,
// so a stream of one size allocates once). False with error set when the file is not a camera
// image this reader takes; pixels may then hold anything.
bool ReadFitsImage(const uint8_t* data, size_t size, TFitsImage& image,
                   std::vector<uint8_t>& pixels, std::string& error);

// The Bayer code for pattern (e.g. "RGGB") whose top-left pixel is moved by xOffset columns and
// yOffset rows, for 8- or 16-bit samples; 0 for a name that is no Bayer pattern.
uint32_t BayerFourCC(const std::string& pattern, int64_t xOffset, int64_t yOffset, int32_t bits);

}  // namespace orvista::indi
