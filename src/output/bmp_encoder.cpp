#include <sstream>

#include "image/bmp_writer.h"
#include "output/image_encoders.h"

namespace orvista {

std::string EncodeBmp(const QImage& source) {
  const QImage image =
      source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
  if (image.isNull() && !source.isNull()) throw TEncodeError("cannot convert the image");

  TRGBImage frame;
  frame.Width = image.width();
  frame.Height = image.height();
  frame.Pixels.resize(static_cast<size_t>(frame.Width) * static_cast<size_t>(frame.Height));
  for (int32_t y = 0; y < frame.Height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    uint32_t* out = frame.Pixels.data() + static_cast<size_t>(y) * frame.Width;
    // The screen may carry 0xFF in the fourth byte; a bitmap keeps it 0.
    for (int32_t x = 0; x < frame.Width; ++x) out[x] = row[x] & 0x00FFFFFFu;
  }
  std::stringstream stream;
  WriteBitmap(frame, stream);
  if (!stream) throw TEncodeError("cannot build the bitmap in memory");
  return std::move(stream).str();
}

}  // namespace orvista
