// Converters from raw video bytes into a TRGBTexture that the caller has already sized to the
// frame. Each routine is one pass over the buffer with no allocation. Called on the thread that
// runs the processing queue (the main thread); they keep no state of their own.
//
// Buffer length: a buffer that holds at least the bytes the frame needs is decoded, and only
// those bytes are read; whatever follows them (the alignment padding that drivers and camera
// graphs add at the end of a frame) is ignored. A shorter buffer, a null one or an empty texture
// is skipped: the texture is left exactly as it was, and nothing outside the buffer or the pixel
// array is touched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/rgb_texture.h"

namespace orvista {

// What a decoder does with byte 3 of every pixel, which is not a colour.
enum class TFourthByte {
  Keep,  // left as it was: the old pixel is read
  Zero,  // written 0 without reading the old pixel: the same frame wherever byte 3 was 0
};

// The bytes one frame of the texture's size needs in each format (0 where the format cannot hold
// such a frame: I420 needs an even width and height).
size_t BGR24FrameBytes(const TRGBTexture& Texture);
size_t I420FrameBytes(const TRGBTexture& Texture);
size_t YUY2FrameBytes(const TRGBTexture& Texture);

// Packed bottom-up 24-bit blue-green-red rows, W * H * 3 bytes; the last source row becomes the
// top texture row. Byte 3 is left as it was. DecodeBGR24_C is the plain reference (DecodeBGR24
// runs the Highway body of decoder_kernels-inl.h).
void DecodeBGR24(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);
void DecodeBGR24(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, TFourthByte Fourth);
void DecodeBGR24_C(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);

// Planar 4:2:0 (Y plane, then U, then V, each chroma sample covering a 2 x 2 block), needing an
// even width and height and N + 2 * (N / 4) bytes (N = pixel count). Leaves Y in byte 2, U in
// byte 1 and V in byte 0 of every pixel for ConvertYUVToRGB. Byte 3 is left as it was.
void UnpackI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);

// Packed 4:2:2, four bytes Y0 U Y1 V per pixel pair, 2 * N bytes; leaves Y, U, V in bytes 2, 1, 0
// like UnpackI420. Byte 3 is left as it was. With an odd pixel count the last pixel has only its
// Y and U in the frame: it takes the V of the pair before it (128, no colour, in a 1-pixel frame).
void UnpackYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);

// Unpack and convert in one pass over the frame (one Highway body for every target, a row pair
// or a vector of pixel pairs at a time): exactly the bytes of the unpacker followed by
// ConvertYUVToRGB. A buffer the unpacker would skip
// leaves the texture entirely unchanged, so the previous frame is processed again intact.
// The forms with a TFourthByte argument may write byte 3 as 0 instead of keeping it (Zero reads
// nothing of the old frame: the queue's work frame, whose byte 3 is always 0, uses it); the
// others keep it.
void DecodeI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);
void DecodeI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, TFourthByte Fourth);
void DecodeYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture);
void DecodeYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, TFourthByte Fourth);

// In place: every pixel's (Y, U, V) in bytes (2, 1, 0) becomes (R, G, B) by the BT.601
// studio-range conversion in 8-bit fixed point, clamped to 0..255. Byte 3 is left as it was.
void ConvertYUVToRGB(TRGBTexture& Texture);

// The conversion of one sample, the definition every faster routine must match.
uint32_t YUVToRGBPixel(int Y, int U, int V);

// The conversion of count pixels: the reference, and the Highway body (decoder_kernels-inl.h, the
// target the CPU mask admits chosen once per call; the same bytes for any count).
void ConvertYUVToRGB_C(uint32_t* pixels, size_t count);
void ConvertYUVToRGB(uint32_t* pixels, size_t count);

}  // namespace orvista
