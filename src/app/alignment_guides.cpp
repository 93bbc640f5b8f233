/*
 * Draws the guide figure from one list of segments, either straight into an image's pixels or
 * through a painter into a scaled view. ForEachGuideSegment works out the end points from the
 * frame size and hands them to a callback, so both DrawAlignmentGuides overloads share the same
 * geometry. Each overload runs the figure twice, shadow before line, so that the line's colour
 * wins where the two overlap.
 */
#include "app/alignment_guides.h"

#include <QPainter>
#include <algorithm>
#include <utility>

#include "app/view_transform.h"
#include "theme/theme_palette.h"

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
    // The clamps accept the ends in either order and cut them to the image; a segment wholly
    // outside leaves nothing to loop over.
    for (int x = std::max(0, std::min(x0, x1)); x <= std::min(w - 1, std::max(x0, x1)); ++x)
      row[x] = colour;
  } else {
    if (x0 < 0 || x0 >= w) return;
    for (int y = std::max(0, std::min(y0, y1)); y <= std::min(h - 1, std::max(y0, y1)); ++y)
      reinterpret_cast<QRgb*>(image.scanLine(y))[x0] = colour;
  }
}

// The figure for a w x h image, moved by (dx, dy).
void Figure(QImage& image, int dx, int dy, QRgb colour) {
  ForEachGuideSegment(image.width(), image.height(), dx, dy, [&](int x0, int y0, int x1, int y1) {
    Segment(image, x0, y0, x1, y1, colour);
  });
}

}  // namespace

void ForEachGuideSegment(int w, int h, int dx, int dy,
                         const std::function<void(int x0, int y0, int x1, int y1)>& segment) {
  const auto rectangle = [&](int left, int top, int right, int bottom) {
    segment(left, top, right, top);
    segment(right, top, right, bottom);
    segment(left, bottom, right, bottom);
    segment(left, top, left, bottom);
  };
  rectangle(dx, dy, w - 1 + dx, h - 1 + dy);
  // Integer division rounds down: 640 x 480 gives the corners (160, 120) and (480, 360). The
  // horizontal ticks below then run from 80 to 240 and from 400 to 560, each centred on a side of
  // this rectangle.
  rectangle(w / 4 + dx, h / 4 + dy, 3 * w / 4 + dx, 3 * h / 4 + dy);
  segment(w / 8 + dx, h / 2 + dy, 3 * w / 8 + dx, h / 2 + dy);
  segment(w / 2 + dx, h / 8 + dy, w / 2 + dx, 3 * h / 8 + dy);
  segment(5 * w / 8 + dx, h / 2 + dy, 7 * w / 8 + dx, h / 2 + dy);
  segment(w / 2 + dx, 5 * h / 8 + dy, w / 2 + dx, 7 * h / 8 + dy);
}

void DrawAlignmentGuides(QPainter& painter, const TViewTransform& transform) {
  const QSize frame = transform.FrameSize();
  if (frame.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const double s = transform.Scale();
  const QPointF shadow(std::max(1.0, s), std::max(1.0, s));
  // Maps the pixel's centre, then takes off half a view pixel: at scale 1 with no offset, pixel 10
  // lands on 10, not 10.5.
  const auto centre = [&](int x, int y) {
    return transform.FrameToView(QPointF(x + 0.5, y + 0.5)) - QPointF(0.5, 0.5);
  };
  // The screen's colours of the theme (the written guides keep kGuideLine and kGuideShadow).
  const QColor line = theme::kGuideLineMark;
  const QColor dark = theme::kGuideShadowMark;
  for (const auto& [offset, colour] : {std::pair{shadow, dark}, std::pair{QPointF(), line}}) {
    painter.setPen(QPen(colour, 0));
    ForEachGuideSegment(frame.width(), frame.height(), 0, 0, [&](int x0, int y0, int x1, int y1) {
      painter.drawLine(centre(x0, y0) + offset, centre(x1, y1) + offset);
    });
  }
  painter.restore();
}

void DrawAlignmentGuides(QImage& image) {
  if (image.isNull()) return;
  // Segment writes whole QRgb words, so the pixels must have 32 bits; both guide colours are
  // opaque and so have the same value premultiplied or not.
  if (image.format() != QImage::Format_ARGB32_Premultiplied &&
      image.format() != QImage::Format_ARGB32)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  image.fill(0u);
  Figure(image, 1, 1, kGuideShadow);
  Figure(image, 0, 0, kGuideLine);
  // Must come last: the border's lower left corner has just been drawn over this pixel.
  reinterpret_cast<QRgb*>(image.scanLine(image.height() - 1))[0] = 0u;
}

}  // namespace orvista
