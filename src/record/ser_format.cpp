/*
 * Converts TSerHeader to and from the fixed 178-byte header, sizes frames, and turns Unix time
 * into ticks. EncodeSerHeader and DecodeSerHeader go through the Put and Get helpers at the same
 * literal offsets, so a change to one needs the same change in the other. Decoding returns a
 * header only after its id, colour, size fields and frame count pass the checks. Nothing is kept
 * between calls.
 */
#include "record/ser_format.h"

#include <time.h>

#include <cstdio>
#include <cstring>

namespace orvista::record {
namespace {

// Shifts an unsigned copy, low byte first, so the result depends neither on the sign nor on the
// machine's byte order: 300 becomes 2C 01 00 00.
void Put32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

void Put64(uint8_t* p, int64_t v) {
  const auto u = static_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t Get32(const uint8_t* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

int64_t Get64(const uint8_t* p) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(p[i]) << (8 * i);
  return static_cast<int64_t>(u);
}

// At most 40 bytes of text, cut before a UTF-8 continuation byte so no character is split.
void PutText(uint8_t* p, const std::string& text) {
  size_t n = text.size() < kSerTextBytes ? text.size() : kSerTextBytes;
  // text[n] is the first byte left out. With 39 ASCII letters and a two-byte character, text[40]
  // is a continuation byte, so n drops to 39 and the whole character goes.
  if (n < text.size()) {
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(p, text.data(), n);
}

// A text that fills all 40 bytes has no NUL, so the length bound ends the scan there.
std::string GetText(const uint8_t* p) {
  size_t n = 0;
  while (n < kSerTextBytes && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

bool IsKnownSerColorId(int32_t id) {
  switch (static_cast<TSerColorId>(id)) {
    case TSerColorId::Mono:
    case TSerColorId::BayerRGGB:
    case TSerColorId::BayerGRBG:
    case TSerColorId::BayerGBRG:
    case TSerColorId::BayerBGGR:
    case TSerColorId::RGB:
    case TSerColorId::BGR:
      return true;
  }
  return false;
}

int SerPlanes(TSerColorId id) { return id == TSerColorId::RGB || id == TSerColorId::BGR ? 3 : 1; }

// Depths of 9 to 16 bits take two bytes a sample: 1920 x 1080 RGB at 12 bits is 1920 * 1080 * 3 *
// 2 = 12441600 bytes.
size_t SerFrameBytes(int32_t width, int32_t height, TSerColorId id, int32_t bitsPerPlane) {
  if (width <= 0 || height <= 0 || bitsPerPlane < 1 || bitsPerPlane > 16) return 0;
  const size_t sample = bitsPerPlane <= 8 ? 1 : 2;
  return static_cast<size_t>(width) * static_cast<size_t>(height) *
         static_cast<size_t>(SerPlanes(id)) * sample;
}

std::array<uint8_t, kSerHeaderBytes> EncodeSerHeader(const TSerHeader& h) {
  // Zero-filled first, which supplies the NUL padding that PutText does not write.
  std::array<uint8_t, kSerHeaderBytes> b{};
  std::memcpy(b.data(), kSerFileId.data(), kSerFileId.size());
  Put32(&b[14], h.LuId);
  Put32(&b[18], static_cast<int32_t>(h.ColorId));
  Put32(&b[22], h.LittleEndianFlag);
  Put32(&b[26], h.Width);
  Put32(&b[30], h.Height);
  Put32(&b[34], h.BitsPerPlane);
  Put32(&b[38], h.FrameCount);
  PutText(&b[42], h.Observer);
  PutText(&b[82], h.Instrument);
  PutText(&b[122], h.Telescope);
  Put64(&b[162], h.DateTimeLocal);
  Put64(&b[170], h.DateTimeUtc);
  return b;
}

std::optional<TSerHeader> DecodeSerHeader(const uint8_t* b, size_t size) {
  if (b == nullptr || size < kSerHeaderBytes) return std::nullopt;
  if (std::memcmp(b, kSerFileId.data(), kSerFileId.size()) != 0) return std::nullopt;
  const int32_t color = Get32(&b[18]);
  if (!IsKnownSerColorId(color)) return std::nullopt;
  TSerHeader h;
  h.LuId = Get32(&b[14]);
  h.ColorId = static_cast<TSerColorId>(color);
  h.LittleEndianFlag = Get32(&b[22]);
  h.Width = Get32(&b[26]);
  h.Height = Get32(&b[30]);
  h.BitsPerPlane = Get32(&b[34]);
  h.FrameCount = Get32(&b[38]);
  h.Observer = GetText(&b[42]);
  h.Instrument = GetText(&b[82]);
  h.Telescope = GetText(&b[122]);
  h.DateTimeLocal = Get64(&b[162]);
  h.DateTimeUtc = Get64(&b[170]);
  // A frame count of 0 is accepted, since a recording's header holds 0 until it is finished.
  if (SerFrameBytes(h) == 0 || h.FrameCount < 0) return std::nullopt;
  return h;
}

int64_t SerTicksFromUnixNanos(int64_t unixNanos) {
  // Floor division, so times before 1970 round down too.
  int64_t ticks = unixNanos / 100;
  // Division truncates toward zero: -150 ns gives -1 with remainder -50, and the decrement makes
  // it -2.
  if (unixNanos % 100 < 0) --ticks;
  return kSerTicksAtUnixEpoch + ticks;
}

int64_t SerTicksNowUtc() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return SerTicksFromUnixNanos(static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec);
}

int64_t SerLocalTicksFromUtc(int64_t utcTicks) {
  const time_t seconds = static_cast<time_t>((utcTicks - kSerTicksAtUnixEpoch) / 10000000);
  tm local{};
  // Without a usable local time the UTC ticks are returned unchanged.
  if (localtime_r(&seconds, &local) == nullptr) return utcTicks;
  return utcTicks + static_cast<int64_t>(local.tm_gmtoff) * 10000000;
}

std::string SerTicksToFileStamp(int64_t utcTicks) {
  int64_t seconds = (utcTicks - kSerTicksAtUnixEpoch) / 10000000;
  // The same floor step as above, so a fraction of a second before 1970 falls in the earlier
  // second.
  if ((utcTicks - kSerTicksAtUnixEpoch) % 10000000 < 0) --seconds;
  const time_t t = static_cast<time_t>(seconds);
  tm utc{};
  if (gmtime_r(&t, &utc) == nullptr) return "0000-00-00T00-00-00Z";
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d-%02d-%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

}  // namespace orvista::record
