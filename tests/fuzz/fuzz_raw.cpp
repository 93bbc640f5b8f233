// Fuzz target: one raw frame (Bayer 8/16 bits, both methods, every shift; BGR24, I420, YUY2;
// NV12, NV21, GREY, Y800, Y16 at every shift)
// through the queue's decoder at every Highway target, compared with the plain reference. Input:
// format selector, width and height (1..64 each), options (shift in the low nibble, edge-aware in
// bit 4), then the frame's bytes (any length: short frames are skipped, long ones padded).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/bayer_decoder.h"
#include "image/cpu_flags.h"
#include "image/fourcc.h"
#include "image/frame_decoders.h"
#include "image/frame_formats.h"
#include "image/mono_decoders.h"
#include "image/semiplanar_decoders.h"

namespace {

using namespace orvista;

struct TCode {
  uint32_t FourCC;
  TBayerFormat Bayer;
};
constexpr TCode kCodes[] = {
    {kFourCC_RGGB8, {TBayerLayout::RGGB, false}},
    {kFourCC_BGGR8, {TBayerLayout::BGGR, false}},
    {kFourCC_GRBG8, {TBayerLayout::GRBG, false}},
    {kFourCC_GBRG8, {TBayerLayout::GBRG, false}},
    {kFourCC_RGGB16, {TBayerLayout::RGGB, true}},
    {kFourCC_BGGR16, {TBayerLayout::BGGR, true}},
    {kFourCC_GRBG16, {TBayerLayout::GRBG, true}},
    {kFourCC_GBRG16, {TBayerLayout::GBRG, true}},
    {kFourCC_RGB, {}},
    {kFourCC_I420, {}},
    {kFourCC_YUY2, {}},
    {kFourCC_NV12, {}},
    {kFourCC_NV21, {}},
    {kFourCC_GREY, {}},
    {kFourCC_Y800, {}},
    {kFourCC_Y16, {}},
};
constexpr size_t kBayerCodes = 8;

void Reference(size_t code, const uint8_t* d, uint32_t n, const TRawDecodeOptions& o,
               TRGBTexture& t) {
  TCpuFlagScope plain(0);
  if (code < kBayerCodes) {
    (o.Debayer == TDebayerMethod::EdgeAware ? DebayerEdgeAware_C : DebayerBilinear_C)(
        kCodes[code].Bayer, d, n, o.Shift16, t);
  } else if (kCodes[code].FourCC == kFourCC_RGB) {
    DecodeBGR24_C(d, n, t);
  } else if (kCodes[code].FourCC == kFourCC_I420) {
    // A buffer the unpacker skips leaves the old frame, which the conversion must not touch.
    if (I420FrameBytes(t) == 0 || n < I420FrameBytes(t)) return;
    UnpackI420(d, n, t);
    ConvertYUVToRGB(t);
  } else if (kCodes[code].FourCC == kFourCC_YUY2) {
    if (n < YUY2FrameBytes(t)) return;
    UnpackYUY2(d, n, t);
    ConvertYUVToRGB(t);
  } else if (kCodes[code].FourCC == kFourCC_NV12) {
    DecodeNV12_C(d, n, t);
  } else if (kCodes[code].FourCC == kFourCC_NV21) {
    DecodeNV21_C(d, n, t);
  } else if (kCodes[code].FourCC == kFourCC_Y16) {
    DecodeY16_C(d, n, t, o.Shift16);
  } else {
    DecodeGrey_C(d, n, t);
  }
  for (uint32_t& p : t.Image.Pixels) p &= 0x00FFFFFFu;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t code = data[0] % std::size(kCodes);
  const int32_t w = 1 + data[1] % 64, h = 1 + data[2] % 64;
  const TRawDecodeOptions options{
      static_cast<uint8_t>(data[3] & 0x0F),
      (data[3] & 0x10) ? TDebayerMethod::EdgeAware : TDebayerMethod::Bilinear};
  const uint8_t* frame = data + 4;
  const auto bytes = static_cast<uint32_t>(size - 4);
  TRGBTexture want, got;
  want.SetSize(w, h);
  want.Fill(0x00C0FFEEu);
  got.SetSize(w, h);
  got.Fill(0x00C0FFEEu);
  Reference(code, frame, bytes, options, want);
  static TFrameDecoder decoder;
  decoder.SetOptions(options);
  for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
    TCpuFlagScope scope(level.Flags);
    std::string error;
    if (!decoder.Decode(kCodes[code].FourCC, frame, bytes, got, error)) std::abort();
    if (got.Image.Pixels != want.Image.Pixels) {
      size_t i = 0;
      while (got.Image.Pixels[i] == want.Image.Pixels[i]) ++i;
      std::fprintf(stderr,
                   "code %zu, %d x %d, options 0x%02x, %u bytes, %s: pixel %zu is %06x, "
                   "the reference %06x\n",
                   code, w, h, data[3], bytes, level.Name, i, got.Image.Pixels[i],
                   want.Image.Pixels[i]);
      std::abort();
    }
  }
  return 0;
}
