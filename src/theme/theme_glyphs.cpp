/*
 * Paints a pictogram onto a fresh transparent pixmap, with shapes placed as fractions of the
 * shorter side so that they scale with the requested size. DrawGlyph sets up a centred square, an
 * inset square and a pen, and the chosen case of its switch draws from these; the four arrow cases
 * go through Arrow. Palette colours are read during the call, so a pixmap kept across a night mode
 * switch still shows the old ones until it is drawn again.
 */
#include "theme/theme_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <algorithm>

#include "theme/theme_palette.h"

namespace orvista {

using namespace theme;

namespace {

// Draws an arrow head pointing in the direction (dx, dy) inside the square box.
void Arrow(QPainter& p, const QRectF& box, int dx, int dy) {
  const QPointF c = box.center();
  // Half the arrow's extent: a 16 pixel box gives h = 5.12, so the tip lies 5.12 from the centre
  // and the base is 10.24 wide.
  const qreal h = box.width() * 0.32;
  QPolygonF tri;
  if (dx != 0) {
    tri << QPointF(c.x() + dx * h, c.y()) << QPointF(c.x() - dx * h, c.y() - h)
        << QPointF(c.x() - dx * h, c.y() + h);
  } else {
    // y grows downwards, so dy = -1 puts the tip above the centre.
    tri << QPointF(c.x(), c.y() + dy * h) << QPointF(c.x() - h, c.y() - dy * h)
        << QPointF(c.x() + h, c.y() - dy * h);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(kText);
  p.drawPolygon(tri);
}

}  // namespace

QPixmap DrawGlyph(TzelGlyph glyph, const QSize& size) {
  QPixmap pix(size);
  // A new pixmap's pixels are undefined until filled, and antialiased edges blend with what is
  // already there.
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing, true);
  const qreal s = std::min(size.width(), size.height());
  // Largest centred square: a 24 x 16 pixmap gives s = 16 and a box starting at (4, 0), so glyphs
  // are not stretched.
  const QRectF box((size.width() - s) / 2.0, (size.height() - s) / 2.0, s, s);
  const QPointF c = box.center();
  const qreal m = s * 0.2;  // margin around the drawing
  const QRectF in = box.adjusted(m, m, -m, -m);
  // The floor of 1.2 takes over below s = 12 and keeps strokes visible on tiny buttons.
  QPen pen(kText, std::max<qreal>(1.2, s / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

  switch (glyph) {
    case TzelGlyph::Close:
      pen.setWidthF(std::max<qreal>(1.6, s / 8.0));
      p.setPen(pen);
      p.drawLine(in.topLeft(), in.bottomRight());
      p.drawLine(in.topRight(), in.bottomLeft());
      break;
    case TzelGlyph::Help: {
      p.setPen(QPen(kAccent, std::max<qreal>(1.2, s / 14.0)));
      p.drawEllipse(box.adjusted(s * 0.12, s * 0.12, -s * 0.12, -s * 0.12));
      QFont f(QStringLiteral("DejaVu Sans"));
      f.setBold(true);
      f.setPixelSize(int(s * 0.55));
      p.setFont(f);
      p.setPen(kText);
      p.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
      break;
    }
    case TzelGlyph::Refresh: {
      p.setPen(pen);
      // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock: the arc
      // runs from 60 to 340 degrees and leaves an 80 degree gap at the right.
      p.drawArc(in, 60 * 16, 280 * 16);
      // Arrow head at the arc's start (60 degrees).
      const qreal r = in.width() / 2;
      // Cosine and sine of 60 degrees, with y subtracted because it grows downwards. At s = 16, r
      // is 4.8 and the point is about (10.4, 3.8) in a square pixmap; the triangle is laid around
      // it.
      const QPointF tip(c.x() + r * 0.5, c.y() - r * 0.866);
      const qreal a = s * 0.16;
      p.setPen(Qt::NoPen);
      p.setBrush(kText);
      p.drawPolygon(QPolygonF() << QPointF(tip.x() + a, tip.y())
                                << QPointF(tip.x() - a, tip.y() - a)
                                << QPointF(tip.x() - a * 0.4, tip.y() + a));
      break;
    }
    case TzelGlyph::Settings: {
      p.setPen(pen);
      const qreal knob = s * 0.09;
      const qreal xs[3] = {0.3, 0.7, 0.45};
      for (int i = 0; i < 3; ++i) {
        // Dividing by 2.0 gives rows at 0, 0.5 and 1; an integer division would put the middle
        // slider on the top one.
        const qreal y = in.top() + in.height() * (i / 2.0);
        // Set again on each pass, because drawing the knob switches the pen off.
        p.setPen(pen);
        p.drawLine(QPointF(in.left(), y), QPointF(in.right(), y));
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QPointF(in.left() + in.width() * xs[i], y), knob * 1.4, knob * 1.4);
      }
      break;
    }
    case TzelGlyph::Format: {
      p.setPen(pen);
      const qreal l = in.width() * 0.3;
      // Each corner is one polyline, so the pen's round join applies at the bend.
      p.drawPolyline(QPolygonF() << QPointF(in.left(), in.top() + l) << in.topLeft()
                                 << QPointF(in.left() + l, in.top()));
      p.drawPolyline(QPolygonF() << QPointF(in.right() - l, in.top()) << in.topRight()
                                 << QPointF(in.right(), in.top() + l));
      p.drawPolyline(QPolygonF() << QPointF(in.right(), in.bottom() - l) << in.bottomRight()
                                 << QPointF(in.right() - l, in.bottom()));
      p.drawPolyline(QPolygonF() << QPointF(in.left() + l, in.bottom()) << in.bottomLeft()
                                 << QPointF(in.left(), in.bottom() - l));
      p.setPen(QPen(kAccent, pen.widthF()));
      p.drawRect(
          in.adjusted(in.width() * 0.3, in.height() * 0.3, -in.width() * 0.3, -in.height() * 0.3));
      break;
    }
    case TzelGlyph::CaptureFrame: {
      p.setPen(pen);
      // The body starts 22% down to leave room for the hump above it, whose open underside is
      // closed by the body's top edge.
      const QRectF body(in.left(), in.top() + in.height() * 0.22, in.width(), in.height() * 0.7);
      p.drawRoundedRect(body, s * 0.06, s * 0.06);
      p.drawLine(QPointF(c.x() - in.width() * 0.15, body.top()),
                 QPointF(c.x() - in.width() * 0.08, in.top() + in.height() * 0.05));
      p.drawLine(QPointF(c.x() - in.width() * 0.08, in.top() + in.height() * 0.05),
                 QPointF(c.x() + in.width() * 0.15, in.top() + in.height() * 0.05));
      p.drawLine(QPointF(c.x() + in.width() * 0.15, in.top() + in.height() * 0.05),
                 QPointF(c.x() + in.width() * 0.22, body.top()));
      p.setPen(QPen(kAccent, pen.widthF()));
      p.drawEllipse(body.center(), body.height() * 0.3, body.height() * 0.3);
      break;
    }
    case TzelGlyph::Record: {
      // The gradient's centre is shifted up and left for a highlight. The disc's far edge lies
      // about 0.41 s from it, past the 0.35 s radius, where the end colour simply continues.
      QRadialGradient g(c - QPointF(s * 0.08, s * 0.08), s * 0.35);
      g.setColorAt(0, QColor(255, 140, 140));
      g.setColorAt(1, QColor(200, 0, 0));
      p.setPen(QPen(QColor(90, 0, 0), 1));
      p.setBrush(g);
      p.drawEllipse(c, s * 0.3, s * 0.3);
      break;
    }
    case TzelGlyph::Stop:
      p.setPen(Qt::NoPen);
      p.setBrush(kText);
      p.drawRoundedRect(QRectF(c.x() - s * 0.25, c.y() - s * 0.25, s * 0.5, s * 0.5), s * 0.05,
                        s * 0.05);
      break;
    case TzelGlyph::Texts: {
      QFont f(QStringLiteral("DejaVu Serif"));
      f.setBold(true);
      f.setPixelSize(int(s * 0.5));
      p.setFont(f);
      p.setPen(kText);
      // The letter keeps to the upper part of the inset square, clear of the lines at 75% and 100%
      // of its height.
      p.drawText(QRectF(in.left(), in.top() - s * 0.05, in.width(), in.height() * 0.6),
                 Qt::AlignCenter, QStringLiteral("T"));
      p.setPen(QPen(kAccent, std::max<qreal>(1.0, s / 16.0)));
      p.drawLine(QPointF(in.left(), in.bottom() - in.height() * 0.25),
                 QPointF(in.right(), in.bottom() - in.height() * 0.25));
      p.drawLine(QPointF(in.left(), in.bottom()),
                 QPointF(in.right() - in.width() * 0.3, in.bottom()));
      break;
    }
    case TzelGlyph::Open:
      p.setPen(pen);
      p.drawPolyline(QPolygonF() << QPointF(in.left(), c.y() - in.height() * 0.2)
                                 << QPointF(c.x(), c.y() + in.height() * 0.25)
                                 << QPointF(in.right(), c.y() - in.height() * 0.2));
      break;
    case TzelGlyph::ArrowUp:
      Arrow(p, box, 0, -1);
      break;
    case TzelGlyph::ArrowDown:
      Arrow(p, box, 0, 1);
      break;
    case TzelGlyph::ArrowLeft:
      Arrow(p, box, -1, 0);
      break;
    case TzelGlyph::ArrowRight:
      Arrow(p, box, 1, 0);
      break;
    case TzelGlyph::Bullet: {
      QRadialGradient g(c - QPointF(s * 0.1, s * 0.1), s * 0.4);
      g.setColorAt(0, QColor(255, 255, 220));
      g.setColorAt(1, kAccent);
      p.setPen(Qt::NoPen);
      p.setBrush(g);
      p.drawEllipse(c, s * 0.28, s * 0.28);
      break;
    }
  }
  // A value without a case above comes back as a fully transparent pixmap.
  return pix;
}

}  // namespace orvista
