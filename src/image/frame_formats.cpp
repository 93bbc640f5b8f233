#include "image/frame_formats.h"

#include "image/fourcc.h"
#include "image/frame_decoders.h"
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
      return true;
    default:
      return false;
  }
}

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
    default:
      Error = "no decoder for this frame code";
      return false;
  }
}

}  // namespace orvista
