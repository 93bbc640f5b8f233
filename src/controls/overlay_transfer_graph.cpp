/*
 * Draws the transfer curves of three channels over a background that shows their combined colour.
 * DrawTransferGraph computes all output levels first, then uses DrawLineTo for both the background
 * rows and the curves.
 */
#include "controls/overlay_transfer_graph.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "image/overlay_canvas.h"

namespace orvista {

void DrawLineTo(QImage& image, QPoint from, QPoint to, QRgb colour) {
  const int dx = to.x() - from.x();
  const int dy = to.y() - from.y();
  const int64_t steps = std::max(std::abs(dx), std::abs(dy));
  if (steps == 0) return;
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const int64_t minor = xMajor ? std::abs(dy) : std::abs(dx);
  const int majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const int minorSign = (xMajor ? dy : dx) < 0 ? -1 : 1;
  for (int64_t i = 0; i < steps; ++i) {
    // i * minor / steps rounded to nearest, an exact half upwards (towards the end point).
    const int along = static_cast<int>(i) * majorSign;
    // The distance is rounded without its sign, so lines in opposite directions mirror each other.
    // From (0, 0) to (4, 2) the steps give y = 0, 1, 1, 2.
    const int across = static_cast<int>((2 * i * minor + steps) / (2 * steps)) * minorSign;
    const int x = from.x() + (xMajor ? along : across);
    const int y = from.y() + (xMajor ? across : along);
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) continue;
    reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour;
  }
}

QImage DrawTransferGraph(const ChannelAdjustment& Red, const ChannelAdjustment& Green,
                         const ChannelAdjustment& Blue) {
  constexpr int n = kTransferGraphSize;
  QImage graph(n, n, QImage::Format_RGB32);
  const ChannelAdjustment* channels[3] = {&Red, &Green, &Blue};
  int outputs[3][n];
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < n; ++r) outputs[c][r] = TRGBOverlayCanvas::OutputLevel(2 * r, *channels[c]);

  for (int r = 0; r < n; ++r) {
    const QRgb colour = qRgb(outputs[0][r], outputs[1][r], outputs[2][r]);
    // The end at x = n is not drawn, so columns 0 to 127 are filled. The rows together cover the
    // whole image, which QImage leaves uninitialised.
    DrawLineTo(graph, QPoint(0, n - 1 - r), QPoint(n, n - 1 - r), colour);
  }
  const QRgb pens[3] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
  for (int c = 0; c < 3; ++c) {
    QPoint at(0, n);
    for (int r = 0; r < n; ++r) {
      // Output 255 lands on row 0 and output 0 on row 127. Where curves coincide, the one drawn
      // last stays visible.
      const QPoint next(r, n - 1 - outputs[c][r] / 2);
      DrawLineTo(graph, at, next, pens[c]);
      at = next;
    }
  }
  return graph;
}

}  // namespace orvista
