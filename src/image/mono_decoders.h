// Monochrome frames into the working frame: GREY/Y800 (one byte a pixel) and Y16 (one
// little-endian 16-bit word a pixel), the grey level written into blue, green and red alike and
// byte 3 written 0. Rows are top-down and tight (W bytes, or 2 * W bytes, a row).
//
// Threads: plain functions without state, safe on any thread (the queue's main thread decodes;
// a recording may convert on a streaming thread).
//
// Buffer length, as for every decoder (frame_decoders.h): a buffer holding at least the frame's
// bytes is decoded and only those bytes are read; a shorter one, a null one or an empty texture is
// skipped and leaves the texture exactly as it was. A Y16 buffer of odd length is no exception:
// an odd byte after the frame's 2 * N bytes is ignored, and a buffer that ends inside the last
// pixel's word (2 * N - 1 bytes) lacks that pixel's high byte and is short, so it is skipped.
//
// Y16 scaling: a sample v becomes min(v >> Shift, 255); Shift above 8 counts as 8 (the top byte,
// the default of TRawDecodeOptions).
//
// The _C routines are the definitions; the others run the vector body of mono_decoders-inl.h for
// the best Highway target the CPU mask admits (chosen once per call) and give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/rgb_texture.h"

namespace orvista {

// The bytes one frame of the texture's size needs: N and 2 * N (0 for an empty texture).
size_t GreyFrameBytes(const TRGBTexture& Texture);
size_t Y16FrameBytes(const TRGBTexture& Texture);

void DecodeGrey(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);
void DecodeGrey_C(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);
void DecodeY16(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, uint8_t Shift);
void DecodeY16_C(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, uint8_t Shift);

// The same on count pixels: grey bytes (or 2 * count bytes of Y16) into count pixels.
void GreyToPixels(const uint8_t* grey, uint32_t* pixels, size_t count);
void GreyToPixels_C(const uint8_t* grey, uint32_t* pixels, size_t count);
void Y16ToPixels(const uint8_t* words, uint32_t* pixels, size_t count, uint8_t Shift);
void Y16ToPixels_C(const uint8_t* words, uint32_t* pixels, size_t count, uint8_t Shift);

}  // namespace orvista
