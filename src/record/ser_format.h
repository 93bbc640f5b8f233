// The SER video file, version 3: what every byte of the header means, how big a frame is, and
// the time base of the header and the trailer. Plain functions and values, no state; any thread.
//
// Layout (all integers little-endian):
//   offset  size  field
//        0    14  file id "LUCAM-RECORDER" (no terminating NUL)
//       14     4  LuID, 0
//       18     4  colour id (TSerColorId)
//       22     4  little-endian flag (see kSerLittleEndianFlagValue)
//       26     4  image width in pixels
//       30     4  image height in pixels
//       34     4  bits per plane (1..16; 1..8 is one byte per sample, 9..16 two)
//       38     4  frame count
//       42    40  observer text, NUL padded, not terminated when 40 bytes long
//       82    40  instrument text
//      122    40  telescope text
//      162     8  start time, local clock, in ticks (int64)
//      170     8  start time, UTC, in ticks (int64)
//      178        frames: frame count x FrameBytes, rows top row first, each row left to right,
//                 samples of a pixel in the colour id's order (B, G, R for BGR)
//      ...        trailer (optional): frame count x int64 UTC ticks, one per frame in order
//
// A tick is 100 ns; ticks count from 0001-01-01T00:00:00 in the proleptic Gregorian calendar.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvista::record {

enum class TSerColorId : int32_t {
  Mono = 0,
  BayerRGGB = 8,
  BayerGRBG = 9,
  BayerGBRG = 10,
  BayerBGGR = 11,
  RGB = 100,
  BGR = 101,
};

inline constexpr size_t kSerHeaderBytes = 178;
inline constexpr size_t kSerTextBytes = 40;
inline constexpr std::string_view kSerFileId = "LUCAM-RECORDER";

// 16-bit samples are always written little-endian. The flag's written value is 0: the readers
// in use (siril-cli, checked by the tests with 16-bit frames) read 0 as little-endian samples
// and byte-swap the samples of a file that says 1, although the format's own text reads the
// other way round. 8-bit files carry the same value; nothing reads it there.
inline constexpr int32_t kSerLittleEndianFlagValue = 0;

// Ticks from 0001-01-01 to 1970-01-01 (719162 days).
inline constexpr int64_t kSerTicksAtUnixEpoch = 621355968000000000;

struct TSerHeader {
  TSerColorId ColorId = TSerColorId::Mono;
  int32_t LittleEndianFlag = kSerLittleEndianFlagValue;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerPlane = 8;
  int32_t FrameCount = 0;
  int32_t LuId = 0;
  std::string Observer;    // cut to 40 bytes when encoded (never inside a UTF-8 character)
  std::string Instrument;  // same
  std::string Telescope;   // same
  int64_t DateTimeLocal = 0;
  int64_t DateTimeUtc = 0;
};

// Whether the colour id is one this program writes (the seven above).
bool IsKnownSerColorId(int32_t id);
// 1 for mono and Bayer, 3 for RGB and BGR.
int SerPlanes(TSerColorId id);
// Bytes of one frame; 0 when a dimension is not positive or the depth is outside 1..16.
size_t SerFrameBytes(int32_t width, int32_t height, TSerColorId id, int32_t bitsPerPlane);
inline size_t SerFrameBytes(const TSerHeader& h) {
  return SerFrameBytes(h.Width, h.Height, h.ColorId, h.BitsPerPlane);
}

std::array<uint8_t, kSerHeaderBytes> EncodeSerHeader(const TSerHeader& header);
// The header of the first 178 bytes, or nothing when the file id is wrong, the colour id is
// unknown or the size fields are impossible (not positive, depth outside 1..16). Texts come back
// without their NUL padding.
std::optional<TSerHeader> DecodeSerHeader(const uint8_t* bytes, size_t size);

// Ticks of a time given as nanoseconds since 1970-01-01 UTC (rounded down to whole ticks).
int64_t SerTicksFromUnixNanos(int64_t unixNanos);
// The current UTC time (CLOCK_REALTIME) in ticks.
int64_t SerTicksNowUtc();
// The local wall-clock ticks of a UTC tick count (the time zone offset in force then).
int64_t SerLocalTicksFromUtc(int64_t utcTicks);
// "2027-01-03T21-04-05Z" of a UTC tick count (file names: no ':').
std::string SerTicksToFileStamp(int64_t utcTicks);

}  // namespace orvista::record
