/*
 * Draws a line figure in two passes, shadow first, so the line colour wins where they overlap. The
 * corners and ends are fractions of the image size, and one routine clips every segment, so
 * callers may pass coordinates outside the image. Pixels are written straight into the rows as
 * QRgb, which is why other formats are converted to 32 bits first.
 */
#include "app/alignment_guides.h"

#include <algorithm>

namespace orvista {

namespace {

// Sets every pixel of the horizontal or vertical segment (x0, y0) - (x1, y1), both ends included,
// that lies inside the image.
void Segment(QImage& image, int x0, int y0, int x1, int y1, QRgb colour) {
  const int w = image.width();
  const int h = image.height();
  if (y0 == y1) {
    if (y0 < 0 || y0 >= h) return;
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y0));
    // The ends may come in either order. In an image 640 wide the shadow's top line, 1 to 640, is
    // cut to 1 to 639.
    for (int x = std::max(0, std::min(x0, x1)); x <= std::min(w - 1, std::max(x0, x1)); ++x)
      row[x] = colour;
  } else {
    if (x0 < 0 || x0 >= w) return;
    for (int y = std::max(0, std::min(y0, y1)); y <= std::min(h - 1, std::max(y0, y1)); ++y)
      reinterpret_cast<QRgb*>(image.scanLine(y))[x0] = colour;
  }
}

void Rectangle(QImage& image, int left, int top, int right, int bottom, QRgb colour) {
  Segment(image, left, top, right, top, colour);
  Segment(image, right, top, right, bottom, colour);
  Segment(image, left, bottom, right, bottom, colour);
  Segment(image, left, top, left, bottom, colour);
}

// The figure for a w x h image, moved by (dx, dy).
void Figure(QImage& image, int dx, int dy, QRgb colour) {
  const int w = image.width();
  const int h = image.height();
  Rectangle(image, dx, dy, w - 1 + dx, h - 1 + dy, colour);
  // At 640 x 480 this spans (160, 120) to (480, 360); the left tick below runs from x = 80 to 240,
  // centred on its left edge.
  Rectangle(image, w / 4 + dx, h / 4 + dy, 3 * w / 4 + dx, 3 * h / 4 + dy, colour);
  Segment(image, w / 8 + dx, h / 2 + dy, 3 * w / 8 + dx, h / 2 + dy, colour);
  Segment(image, w / 2 + dx, h / 8 + dy, w / 2 + dx, 3 * h / 8 + dy, colour);
  Segment(image, 5 * w / 8 + dx, h / 2 + dy, 7 * w / 8 + dx, h / 2 + dy, colour);
  Segment(image, w / 2 + dx, 5 * h / 8 + dy, w / 2 + dx, 7 * h / 8 + dy, colour);
}

}  // namespace

void DrawAlignmentGuides(QImage& image) {
  if (image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied &&
      image.format() != QImage::Format_ARGB32)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  image.fill(0u);
  Figure(image, 1, 1, kGuideShadow);
  Figure(image, 0, 0, kGuideLine);
  // The left and bottom borders both cover this pixel, so it must be cleared after they are drawn.
  reinterpret_cast<QRgb*>(image.scanLine(image.height() - 1))[0] = 0u;
}

}  // namespace orvista
