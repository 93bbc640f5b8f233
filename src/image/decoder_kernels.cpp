// The YUV and BGR24 decoders' dispatchers: the vector bodies (decoder_kernels-inl.h) for every
// Highway target, the one this processor and the CPU mask admit chosen once per call. Called by
// the entry points in frame_decoders.cpp, which run the references where these return false.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/decoder_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "image/decoder_kernels-inl.h"

#if HWY_ONCE

#include "image/decoder_kernels.h"

namespace orvista {

HWY_EXPORT(ConvertYUVVectors);
HWY_EXPORT(DecodeYUY2Vectors);
HWY_EXPORT(DecodeI420Vectors);
HWY_EXPORT(DecodeBGR24Vectors);

size_t ConvertYUVToRGBVectors(uint32_t* pixels, size_t count) {
  return HWY_DYNAMIC_DISPATCH(ConvertYUVVectors)(pixels, count);
}

bool DecodeYUY2PairsVectors(const uint8_t* src, uint32_t* dst, size_t pairs, bool keep) {
  return HWY_DYNAMIC_DISPATCH(DecodeYUY2Vectors)(src, dst, pairs, keep);
}

bool DecodeI420FrameVectors(const uint8_t* data, size_t w, size_t h, uint32_t* out, bool keep) {
  return HWY_DYNAMIC_DISPATCH(DecodeI420Vectors)(data, w, h, out, keep);
}

bool DecodeBGR24FrameVectors(const uint8_t* data, size_t w, size_t h, uint32_t* out, bool keep) {
  return HWY_DYNAMIC_DISPATCH(DecodeBGR24Vectors)(data, w, h, out, keep);
}

}  // namespace orvista

#endif  // HWY_ONCE
