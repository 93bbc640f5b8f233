/*
 * Paints three small pixmaps with QPainter and returns them by value; the functions share no
 * state. The logo and the reference icon start transparent, so whatever lies behind shows around
 * their shapes, while the guides picture is opaque black. Later strokes cover earlier ones, so the
 * drawing order matters.
 */
#include "app/main_form_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "theme/theme.h"
#include "theme/theme_palette.h"

namespace orvista {

QPixmap DrawLogoPicture(const QSize& size) {
  QPixmap pixmap(size);
  // A new pixmap's content is undefined until filled.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  // A planet with its ring, and the product's name beside it.
  const QPointF centre(28, size.height() / 2.0);
  // The gradient centre sits 5 px up and left of the planet's, so the light seems to come from
  // there.
  QRadialGradient body(centre - QPointF(5, 5), 18);
  body.setColorAt(0, QColor(255, 224, 160));
  body.setColorAt(1, QColor(150, 90, 30));
  p.setPen(Qt::NoPen);
  p.setBrush(body);
  p.drawEllipse(centre, 14, 14);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(theme::kAccent, 2));
  // The ring spans x 5 to 51, which keeps it clear of the name starting at 58.
  p.drawEllipse(centre, 23, 6);
  QFont font = TzelTheme::Font();
  font.setPixelSize(20);
  font.setBold(true);
  font.setItalic(true);
  p.setFont(font);
  p.setPen(theme::kText);
  p.drawText(QRect(58, 0, size.width() - 58, size.height()), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("Orvista"));
  return pixmap;
}

QPixmap DrawGuidesPicture(const QSize& size) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::black);
  QPainter p(&pixmap);
  const int w = size.width();
  const int h = size.height();
  p.setPen(QColor(0, 0, 255));
  // A 1 px outline covers one pixel more than the given size, hence the -1.
  p.drawRect(0, 0, w - 1, h - 1);
  p.drawRect(w / 4, h / 4, w / 2, h / 2);
  // Each tick straddles a side of the inner rectangle: at w = 32 this one runs from 4 to 12 across
  // the side at 8.
  p.drawLine(w / 8, h / 2, 3 * w / 8, h / 2);
  p.drawLine(5 * w / 8, h / 2, 7 * w / 8, h / 2);
  p.drawLine(w / 2, h / 8, w / 2, 3 * h / 8);
  p.drawLine(w / 2, 5 * h / 8, w / 2, 7 * h / 8);
  return pixmap;
}

QPixmap DrawReferencePicture(TReferenceKind kind, bool captured) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  // The frame the reference stands for: black for the darks, grey for the bias, white for the
  // flat; the letter names it.
  QColor face(0, 0, 0);
  QColor letterColour(255, 255, 255);
  QString letter = QStringLiteral("D");
  switch (kind) {
    case TReferenceKind::Dark:
      break;
    case TReferenceKind::Bias:
      face = QColor(112, 112, 112);
      letter = QStringLiteral("B");
      break;
    case TReferenceKind::Flat:
      face = QColor(235, 235, 235);
      letterColour = QColor(0, 0, 0);
      letter = QStringLiteral("F");
      break;
    case TReferenceKind::SecondaryDark:
      letter = QStringLiteral("D2");
      break;
  }
  p.setPen(QColor(160, 168, 184));
  p.setBrush(face);
  // Half-pixel edges keep the 1 px antialiased outline sharp.
  p.drawRoundedRect(QRectF(3.5, 3.5, 22, 22), 3, 3);
  QFont font = TzelTheme::Font();
  font.setBold(true);
  p.setFont(font);
  p.setPen(letterColour);
  p.drawText(QRect(4, 4, 21, 21), Qt::AlignCenter, letter);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(0, 0, 0));
  p.setBrush(QColor::fromRgb(captured ? kReferenceDotCaptured : kReferenceDotPending));
  // Drawn last, the dot overlaps the tile's lower right corner.
  p.drawEllipse(QPoint(kReferenceDotX, kReferenceDotY), 4, 4);
  return pixmap;
}

}  // namespace orvista
