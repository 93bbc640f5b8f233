#include "image/rgb_texture.h"

#include <algorithm>
#include <new>

namespace orvista {

void TRGBTexture::SetSize(int32_t Width, int32_t Height) {
  const int32_t w = std::max<int32_t>(Width, 0);
  const int32_t h = std::max<int32_t>(Height, 0);
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  // A size no allocation can hold is reported like any other allocation failure.
  if (count > Image.Pixels.max_size()) throw std::bad_alloc();
  // The size it has: nothing to allocate (the stages size their result buffers every frame).
  if (w == Image.Width && h == Image.Height && count == Image.Pixels.size() &&
      RowOffsets.size() == static_cast<size_t>(h) &&
      (h < 2 || RowOffsets[1] == static_cast<uint32_t>(w)))
    return;

  // Build everything that needs memory first; only then commit, with operations that cannot
  // fail, so a failed allocation leaves the size, the pixels and the row offsets as they were.
  std::vector<uint32_t> rows(static_cast<size_t>(h));
  for (size_t y = 0; y < rows.size(); ++y)
    rows[y] = static_cast<uint32_t>(y * static_cast<size_t>(w));
  TPixelData pixels;
  const bool resize = count != Image.Pixels.size();
  if (resize) {
    pixels.assign(count, 0u);
    std::copy_n(Image.Pixels.begin(), std::min(count, Image.Pixels.size()), pixels.begin());
  }

  if (resize) Image.Pixels.swap(pixels);
  RowOffsets.swap(rows);
  Image.Width = w;
  Image.Height = h;
}

void TRGBTexture::Depalettize() {
  if (!Image.Indexed) return;
  const int32_t w = Image.Width;
  const int32_t h = Image.Height;
  // Only the pixels the size covers are translated; the array always has w * h of them.
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      Image.Pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          GetPixel(x, y);
    }
  }
  Image.Palette.clear();
  Image.Indexed = false;
}

void TRGBTexture::Fill(uint32_t Value) {
  std::fill(Image.Pixels.begin(), Image.Pixels.end(), Value);
}

uint32_t TRGBTexture::GetPixel(int32_t X, int32_t Y) const {
  const uint32_t v = Image.Pixels[static_cast<size_t>(Y) * static_cast<size_t>(Image.Width) +
                                  static_cast<size_t>(X)];
  if (!Image.Indexed) return v;
  if (v >= Image.Palette.size()) return 0;
  const TRGBA& c = Image.Palette[v];
  return static_cast<uint32_t>(c.B) | (static_cast<uint32_t>(c.G) << 8) |
         (static_cast<uint32_t>(c.R) << 16) | (static_cast<uint32_t>(c.A) << 24);
}

}  // namespace orvista
