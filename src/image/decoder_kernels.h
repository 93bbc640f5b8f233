// The vector bodies of the YUV and BGR24 decoders (decoder_kernels-inl.h), one Highway target
// chosen per call. For frame_decoders.cpp only: the public entry points are in frame_decoders.h.
// Each returns false (or 0 pixels done) where the caller runs the reference instead, as it does
// at Highway's scalar target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvista {

// Converts pixels [0, done) in place and returns done; the rest is the caller's.
size_t ConvertYUVToRGBVectors(uint32_t* pixels, size_t count);
// `pairs` YUY2 pixel pairs from src into dst (byte 3 kept or written 0).
bool DecodeYUY2PairsVectors(const uint8_t* src, uint32_t* dst, size_t pairs, bool keep);
// A whole I420 frame of even w x h, and a whole bottom-up BGR24 frame.
bool DecodeI420FrameVectors(const uint8_t* data, size_t w, size_t h, uint32_t* out, bool keep);
bool DecodeBGR24FrameVectors(const uint8_t* data, size_t w, size_t h, uint32_t* out, bool keep);

}  // namespace orvista
