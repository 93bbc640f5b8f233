#include <bit>
#include <cstring>

#include "output/image_encoders.h"

namespace orvista {
namespace {

void Put16(char* at, uint16_t v) {
  at[0] = static_cast<char>(v);
  at[1] = static_cast<char>(v >> 8);
}

void Put32(char* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(v >> (8 * i));
}

constexpr size_t kHeaderBytes = 54;

// A pixel value copied to memory must give the file's blue, green, red byte order.
static_assert(std::endian::native == std::endian::little);

}  // namespace

// The same file as WriteBitmap (image/bmp_writer.h) writes for a direct-colour frame, built in
// one pass straight from the image rows: a capture must not copy an 8 MB frame three times.
std::string EncodeBmp(const QImage& source) {
  const QImage image = source.format() == QImage::Format_RGB32
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
  if (source.isNull()) throw TEncodeError("the image is empty");
  if (image.isNull()) throw TEncodeError("cannot convert the image");
  const auto w = static_cast<size_t>(image.width());
  const auto h = static_cast<size_t>(image.height());
  const size_t rowBytes = 4 * w;
  const size_t size = kHeaderBytes + rowBytes * h;
  if (size > 0xFFFFFFFFu) throw TEncodeError("the image is too large for a bitmap file");

  std::string file(size, '\0');
  char* p = file.data();
  // File header: "BM", file size, two reserved words, offset of the pixels.
  Put16(p, 0x4D42);
  Put32(p + 2, static_cast<uint32_t>(size));
  Put32(p + 10, kHeaderBytes);
  // Info header: its size, width, height (positive: rows bottom-up), one plane, 32 bits per
  // pixel; compression, image size, resolutions and colour counts stay 0.
  Put32(p + 14, 40);
  Put32(p + 18, static_cast<uint32_t>(w));
  Put32(p + 22, static_cast<uint32_t>(h));
  Put16(p + 26, 1);
  Put16(p + 28, 32);

  char* out = p + kHeaderBytes;
  for (size_t y = h; y-- > 0; out += rowBytes) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(static_cast<int>(y)));
    // The screen may carry 0xFF in the fourth byte; a bitmap keeps it 0.
    for (size_t x = 0; x < w; ++x) {
      const uint32_t pixel = row[x] & 0x00FFFFFFu;
      std::memcpy(out + 4 * x, &pixel, 4);
    }
  }
  return file;
}

}  // namespace orvista
