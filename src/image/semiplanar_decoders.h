// Semi-planar 4:2:0 frames into the working frame: NV12 (the Y plane, then rows of interleaved
// U V pairs) and NV21 (V U pairs), each chroma pair covering a 2 x 2 block of pixels. Rows are
// top-down and tight: W luma bytes a row, then ceil(H / 2) chroma rows of 2 * ceil(W / 2) bytes.
// An odd width or height is a frame like any other: the last column or row has a chroma pair of
// its own, which it does not share (GStreamer's layout of such frames). Colours are the BT.601
// studio-range conversion of I420 (YUVToRGBPixel, frame_decoders.h); byte 3 is written 0.
//
// Threads: plain functions without state, safe on any thread.
//
// Buffer length, as for every decoder (frame_decoders.h): a buffer holding at least
// NV12FrameBytes is decoded and only those bytes are read; a shorter one, a null one or an empty
// texture is skipped and leaves the texture exactly as it was.
//
// The _C routines are the definitions; the others run the vector body of
// semiplanar_decoders-inl.h for the best Highway target the CPU mask admits (chosen once per
// call) and give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/rgb_texture.h"

namespace orvista {

// W * H + 2 * ceil(W / 2) * ceil(H / 2), the same for NV21 (0 for an empty texture).
size_t NV12FrameBytes(const TRGBTexture& Texture);

void DecodeNV12(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);
void DecodeNV21(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);
void DecodeNV12_C(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);
void DecodeNV21_C(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);

}  // namespace orvista
