#include "image/bmp_writer.h"

#include <array>
#include <iostream>
#include <vector>

namespace orvista {
namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> FileHeader(uint32_t fileSize, uint32_t dataOffset) {
  std::vector<uint8_t> h;
  h.reserve(14);
  Put16(h, 0x4D42);  // "BM"
  Put32(h, fileSize);
  Put16(h, 0);
  Put16(h, 0);
  Put32(h, dataOffset);
  return h;
}

std::vector<uint8_t> InfoHeader(int32_t width, int32_t height, uint16_t bitsPerPixel) {
  std::vector<uint8_t> h;
  h.reserve(40);
  Put32(h, 40);
  Put32(h, static_cast<uint32_t>(width));
  Put32(h, static_cast<uint32_t>(height));
  Put16(h, 1);
  Put16(h, bitsPerPixel);
  for (int i = 0; i < 6; ++i) Put32(h, 0);  // compression, image size, resolutions, colours
  return h;
}

void Write(std::iostream& s, const std::vector<uint8_t>& bytes) {
  s.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Pixel at (x, y) as stored, without palette lookup; 0 past the end of a short pixel array.
uint32_t RawAt(const TRGBImage& img, int32_t x, int32_t y) {
  const size_t i = static_cast<size_t>(y) * static_cast<size_t>(img.Width) + static_cast<size_t>(x);
  return i < img.Pixels.size() ? img.Pixels[i] : 0u;
}

uint32_t PaletteColour(const TRGBImage& img, uint32_t index) {
  if (index >= img.Palette.size()) return 0;
  const TRGBA& c = img.Palette[index];
  return c.B | (c.G << 8) | (c.R << 16) | (static_cast<uint32_t>(c.A) << 24);
}

// Whether any pixel of the w x h image is an index outside a palette of paletteSize colours.
bool HasIndexOutside(const TRGBImage& img, int32_t w, int32_t h, size_t paletteSize) {
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (RawAt(img, x, y) >= paletteSize) return true;
  return false;
}

}  // namespace

void WriteBitmap(const TRGBImage& Image, std::iostream& Stream) {
  const int32_t w = Image.Width > 0 ? Image.Width : 0;
  const int32_t h = Image.Height > 0 ? Image.Height : 0;
  const size_t paletteSize = Image.Palette.size();
  // An index outside the palette reads as black: in index rows it becomes the first zero entry
  // after the palette, which takes one more table entry when the palette fills its table.
  const bool strayIndex = Image.Indexed && HasIndexOutside(Image, w, h, paletteSize);
  const size_t usedEntries = paletteSize + (strayIndex ? 1 : 0);
  const bool packedIndexes = Image.Indexed && paletteSize >= 1 && usedEntries <= 256;
  const uint32_t blackIndex = static_cast<uint32_t>(paletteSize);

  uint16_t bpp = 32;
  size_t tableEntries = 0;
  if (packedIndexes) {
    bpp = usedEntries <= 2 ? 1 : (usedEntries <= 16 ? 4 : 8);
    tableEntries = size_t{1} << bpp;
  }
  const uint32_t dataOffset = static_cast<uint32_t>(54 + 4 * tableEntries);

  Stream.clear();
  Stream.seekp(0);
  Write(Stream, FileHeader(0, dataOffset));
  Write(Stream, InfoHeader(Image.Width, Image.Height, bpp));

  if (packedIndexes) {
    std::vector<uint8_t> table(4 * tableEntries, 0);
    for (size_t i = 0; i < paletteSize; ++i) {
      table[4 * i + 0] = Image.Palette[i].B;
      table[4 * i + 1] = Image.Palette[i].G;
      table[4 * i + 2] = Image.Palette[i].R;
      table[4 * i + 3] = Image.Palette[i].A;
    }
    Write(Stream, table);
  }

  const size_t rowBytes =
      packedIndexes ? ((static_cast<size_t>(w) * bpp + 31) / 32) * 4 : static_cast<size_t>(w) * 4;
  std::vector<uint8_t> row(rowBytes);
  for (int32_t y = h - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), 0);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t raw = RawAt(Image, x, y);
      if (packedIndexes) {
        const uint32_t index = raw < paletteSize ? raw : blackIndex;
        const size_t bit = static_cast<size_t>(x) * bpp;
        // BMP packs the leftmost pixel into the most significant bits of each byte.
        row[bit / 8] |= static_cast<uint8_t>(index << (8 - bpp - bit % 8));
      } else {
        const uint32_t colour = Image.Indexed ? PaletteColour(Image, raw) : raw;
        for (int b = 0; b < 4; ++b)
          row[4 * static_cast<size_t>(x) + b] = static_cast<uint8_t>(colour >> (8 * b));
      }
    }
    Write(Stream, row);
  }

  Stream.seekp(0, std::ios::end);
  const auto size = static_cast<uint32_t>(Stream.tellp());
  Stream.seekp(0);
  Write(Stream, FileHeader(size, dataOffset));
  Stream.seekp(0);
  Stream.seekg(0);
}

}  // namespace orvista
