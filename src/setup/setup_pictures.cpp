#include "setup/setup_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "theme/theme_palette.h"

namespace orvista {

namespace {

// The outline of a shield inside box: a flat top, straight sides down to the middle, then curves
// meeting in a point at the bottom.
QPainterPath ShieldOutline(const QRectF& box) {
  const qreal l = box.left(), r = box.right(), t = box.top(), b = box.bottom();
  const qreal cx = box.center().x(), mid = t + box.height() * 0.45;
  QPainterPath path;
  path.moveTo(l, t + box.height() * 0.12);
  path.quadTo(cx, t - box.height() * 0.04, r, t + box.height() * 0.12);
  path.lineTo(r, mid);
  path.quadTo(r, b - box.height() * 0.12, cx, b);
  path.quadTo(l, b - box.height() * 0.12, l, mid);
  path.closeSubpath();
  return path;
}

QPixmap NewPixmap(int size) {
  QPixmap pix(size, size);
  pix.fill(Qt::transparent);
  return pix;
}

}  // namespace

QPixmap DrawShield(int size) {
  QPixmap pix = NewPixmap(size);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box(size * 0.12, size * 0.06, size * 0.76, size * 0.88);
  const QPainterPath outline = ShieldOutline(box);
  const QPointF c = box.center();
  // Four quarters: blue top left and bottom right, gold top right and bottom left.
  const QColor& blue = theme::kShieldBlue;
  const QColor& gold = theme::kShieldGold;
  p.setPen(Qt::NoPen);
  p.setClipPath(outline);
  p.fillRect(QRectF(box.topLeft(), c), blue);
  p.fillRect(QRectF(QPointF(c.x(), box.top()), QPointF(box.right(), c.y())), gold);
  p.fillRect(QRectF(QPointF(box.left(), c.y()), QPointF(c.x(), box.bottom())), gold);
  p.fillRect(QRectF(c, box.bottomRight()), blue);
  p.setClipping(false);
  p.setPen(QPen(theme::kShieldOutline, std::max(1.0, size / 16.0)));
  p.setBrush(Qt::NoBrush);
  p.drawPath(outline);
  return pix;
}

QIcon SetupStepIcon(int index) {
  constexpr int kSize = 16;
  QPixmap pix = NewPixmap(kSize);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF disc(1.5, 1.5, kSize - 3, kSize - 3);
  switch (index) {
    case kStepInProgress: {
      // An amber disc with clock hands.
      p.setPen(QPen(theme::kStepBusyRim, 1.0));
      p.setBrush(theme::kStepBusyDisc);
      p.drawEllipse(disc);
      p.setPen(QPen(theme::kStepBusyHands, 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(8, 8), QPointF(8, 4));
      p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
      break;
    }
    case kStepCompleted: {
      // A green disc with a tick.
      p.setPen(QPen(theme::kStepDoneRim, 1.0));
      p.setBrush(theme::kStepDoneDisc);
      p.drawEllipse(disc);
      p.setPen(QPen(theme::kStepMark, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const QPointF tick[] = {{4.5, 8.5}, {7, 11}, {11.5, 5}};
      p.drawPolyline(tick, 3);
      break;
    }
    case kStepError: {
      // A red disc with a cross.
      p.setPen(QPen(theme::kStepFailedRim, 1.0));
      p.setBrush(theme::kStepFailedDisc);
      p.drawEllipse(disc);
      p.setPen(QPen(theme::kStepMark, 2.0, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(5, 5), QPointF(11, 11));
      p.drawLine(QPointF(11, 5), QPointF(5, 11));
      break;
    }
    default:
      return {};
  }
  p.end();
  return QIcon(pix);
}

}  // namespace orvista
