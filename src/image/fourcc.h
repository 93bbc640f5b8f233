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
