#include "image/frame_formats.h"

#include <new>

#include "image/bayer_decoder.h"
#include "image/fourcc.h"
#include "image/frame_decoders.h"
#include "image/jpeg_decoder.h"
#include "image/mono_decoders.h"
#include "image/semiplanar_decoders.h"

namespace orvista {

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
    case kFourCC_BGGR8:
    case kFourCC_GBRG8:
    case kFourCC_GRBG8:
    case kFourCC_RGGB8:
    case kFourCC_BGGR16:
    case kFourCC_GBRG16:
    case kFourCC_GRBG16:
    case kFourCC_RGGB16:
      return true;
    default:
      return false;
  }
}

namespace {

// The Bayer codes' layouts and sample sizes.
bool BayerFormatOf(uint32_t FourCC, TBayerFormat& Format) {
  switch (FourCC) {
    case kFourCC_BGGR8:
      Format = {TBayerLayout::BGGR, false};
      return true;
    case kFourCC_GBRG8:
      Format = {TBayerLayout::GBRG, false};
      return true;
    case kFourCC_GRBG8:
      Format = {TBayerLayout::GRBG, false};
      return true;
    case kFourCC_RGGB8:
      Format = {TBayerLayout::RGGB, false};
      return true;
    case kFourCC_BGGR16:
      Format = {TBayerLayout::BGGR, true};
      return true;
    case kFourCC_GBRG16:
      Format = {TBayerLayout::GBRG, true};
      return true;
    case kFourCC_GRBG16:
      Format = {TBayerLayout::GRBG, true};
      return true;
    case kFourCC_RGGB16:
      Format = {TBayerLayout::RGGB, true};
      return true;
    default:
      return false;
  }
}

// Makes a decoder's state on first use; false when there is no memory for it.
template <class T>
bool Made(std::unique_ptr<T>& Decoder, std::string& Error) {
  if (Decoder == nullptr) Decoder.reset(new (std::nothrow) T());
  if (Decoder == nullptr) Error = "not enough memory for the decoder";
  return Decoder != nullptr;
}

}  // namespace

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
      return Made(Jpeg, Error) && Jpeg->Decode(Data, Size, Texture, Error);
    case kFourCC_BGGR8:
    case kFourCC_GBRG8:
    case kFourCC_GRBG8:
    case kFourCC_RGGB8:
    case kFourCC_BGGR16:
    case kFourCC_GBRG16:
    case kFourCC_GRBG16:
    case kFourCC_RGGB16: {
      TBayerFormat format;
      BayerFormatOf(FourCC, format);
      return Made(Bayer, Error) && Bayer->Decode(format, Data, Size, RawOptions, Texture, Error);
    }
    default:
      Error = "no decoder for this frame code";
      return false;
  }
}

}  // namespace orvista
