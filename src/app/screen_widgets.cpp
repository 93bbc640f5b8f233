/*
 * Small widgets that paint the main window's live picture, the marks over it, the record light and
 * the target's template. They decide nothing themselves: mouse moves and clicks go out through
 * callbacks that may be left empty, and the form moves the marks in answer. The picture reports
 * positions in its own coordinates, a mark in global ones.
 */
#include "app/screen_widgets.h"

#include <QMouseEvent>
#include <QPainter>

namespace orvista {

// Holds a reference to the image, which must outlive the widget's painting. Mouse tracking
// delivers moves with no button held.
TScreenImage::TScreenImage(const QImage& image, const char* name, QWidget* parent)
    : QWidget(parent), Image(image) {
  setObjectName(QString::fromLatin1(name));
  setMouseTracking(true);
  // The queue's image covers the widget: nothing behind it needs painting first.
  setAttribute(Qt::WA_OpaquePaintEvent, Image.format() == QImage::Format_RGB32);
}

// For a 640 x 480 image and a dirty area of 100 x 100 at (600, 400), only 40 x 80 is drawn. Source
// and target share the same corner, so nothing is scaled.
void TScreenImage::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  if (Image.isNull()) return;
  // Only the part that needs it: the marks moving over the picture repaint small areas.
  const QRect area = event->rect() & Image.rect();
  if (!area.isEmpty()) p.drawImage(area.topLeft(), Image, area);
}

void TScreenImage::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) OnMouseMove(event->position().toPoint());
  QWidget::mouseMoveEvent(event);
}

// The picture is drawn once here; later paints only copy it.
TMarkerPicture::TMarkerPicture(TMarkerKind kind, const char* name, QWidget* parent)
    : QWidget(parent), Picture(Draw(kind)) {
  setObjectName(QString::fromLatin1(name));
  resize(kSize, kSize);
  setMouseTracking(true);
  // Only the selection mark takes the mouse; the other two let it through to the picture.
  setAttribute(Qt::WA_TransparentForMouseEvents, kind != TMarkerKind::Selection);
}

// The shapes are centred on (32, 32) over a transparent ground, so the frame shows through between
// the lines. The tracker's box lies one pixel inside the selection's, and the target's arms stop
// at 24 and 40 to leave room for its circle.
QImage TMarkerPicture::Draw(TMarkerKind kind) {
  QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  switch (kind) {
    case TMarkerKind::Selection:
      p.setPen(QColor(255, 255, 255));
      p.drawRect(0, 0, kSize - 1, kSize - 1);
      p.drawLine(28, 32, 36, 32);
      p.drawLine(32, 28, 32, 36);
      break;
    case TMarkerKind::Target:
      p.setPen(QColor(0, 255, 0));
      p.drawLine(8, 32, 24, 32);
      p.drawLine(40, 32, 56, 32);
      p.drawLine(32, 8, 32, 24);
      p.drawLine(32, 40, 32, 56);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.drawEllipse(QPointF(32, 32), 6, 6);
      break;
    case TMarkerKind::Tracker:
      p.setPen(QColor(255, 0, 0));
      p.drawRect(1, 1, kSize - 3, kSize - 3);
      break;
  }
  return image;
}

void TMarkerPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, Picture);
}

void TMarkerPicture::mouseMoveEvent(QMouseEvent* event) {
  // Global, because the mark itself moves under the pointer and a local position would shift with
  // it.
  if (OnMouseMove) OnMouseMove(event->globalPosition().toPoint());
  QWidget::mouseMoveEvent(event);
}

void TMarkerPicture::mousePressEvent(QMouseEvent* event) {
  // Pressing another button while the left is held clears this, so that left release is no click.
  Pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void TMarkerPicture::mouseReleaseEvent(QMouseEvent* event) {
  // A click: pressed and released with the left button. The mark follows the pointer, so the
  // release always lands on it.
  const bool click = Pressed && event->button() == Qt::LeftButton;
  // Reset before OnClick runs, so the handler finds the press already finished.
  Pressed = false;
  event->accept();
  if (click && OnClick) OnClick();
}

TRecordIndicator::TRecordIndicator(const char* name, QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromLatin1(name));
  resize(32, 32);
}

void TRecordIndicator::SetFill(const QColor& fill) {
  FillColour = fill;
  // Paints at once, even if the caller keeps the event loop waiting.
  repaint();
}

void TRecordIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(192, 192, 192), 1.0));
  p.setBrush(FillColour);
  // Half a pixel in on each side keeps the 1 px outline within the widget.
  p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

TTemplateView::TTemplateView(const char* name, QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromLatin1(name));
}

// A null picture leaves the view blank.
void TTemplateView::SetPicture(const QImage& picture) {
  Image = picture;
  repaint();
}

void TTemplateView::paintEvent(QPaintEvent*) {
  if (Image.isNull()) return;
  QPainter p(this);
  // Stretched to the widget's size, whatever the picture's proportions.
  p.drawImage(rect(), Image);
}

}  // namespace orvista
