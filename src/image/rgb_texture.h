// The in-memory frame of the whole program: width x height 32-bit pixels.
//
// Pixel layout, shared by every stage: one uint32_t per pixel; in memory byte 0 is blue, byte 1
// green, byte 2 red, byte 3 is not a colour and is kept at 0 by everything the program creates.
// Read as a little-endian number a pixel is 0x00RRGGBB. Pixel (x, y) is element y * Width + x,
// top row first, no padding between rows. This is exactly the layout of QImage::Format_RGB32, so
// pixels copy to and from the screen image unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvista {

// One colour as stored in memory: blue, green, red, and a fourth byte that is not a colour.
struct TRGBA {
  uint8_t B = 0;
  uint8_t G = 0;
  uint8_t R = 0;
  uint8_t A = 0;
};
static_assert(sizeof(TRGBA) == 4);

using TPixelData = std::vector<uint32_t>;
using TRGBPalette = std::vector<TRGBA>;

// Plain image record. When Indexed is true every pixel value is an index into Palette; the
// program never produces such an image, but every operation defines what it does with one.
struct TRGBImage {
  int32_t Width = 0;
  int32_t Height = 0;
  bool Indexed = false;
  TRGBPalette Palette;
  TPixelData Pixels;
};

// Channel helpers on a pixel value.
constexpr uint32_t BlueOf(uint32_t p) { return p & 0xFFu; }
constexpr uint32_t GreenOf(uint32_t p) { return (p >> 8) & 0xFFu; }
constexpr uint32_t RedOf(uint32_t p) { return (p >> 16) & 0xFFu; }
constexpr uint32_t MakePixel(uint32_t r, uint32_t g, uint32_t b) {
  return (r << 16) | (g << 8) | b;
}

// A frame buffer. Owned by whoever created it, never shared; two textures never share pixels.
// Not thread-safe: used by the thread that runs the processing queue only.
class TRGBTexture {
 public:
  TRGBTexture() = default;
  virtual ~TRGBTexture() = default;
  TRGBTexture(const TRGBTexture&) = delete;
  TRGBTexture& operator=(const TRGBTexture&) = delete;

  TRGBImage Image;
  // Entry y is y * Width; rebuilt by SetSize. Kept for callers that address rows by offset.
  std::vector<uint32_t> RowOffsets;

  // Sets the size. Pixels that existed keep their values (by element index), new ones are 0.
  // A negative width or height is treated as 0: the texture then holds no pixels and reports
  // that dimension as 0, so no later stage can compute a negative pixel count from it.
  // Throws std::bad_alloc when the pixel array or the row offsets cannot be allocated; the
  // texture is then unchanged (size, pixels and row offsets). Needs room for the old and the new
  // pixel array at once while the size changes; allocates nothing when the size stays.
  void SetSize(int32_t Width, int32_t Height);

  // Replaces every palette index by its colour and clears the palette; nothing for a
  // direct-colour texture.
  void Depalettize();

  // Sets every pixel to Value.
  void Fill(uint32_t Value);

  // Colour at (X, Y). For an indexed image the element is looked up in Palette; an index outside
  // the palette yields 0 (black). The caller keeps X and Y inside the image.
  uint32_t GetPixel(int32_t X, int32_t Y) const;

  // Convenience accessors for the per-pixel stages.
  int32_t Width() const { return Image.Width; }
  int32_t Height() const { return Image.Height; }
  size_t PixelCount() const { return Image.Pixels.size(); }
  uint32_t* Data() { return Image.Pixels.data(); }
  const uint32_t* Data() const { return Image.Pixels.data(); }
};

}  // namespace orvista
