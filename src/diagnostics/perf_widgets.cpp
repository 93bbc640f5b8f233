/*
 * Paints a bar from the widget's current size on each paint event, and a bullet into a new pixmap
 * per call.
 */
#include "diagnostics/perf_widgets.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

#include "theme/theme_palette.h"

namespace orvista {

TPerfBar::TPerfBar(const char* name, QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromLatin1(name));
}

void TPerfBar::paintEvent(QPaintEvent*) {
  if (width() < 2) return;  // nothing to round
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(kOutline, 1.0));
  p.setBrush(kFill);
  // The 1-pixel pen is centred on the path, so the half-pixel inset keeps the outline inside the
  // widget: 20 x 16 becomes 19 x 15.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = std::min<qreal>(4.0, r.width() / 2);
  p.drawRoundedRect(r, radius, radius);
}

QPixmap SmallBulletPicture() {
  QPixmap picture(16, 16);
  // A new pixmap's contents are undefined, so the ground must be cleared before painting.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing, true);
  QRadialGradient glow(QPointF(7.0, 7.0), 5.0);
  glow.setColorAt(0.0, theme::kBulletCentre);
  glow.setColorAt(0.45, theme::kAccent);
  glow.setColorAt(1.0, theme::kAccent.darker(180));
  p.setPen(QPen(theme::kEdgeDark, 1.0));
  p.setBrush(glow);
  p.drawEllipse(QRectF(3.5, 3.5, 9.0, 9.0));
  return picture;
}

}  // namespace orvista
