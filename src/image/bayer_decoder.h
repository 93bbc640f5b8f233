// Raw Bayer mosaics (8-bit samples or little-endian 16-bit words, top row first) debayered into
// the queue's working frame: blue, green, red and byte 3 = 0 per pixel.
//
// The definition (the plain references below; every faster routine gives the same bytes):
//   - 16-bit samples first become bytes, min(sample >> Shift16, 255) (Shift16 above 8 counts as
//     8); the methods then work on bytes.
//   - Neighbours outside the frame are mirrored about the edge pixel: column -1 is column 1,
//     column W is column W - 2, column W + 1 is W - 3 (likewise rows, and on for frames narrower
//     than the reach), so a border pixel sees samples of the colours the mosaic would have there.
//     A frame 1 sample wide or high has no mirror: the missing neighbour is the pixel itself.
//     Odd widths and heights need no other rule, and nothing outside the frame's bytes is read.
//   - Bilinear: a site's own colour is its sample; at a red or blue site green is the mean of the
//     four side neighbours and the other of red and blue the mean of the four diagonal ones; at a
//     green site the colour of its row is the mean of the left and right neighbours, the other
//     the mean of the ones above and below. Means round half up: (a + b + 1) >> 1,
//     (a + b + c + d + 2) >> 2.
//   - EdgeAware: green at a red or blue site is interpolated along the direction of the smaller
//     gradient (Hamilton-Adams: |left - right| + |2c - c(x-2) - c(x+2)| against the same down the
//     column; estimate (2(l + r) + 2c - c(x-2) - c(x+2) + 2) >> 2, clamped, the mean of both
//     estimates when the gradients tie); red and blue are then green plus the mean colour
//     difference (colour - green) of the same neighbours the bilinear method takes, rounded by
//     (s + 1) >> 1 or (s + 2) >> 2 (floor) and clamped to 0..255.
//
// Threads: a TBayerDecoder is used by one thread at a time (the queue's); the free functions keep
// no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/frame_formats.h"
#include "image/rgb_texture.h"

namespace orvista {

// The colours of the top-left 2 x 2 block, row by row.
enum class TBayerLayout : uint8_t { RGGB, BGGR, GRBG, GBRG };

struct TBayerFormat {
  TBayerLayout Layout = TBayerLayout::RGGB;
  bool Sixteen = false;  // little-endian 16-bit words instead of bytes
};

// The bytes a frame of the texture's size needs (0 for an empty texture).
size_t BayerFrameBytes(const TRGBTexture& Texture, bool Sixteen);

// The references, whole frames: a buffer shorter than BayerFrameBytes (or null) leaves the
// texture unchanged.
void DebayerBilinear_C(TBayerFormat Format, const uint8_t* Data, uint32_t Size, uint32_t Shift16,
                       TRGBTexture& Texture);
void DebayerEdgeAware_C(TBayerFormat Format, const uint8_t* Data, uint32_t Size, uint32_t Shift16,
                        TRGBTexture& Texture);

// 16-bit little-endian words to bytes, min(word >> shift, 255): the reference and the vector
// routine (any count, src needs 2 * count bytes and no alignment).
void ScaleSamples16_C(const uint8_t* src, size_t count, uint32_t shift, uint8_t* dst);
void ScaleSamples16(const uint8_t* src, size_t count, uint32_t shift, uint8_t* dst);

// The fast bilinear routine (vector rows, converted 16-bit rows in a ring of 3 * width bytes),
// the same bytes as DebayerBilinear_C for a buffer that holds the frame.
void DebayerBilinear(TBayerFormat Format, const uint8_t* Data, uint32_t Shift16, uint8_t* Ring,
                     TRGBTexture& Texture);

// The fast edge-aware routine over a byte mosaic (a 16-bit frame converted first; its layout from
// Format), the greens in a ring of 3 * width bytes: the same bytes as DebayerEdgeAware_C.
void DebayerEdgeAware(TBayerFormat Format, const uint8_t* Bytes, uint8_t* GreenRing,
                      TRGBTexture& Texture);

// The fast decoder: the vector bilinear or edge-aware routine, with the scratch rows it needs
// made on the first frame of a size and kept.
class TBayerDecoder {
 public:
  // Decodes a whole frame into Texture (already sized). A short buffer is skipped (true, texture
  // unchanged); false with Error only when the scratch memory cannot be had.
  bool Decode(TBayerFormat Format, const uint8_t* Data, uint32_t Size,
              const TRawDecodeOptions& Options, TRGBTexture& Texture, std::string& Error);

 private:
  std::vector<uint8_t> Rows;   // bilinear: three converted rows of a 16-bit frame, a ring
  std::vector<uint8_t> Plane;  // edge-aware: the converted 16-bit frame
  std::vector<uint8_t> Green;  // edge-aware: three rows of greens, a ring
};

}  // namespace orvista
