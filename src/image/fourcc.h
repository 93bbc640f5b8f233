// Four-character format codes of raw video frames, stored little-endian (first character in the
// low byte). Code 0 means packed bottom-up 24-bit blue-green-red rows.
#pragma once

#include <cstdint>
#include <string>

namespace orvista {

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
inline constexpr uint32_t kFourCC_RGB = 0;
inline constexpr uint32_t kFourCC_RGB2 = MakeFourCC('R', 'G', 'B', '2');
inline constexpr uint32_t kFourCC_I420 = MakeFourCC('I', '4', '2', '0');
inline constexpr uint32_t kFourCC_IYUV = MakeFourCC('I', 'Y', 'U', 'V');
inline constexpr uint32_t kFourCC_YUY2 = MakeFourCC('Y', 'U', 'Y', '2');
// Compressed: one baseline or progressive JPEG per frame (4:2:0, 4:2:2, 4:4:4 or grey).
inline constexpr uint32_t kFourCC_MJPG = MakeFourCC('M', 'J', 'P', 'G');
// Planar 4:2:0 with interleaved chroma: the Y plane, then U V pairs (NV12) or V U pairs (NV21).
inline constexpr uint32_t kFourCC_NV12 = MakeFourCC('N', 'V', '1', '2');
inline constexpr uint32_t kFourCC_NV21 = MakeFourCC('N', 'V', '2', '1');
// Monochrome: one byte per pixel (GREY and its other name Y800), or one little-endian 16-bit
// word per pixel (Y16, the code ends in a space).
inline constexpr uint32_t kFourCC_GREY = MakeFourCC('G', 'R', 'E', 'Y');
inline constexpr uint32_t kFourCC_Y800 = MakeFourCC('Y', '8', '0', '0');
inline constexpr uint32_t kFourCC_Y16 = MakeFourCC('Y', '1', '6', ' ');
// Raw Bayer mosaics, named by the colours of the top-left 2 x 2 block, in V4L2's codes: 8 bits per
// sample (BA81 is BGGR) and little-endian 16-bit words.
inline constexpr uint32_t kFourCC_BGGR8 = MakeFourCC('B', 'A', '8', '1');
inline constexpr uint32_t kFourCC_GBRG8 = MakeFourCC('G', 'B', 'R', 'G');
inline constexpr uint32_t kFourCC_GRBG8 = MakeFourCC('G', 'R', 'B', 'G');
inline constexpr uint32_t kFourCC_RGGB8 = MakeFourCC('R', 'G', 'G', 'B');
inline constexpr uint32_t kFourCC_BGGR16 = MakeFourCC('B', 'G', '1', '6');
inline constexpr uint32_t kFourCC_GBRG16 = MakeFourCC('G', 'B', '1', '6');
inline constexpr uint32_t kFourCC_GRBG16 = MakeFourCC('G', 'R', '1', '6');
inline constexpr uint32_t kFourCC_RGGB16 = MakeFourCC('R', 'G', '1', '6');

// The four characters of a code, lowest byte first. Control bytes and bytes above ASCII would
// garble a label (or, as NUL, cut it short), so they show as '?'.
inline std::string FourCCChars(uint32_t code) {
  std::string chars(4, '?');
  for (int i = 0; i < 4; ++i) {
    const unsigned byte = (code >> (8 * i)) & 0xFFu;
    if (byte >= 0x20u && byte < 0x7Fu) chars[static_cast<size_t>(i)] = static_cast<char>(byte);
  }
  return chars;
}

}  // namespace orvista
