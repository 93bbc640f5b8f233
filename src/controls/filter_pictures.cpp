/*
 * Supplies the filter dialog's images from two sources: PNG files in the Qt resources and shapes
 * painted in palette colours. Resource pictures are brought to one size and to RGB32, so a caller
 * can index the array and read pixels as 32-bit words without checking for a failed load. For a
 * button glyph, FilterToolGlyph sets up the pixmap and the drawing rectangle, hands both to the
 * helper of the chosen tool and adds the menu arrow last. Each glyph gets a fresh painter, so the
 * helpers may rely on its default state and need not restore pen or brush.
 */
#include "controls/filter_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "theme/theme_palette.h"

// Registers the dialog's pictures; the library is static, so nothing else would pull them in.
static void InitFilterPictureResources() { Q_INIT_RESOURCE(filter_pictures); }

namespace orvista {

using namespace theme;

TFilterTestPictures LoadFilterTestPictures() {
  // Has to run before the first ":/" path is opened; otherwise the files would not be found and
  // the fallback below would replace them.
  InitFilterPictureResources();
  TFilterTestPictures pictures;
  for (size_t i = 0; i < pictures.size(); ++i) {
    // File names count from 1 and the array from 0: pictures[3] comes from filter_test_4.png.
    QImage image(QStringLiteral(":/orvista/filters/filter_test_%1.png").arg(i + 1));
    // A failed load gives a null image of size 0 x 0, so this one test catches both a missing file
    // and one of the wrong size.
    if (image.size() != QSize(kFilterPictureSize, kFilterPictureSize)) {
      image = QImage(kFilterPictureSize, kFilterPictureSize, QImage::Format_RGB32);
      image.fill(kPictureBackground);
    }
    pictures[i] = image.convertToFormat(QImage::Format_RGB32);
  }
  return pictures;
}

// The hole is centred by integer division: a 160 x 160 frame with a hole of 128 starts it at (160
// - 128) / 2 = 16 on both axes.
QImage FilterPreviewFrame(const QSize& size, int hole) {
  QImage frame(size, QImage::Format_RGB32);
  QPainter p(&frame);
  const QRect r = frame.rect();
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, kBarLight);
  g.setColorAt(1, kBarDark);
  p.fillRect(r, g);
  // Raised outer edge.
  p.setPen(kBarHighlight);
  // QRect's right and bottom are the last pixels inside, 159 for a width of 160, so these lines
  // stay within the image.
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(kEdgeDark);
  // Drawn after the light lines, so the two corners they share, bottom left and top right, end up
  // dark.
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  // Sunken rim around the hole, two pixels wide.
  const QRect inner((size.width() - hole) / 2, (size.height() - hole) / 2, hole, hole);
  for (int i = 1; i <= 2; ++i) {
    const QRect e = inner.adjusted(-i, -i, i - 1, i - 1);
    p.setPen(i == 1 ? kEdgeDark : kBarDark);
    p.drawLine(e.topLeft(), e.topRight());
    p.drawLine(e.topLeft(), e.bottomLeft());
    p.setPen(i == 1 ? kBarHighlight : kButtonBorder);
    p.drawLine(e.bottomLeft(), e.bottomRight());
    p.drawLine(e.topRight(), e.bottomRight());
  }
  p.fillRect(inner, kBackgroundBottom);
  return frame;
}

