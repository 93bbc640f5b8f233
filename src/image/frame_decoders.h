// Converters from raw video bytes into a TRGBTexture that the caller has already sized to the
// frame. Each routine is one pass over the buffer with no allocation.
//
// A buffer whose length does not match what the frame needs is skipped: the texture is left
// exactly as it was, and nothing outside the buffer or the pixel array is touched.
#pragma once

#include <cstdint>

#include "image/rgb_texture.h"

namespace orvista {

// Packed bottom-up 24-bit blue-green-red rows. Decodes when Size / 3 (integer division) equals
// the pixel count; the last source row becomes the top texture row. Byte 3 is left as it was.
void DecodeBGR24(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);
// The plain reference of DecodeBGR24 (which uses a byte shuffle where the processor has one).
void DecodeBGR24_C(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);

// Planar 4:2:0 (Y plane, then U, then V, each chroma sample covering a 2 x 2 block). Needs an
// even width and height and exactly N + 2 * (N / 4) bytes (N = pixel count); leaves Y in byte 2,
// U in byte 1 and V in byte 0 of every pixel for ConvertYUVToRGB. Byte 3 is left as it was.
void UnpackI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);

// Packed 4:2:2, four bytes Y0 U Y1 V per pixel pair. Needs exactly 2 * N bytes; leaves Y, U, V
// in bytes 2, 1, 0 like UnpackI420. Byte 3 is left as it was.
void UnpackYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);

// Unpack and convert in one pass over the frame (a row pair or a cache-sized chunk at a time):
// the same bytes as the unpacker followed by ConvertYUVToRGB. A buffer the unpacker would skip
// leaves the texture entirely unchanged, so the previous frame is processed again intact.
void DecodeI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);
void DecodeYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);

// In place: every pixel's (Y, U, V) in bytes (2, 1, 0) becomes (R, G, B) by the BT.601
// studio-range conversion in 8-bit fixed point, clamped to 0..255. Byte 3 is left as it was.
void ConvertYUVToRGB(TRGBTexture& Texture);

// The conversion of one sample, the definition every faster routine must match.
uint32_t YUVToRGBPixel(int Y, int U, int V);

// The reference conversion and the SSE2 one (same bytes); ConvertYUVToRGB picks the fastest.
void ConvertYUVToRGB_C(uint32_t* pixels, size_t count);
void ConvertYUVToRGB_SSE2(uint32_t* pixels, size_t count);
void ConvertYUVToRGB_AVX2(uint32_t* pixels, size_t count);  // only where the processor has AVX2
void ConvertYUVToRGB(uint32_t* pixels, size_t count);

}  // namespace orvista
