#include "image/frame_decoders.h"

#include "image/decoder_kernels.h"
#include "image/yuv_rule.h"

// Layout: the plain references (the definition), then the entry points, which run the Highway
// bodies of decoder_kernels-inl.h and the references where those leave the work to them.

namespace orvista {
namespace {

// (Y, U, V) as the unpackers leave them: Y in byte 2, U in byte 1, V in byte 0.
inline uint32_t PackYUV(uint8_t y, uint8_t u, uint8_t v) {
  return (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(u) << 8) | v;
}

// Whether Data holds a whole frame of `needed` bytes (0 = the texture cannot take one).
inline bool HoldsFrame(const uint8_t* Data, uint32_t Size, size_t needed) {
  return Data != nullptr && needed > 0 && Size >= needed;
}

constexpr bool Keeps(TFourthByte Fourth) { return Fourth == TFourthByte::Keep; }

}  // namespace

// ---- YUV to RGB -------------------------------------------------------------------------------

uint32_t YUVToRGBPixel(int Y, int U, int V) { return yuv::ToRGB(Y, U, V); }

void ConvertYUVToRGB_C(uint32_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = p[i];
    yuv::Store(p[i],
               yuv::ToRGB(static_cast<int>(RedOf(v)), static_cast<int>(GreenOf(v)),
                          static_cast<int>(BlueOf(v))),
               true);
  }
}

void ConvertYUVToRGB(uint32_t* pixels, size_t count) {
  const size_t done = ConvertYUVToRGBVectors(pixels, count);
  ConvertYUVToRGB_C(pixels + done, count - done);
}

void ConvertYUVToRGB(TRGBTexture& Texture) {
  ConvertYUVToRGB(Texture.Data(), Texture.PixelCount());
}

// ---- BGR24 ------------------------------------------------------------------------------------

size_t BGR24FrameBytes(const TRGBTexture& Texture) { return 3 * Texture.PixelCount(); }

namespace {

void DecodeBGR24Rows_C(const uint8_t* Data, TRGBTexture& Texture, bool keep) {
  const size_t w = static_cast<size_t>(Texture.Width());
  const size_t h = static_cast<size_t>(Texture.Height());
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = Data + (h - 1 - y) * w * 3;
    uint32_t* row = Texture.Data() + y * w;
    for (size_t x = 0; x < w; ++x, src += 3) {
      yuv::Store(row[x],
                 static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
                     (static_cast<uint32_t>(src[2]) << 16),
                 keep);
    }
  }
}

}  // namespace

void DecodeBGR24_C(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  if (!HoldsFrame(Data, Size, BGR24FrameBytes(Texture))) return;
  DecodeBGR24Rows_C(Data, Texture, true);
}

void DecodeBGR24(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, TFourthByte Fourth) {
  if (!HoldsFrame(Data, Size, BGR24FrameBytes(Texture))) return;
  if (!DecodeBGR24FrameVectors(Data, static_cast<size_t>(Texture.Width()),
                               static_cast<size_t>(Texture.Height()), Texture.Data(),
                               Keeps(Fourth)))
    DecodeBGR24Rows_C(Data, Texture, Keeps(Fourth));
}

void DecodeBGR24(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  DecodeBGR24(Data, Size, Texture, TFourthByte::Keep);
}

// ---- YUY2 -------------------------------------------------------------------------------------

size_t YUY2FrameBytes(const TRGBTexture& Texture) { return 2 * Texture.PixelCount(); }