namespace {

void DrawSharpen(QPainter& p, const QRectF& r) {
  // A crisp bright triangle: an edge as sharp as it gets.
  QPainterPath path;
  path.moveTo(r.center().x(), r.top() + 1);
  path.lineTo(r.right() - 1, r.bottom() - 2);
  path.lineTo(r.left() + 1, r.bottom() - 2);
  path.closeSubpath();
  p.fillPath(path, kText);
  // Only the outline is drawn here: the brush is still the new painter's default, which fills
  // nothing.
  p.setPen(QPen(kAccent, 1.4));
  p.drawPath(path);
}

void DrawBlur(QPainter& p, const QRectF& r) {
  // A soft dot fading into the background.
  QRadialGradient g(r.center(), r.width() / 2);
  // The radius is half the width, so the last stop falls on the rim of a square glyph. With a
  // width of 15 the middle stop lies 0.35 * 7.5, about 2.6 pixels, from the centre.
  g.setColorAt(0, kText);
  g.setColorAt(0.35, kBlurGlow);
  g.setColorAt(1, kBlurFade);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(r);
}

void DrawEdgeEnhance(QPainter& p, const QRectF& r) {
  // Dark and light halves with a lit line where they meet.
  const QRectF box = r.adjusted(2, 2, -2, -2);
  p.fillRect(QRectF(box.left(), box.top(), box.width() / 2, box.height()), kBarDark);
  p.fillRect(QRectF(box.center().x(), box.top(), box.width() / 2, box.height()), kEditBackground);
  p.setPen(QPen(kAccent, 2));
  p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
  p.setPen(QPen(kButtonBorder, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(box);
}

void DrawEdgeDetect(QPainter& p, const QRectF& r) {
  // Nothing but outlines: a square and a circle.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kAccent, 1.6));
  p.drawRect(r.adjusted(2, 2, -7, -7));
  p.setPen(QPen(kText, 1.6));
  p.drawEllipse(r.adjusted(7, 7, -2, -2));
}

void DrawEmboss(QPainter& p, const QRectF& r) {
  // A raised tile lit from the top left.
  const QRectF box = r.adjusted(2, 2, -2, -2);
  p.fillRect(box, kEditBackground);
  p.setPen(QPen(kText, 2));
  p.drawLine(box.topLeft(), box.topRight());
  p.drawLine(box.topLeft(), box.bottomLeft());
  p.setPen(QPen(kEdgeDark, 2));
  p.drawLine(box.bottomLeft(), box.bottomRight());
  p.drawLine(box.topRight(), box.bottomRight());
  // A dark line with a light one just below it reads as a groove in the tile.
  p.setPen(QPen(kBarDark, 1.5));
  p.drawLine(QPointF(box.left() + 4, box.center().y()), QPointF(box.right() - 4, box.center().y()));
  p.setPen(QPen(kText, 1));
  p.drawLine(QPointF(box.left() + 4, box.center().y() + 1.5),
             QPointF(box.right() - 4, box.center().y() + 1.5));
}

}  // namespace

QPixmap FilterToolGlyph(TFilterTool tool, const QSize& size, bool withMenu) {
  QPixmap glyph(size);
  // A new QPixmap has undefined contents, so it must be cleared before anything is drawn with
  // antialiasing.
  glyph.fill(Qt::transparent);
  QPainter p(&glyph);
  p.setRenderHint(QPainter::Antialiasing, true);
  // The larger right and bottom margin makes room for the arrow: at 20 x 20 the drawing ends at 16
  // instead of 19, and the arrow has its corners at (14, 16), (19, 16) and (16.5, 19).
  const QRectF r = QRectF(glyph.rect()).adjusted(1, 1, withMenu ? -4 : -1, withMenu ? -4 : -1);
  // There is no default case: a tool added to TFilterTool needs its own case, or its glyph stays
  // empty apart from the arrow.
  switch (tool) {
    case TFilterTool::Sharpen:
      DrawSharpen(p, r);
      break;
    case TFilterTool::Blur:
      DrawBlur(p, r);
      break;
    case TFilterTool::EdgeEnhance:
      DrawEdgeEnhance(p, r);
      break;
    case TFilterTool::EdgeDetect:
      DrawEdgeDetect(p, r);
      break;
    case TFilterTool::Emboss:
      DrawEmboss(p, r);
      break;
  }
  if (withMenu) {
    QPainterPath arrow;
    const qreal x = size.width() - 1, y = size.height() - 1;
    arrow.moveTo(x - 5, y - 3);
    arrow.lineTo(x, y - 3);
    arrow.lineTo(x - 2.5, y);
    arrow.closeSubpath();
    p.fillPath(arrow, kText);
  }
  return glyph;
}

}  // namespace orvista
