/*
 * Converts a widget point to global coordinates and clamps each axis to one screen's usable area.
 */
#include "controls/dialog_placement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace orvista {

QPoint PlaceOnScreen(const QWidget& anchor, QPoint at, QSize size) {
  const QPoint global = anchor.mapToGlobal(at);
  QScreen* screen = QGuiApplication::screenAt(global);
  if (screen == nullptr) screen = anchor.screen();
  if (screen == nullptr) return global;
  const QRect area = screen->availableGeometry();
  // With an area from 0 to 1920, width 400 at 1700 gives 1520; max comes last so the left edge
  // wins.
  const int x =
      std::max(area.left(), std::min(global.x(), area.left() + area.width() - size.width()));
  const int y =
      std::max(area.top(), std::min(global.y(), area.top() + area.height() - size.height()));
  return {x, y};
}

}  // namespace orvista
