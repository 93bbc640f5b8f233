/*
 * Sends a frame to the decoder for its format code. The RGB, YUV and mono formats go to free
 * functions that report nothing back, so Decode returns true for them whatever the buffer held.
 * MJPG and Bayer frames go to decoder objects that are kept between frames and can fail with a
 * message. The Bayer codes sit in one table, which IsDecodableFormat and Decode both consult after
 * their switches.
 */
#include "image/frame_formats.h"

#include <new>

#include "image/bayer_decoder.h"
#include "image/fourcc.h"
#include "image/frame_decoders.h"
#include "image/jpeg_decoder.h"
#include "image/mono_decoders.h"
#include "image/semiplanar_decoders.h"

namespace orvista {

namespace {

// The Bayer codes' layouts and sample sizes.
struct TBayerCode {
  uint32_t FourCC;
  TBayerFormat Format;
};
constexpr TBayerCode kBayerCodes[] = {
    {kFourCC_BGGR8, {TBayerLayout::BGGR, false}}, {kFourCC_GBRG8, {TBayerLayout::GBRG, false}},
    {kFourCC_GRBG8, {TBayerLayout::GRBG, false}}, {kFourCC_RGGB8, {TBayerLayout::RGGB, false}},
    {kFourCC_BGGR16, {TBayerLayout::BGGR, true}}, {kFourCC_GBRG16, {TBayerLayout::GBRG, true}},
    {kFourCC_GRBG16, {TBayerLayout::GRBG, true}}, {kFourCC_RGGB16, {TBayerLayout::RGGB, true}},
};

// The result points into the constant table, so it stays valid; null means the code is not a Bayer
// one.
const TBayerFormat* BayerFormatOf(uint32_t FourCC) {
  for (const TBayerCode& code : kBayerCodes)
    if (code.FourCC == FourCC) return &code.Format;
  return nullptr;
}

// Makes a decoder's state on first use; false when there is no memory for it.
template <class T>
bool Made(std::unique_ptr<T>& Decoder, std::string& Error) {
  // The nothrow form yields null instead of throwing, so a failed allocation becomes a message and
  // the next frame tries again.
  if (Decoder == nullptr) Decoder.reset(new (std::nothrow) T());
  if (Decoder == nullptr) Error = "not enough memory for the decoder";
  return Decoder != nullptr;
}

}  // namespace

// These cases must match those in Decode: a code listed here alone would be accepted and then fail
// on every frame.
bool IsDecodableFormat(uint32_t FourCC) {
  switch (FourCC) {
    case kFourCC_RGB:
    case kFourCC_RGB2:
    case kFourCC_I420:
    case kFourCC_IYUV:
    case kFourCC_YUY2:
    case kFourCC_NV12:
    case kFourCC_NV21:
    case kFourCC_GREY:
    case kFourCC_Y800:
    case kFourCC_Y16:
    case kFourCC_MJPG:
      return true;
    default:
      return BayerFormatOf(FourCC) != nullptr;
  }
}

// Defined here because the unique_ptr members need the complete decoder types, which the header
// only forward-declares.
TFrameDecoder::TFrameDecoder() = default;
TFrameDecoder::~TFrameDecoder() = default;

bool TFrameDecoder::Decode(uint32_t FourCC, const uint8_t* Data, uint32_t Size,
                           TRGBTexture& Texture, std::string& Error) {
  Error.clear();
  switch (FourCC) {
    case kFourCC_RGB:
    case kFourCC_RGB2:
      DecodeBGR24(Data, Size, Texture, TFourthByte::Zero);
      return true;
    case kFourCC_I420:
    case kFourCC_IYUV:
      DecodeI420(Data, Size, Texture, TFourthByte::Zero);
      return true;
    case kFourCC_YUY2:
      DecodeYUY2(Data, Size, Texture, TFourthByte::Zero);
      return true;
    case kFourCC_NV12:
      DecodeNV12(Data, Size, Texture);
      return true;
    case kFourCC_NV21:
      DecodeNV21(Data, Size, Texture);
      return true;
    case kFourCC_GREY:
    case kFourCC_Y800:
      DecodeGrey(Data, Size, Texture);
      return true;
    case kFourCC_Y16:
      DecodeY16(Data, Size, Texture, RawOptions.Shift16);
      return true;
    case kFourCC_MJPG:
      // Made must come first: Jpeg is null until it has run, and its failure skips the decoding.
      return Made(Jpeg, Error) && Jpeg->Decode(Data, Size, Texture, Error);
    default:
      break;
  }
  if (const TBayerFormat* format = BayerFormatOf(FourCC))
    return Made(Bayer, Error) && Bayer->Decode(*format, Data, Size, RawOptions, Texture, Error);
  Error = "no decoder for this frame code";
  return false;
}

}  // namespace orvista