namespace {

// Unpacks pixel pairs: four source bytes Y0 U Y1 V give two pixels.
void UnpackYUY2Pairs_C(const uint8_t* src, uint32_t* dst, size_t pairs, bool keep) {
  for (size_t k = 0; k < pairs; ++k, src += 4, dst += 2) {
    yuv::Store(dst[0], PackYUV(src[0], src[1], src[3]), keep);
    yuv::Store(dst[1], PackYUV(src[2], src[1], src[3]), keep);
  }
}

// The last pixel of an odd pixel count n: its Y and U are the frame's last two bytes, its V is
// that of the pair before (128 when there is none).
void UnpackYUY2LastPixel(const uint8_t* Data, uint32_t* pixels, size_t n, bool keep) {
  const uint8_t* s = Data + 2 * (n - 1);
  yuv::Store(pixels[n - 1], PackYUV(s[0], s[1], n > 1 ? s[-1] : 128), keep);
}

}  // namespace

void UnpackYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  const size_t n = Texture.PixelCount();
  if (!HoldsFrame(Data, Size, YUY2FrameBytes(Texture))) return;
  UnpackYUY2Pairs_C(Data, Texture.Data(), n / 2, true);
  if (n % 2) UnpackYUY2LastPixel(Data, Texture.Data(), n, true);
}

void DecodeYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, TFourthByte Fourth) {
  const size_t n = Texture.PixelCount();
  if (!HoldsFrame(Data, Size, YUY2FrameBytes(Texture))) return;
  uint32_t* pixels = Texture.Data();
  const bool keep = Keeps(Fourth);
  if (!DecodeYUY2PairsVectors(Data, pixels, n / 2, keep)) {
    UnpackYUY2Pairs_C(Data, pixels, n / 2, keep);
    ConvertYUVToRGB_C(pixels, n - n % 2);
  }
  if (n % 2) {
    UnpackYUY2LastPixel(Data, pixels, n, keep);
    ConvertYUVToRGB_C(pixels + n - 1, 1);
  }
}

void DecodeYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  DecodeYUY2(Data, Size, Texture, TFourthByte::Keep);
}

// ---- I420 -------------------------------------------------------------------------------------

size_t I420FrameBytes(const TRGBTexture& Texture) {
  const int32_t w = Texture.Width();
  const int32_t h = Texture.Height();
  if (w <= 0 || h <= 0 || (w & 1) || (h & 1)) return 0;
  const size_t n = Texture.PixelCount();
  return n + 2 * (n / 4);
}

namespace {

// Unpacks every row pair: two luma rows share one chroma row of w / 2 samples of U and of V.
void UnpackI420Rows_C(const uint8_t* Data, TRGBTexture& Texture, bool keep) {
  const size_t w = static_cast<size_t>(Texture.Width());
  const size_t n = Texture.PixelCount();
  for (size_t cy = 0; cy < static_cast<size_t>(Texture.Height()) / 2; ++cy) {
    const uint8_t* y0 = Data + 2 * cy * w;
    const uint8_t* u = Data + n + cy * (w / 2);
    const uint8_t* v = Data + n + n / 4 + cy * (w / 2);
    uint32_t* row0 = Texture.Data() + 2 * cy * w;
    for (size_t x = 0; x < w; ++x) {
      yuv::Store(row0[x], PackYUV(y0[x], u[x / 2], v[x / 2]), keep);
      yuv::Store(row0[w + x], PackYUV(y0[w + x], u[x / 2], v[x / 2]), keep);
    }
  }
}

}  // namespace

void UnpackI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  if (!HoldsFrame(Data, Size, I420FrameBytes(Texture))) return;
  UnpackI420Rows_C(Data, Texture, true);
}

void DecodeI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, TFourthByte Fourth) {
  if (!HoldsFrame(Data, Size, I420FrameBytes(Texture))) return;
  if (!DecodeI420FrameVectors(Data, static_cast<size_t>(Texture.Width()),
                              static_cast<size_t>(Texture.Height()), Texture.Data(),
                              Keeps(Fourth))) {
    UnpackI420Rows_C(Data, Texture, Keeps(Fourth));
    ConvertYUVToRGB_C(Texture.Data(), Texture.PixelCount());
  }
}

void DecodeI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture) {
  DecodeI420(Data, Size, Texture, TFourthByte::Keep);
}

}  // namespace orvista
