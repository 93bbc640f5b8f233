#include "image/frame_formats.h"

#include "image/fourcc.h"
#include "image/frame_decoders.h"

namespace orvista {

bool IsDecodableFormat(uint32_t FourCC) {
  switch (FourCC) {
    case kFourCC_RGB:
    case kFourCC_RGB2:
    case kFourCC_I420:
    case kFourCC_IYUV:
    case kFourCC_YUY2:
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
    default:
      Error = "no decoder for this frame code";
      return false;
  }
}

}  // namespace orvista
