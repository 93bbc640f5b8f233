#include "app/screen_widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/alignment_guides.h"
#include "theme/theme.h"
#include "theme/theme_palette.h"

namespace orvista {

TScreenImage::TScreenImage(const QImage& image, const TViewTransform& transform, const char* name,
                           QWidget* parent)
    : QWidget(parent), Image(image), Transform(transform) {
  setObjectName(QString::fromLatin1(name));
  setMouseTracking(true);
  // Every pixel is painted: the picture and black around it.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void TScreenImage::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect area = event->rect();
  const QRect shown = Image.isNull() ? QRect() : Transform.VisibleFrameRect() & Image.rect();
  const QRectF target = Transform.FrameToView(shown);
  // The bars around the picture (and everything, while there is no picture).
  const QRect covered(
      QPoint(static_cast<int>(std::ceil(target.left())), static_cast<int>(std::ceil(target.top()))),
      QPoint(static_cast<int>(std::floor(target.right())) - 1,
             static_cast<int>(std::floor(target.bottom())) - 1));
  const QRegion bars = QRegion(area) - QRegion(covered);
  for (const QRect& r : bars) p.fillRect(r, theme::kPictureBackground);
  if (shown.isEmpty()) return;
  if (Transform.Scale() == 1.0 && target.topLeft() == target.topLeft().toPoint()) {
    // 1:1 (also a fitted frame of the view's size): a plain copy of the part that needs it; the
    // marks moving over the picture repaint small areas.
    const QPoint at = target.topLeft().toPoint();
    const QRect part = area & QRect(at, shown.size());
    if (!part.isEmpty()) p.drawImage(part.topLeft(), Image, part.translated(shown.topLeft() - at));
  } else {
    // Scaled: each view pixel takes the frame pixel under its centre (no smoothing: a zoomed
    // frame shows its pixels as squares, a fitted one costs one read per view pixel).
    p.setClipRect(area);
    p.drawImage(target, Image, QRectF(shown));
  }
  // Night mode: only the red of the picture, so the eyes keep their adaptation.
  if (TzelTheme::NightMode()) {
    p.setClipRect(area);
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.fillRect(target, theme::kTrackerMark);
  }
}

void TScreenImage::mouseMoveEvent(QMouseEvent* event) {
  if (DragFrom) {
    const QPointF now = event->position();
    const QPointF delta = now - *DragFrom;
    DragFrom = now;
    if (OnDrag && !delta.isNull()) OnDrag(delta);
  }
  if (OnMouseMove) OnMouseMove(event->position().toPoint());
  QWidget::mouseMoveEvent(event);
}

void TScreenImage::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) DragFrom = event->position();
  if (event->button() == Qt::RightButton && OnRightClick) OnRightClick(event->position().toPoint());
  event->accept();
}

void TScreenImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) DragFrom.reset();
  event->accept();
}

void TScreenImage::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  if (steps != 0 && OnWheel) OnWheel(steps, event->position());
  event->accept();
}

TGuidesLayer::TGuidesLayer(const TViewTransform& transform, const char* name, QWidget* parent)
    : QWidget(parent), Transform(transform) {
  setObjectName(QString::fromLatin1(name));
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void TGuidesLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawAlignmentGuides(p, Transform);
}

TMarkerPicture::TMarkerPicture(TMarkerKind kind, const char* name, QWidget* parent)
    : QWidget(parent), Kind(kind), Picture(Draw(kind)) {
  setObjectName(QString::fromLatin1(name));
  resize(kSize, kSize);
  setMouseTracking(true);
  // Only the selection mark takes the mouse; the other two let it through to the picture.
  setAttribute(Qt::WA_TransparentForMouseEvents, kind != TMarkerKind::Selection);
}

void TMarkerPicture::SetViewRect(const QRect& r) {
  if (r.size() != size()) Picture = Draw(Kind, std::max(r.width(), 1));
  setGeometry(r);
}

QImage TMarkerPicture::Draw(TMarkerKind kind, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Drawn on the 64 x 64 grid, scaled to the size with lines one pixel wide.
  const double k = static_cast<double>(size) / kSize;
  p.scale(k, k);
  const auto pen = [&p](const QColor& colour) { p.setPen(QPen(colour, 0)); };
  switch (kind) {
    case TMarkerKind::Selection:
      pen(theme::kSelectionMark);
      p.drawRect(QRectF(0, 0, kSize - 1 / k, kSize - 1 / k));
      p.drawLine(28, 32, 36, 32);
      p.drawLine(32, 28, 32, 36);
      break;
    case TMarkerKind::Target:
      pen(theme::kTargetMark);
      p.drawLine(8, 32, 24, 32);
      p.drawLine(40, 32, 56, 32);
      p.drawLine(32, 8, 32, 24);
      p.drawLine(32, 40, 32, 56);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.drawEllipse(QPointF(32, 32), 6, 6);
      break;
    case TMarkerKind::Tracker:
      pen(theme::kTrackerMark);
      p.drawRect(QRectF(1, 1, kSize - 2 - 1 / k, kSize - 2 - 1 / k));
      break;
  }
  return image;
}

void TMarkerPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, Picture);
}

bool TMarkerPicture::event(QEvent* event) {
  // Drawn in the theme's colours: again after a switch of the palette.
  if (event->type() == TzelTheme::PaletteSwitchEvent()) Picture = Draw(Kind, Picture.width());
  return QWidget::event(event);
}

void TMarkerPicture::mouseMoveEvent(QMouseEvent* event) {
  const QPointF global = event->globalPosition();
  if (Pressed) {
    // A press that moves on is a drag, not a click.
    if (!Dragging && (global - PressGlobal).manhattanLength() > 4) Dragging = true;
    if (Dragging && OnDrag) OnDrag(global - LastGlobal);
    LastGlobal = global;
  }
  if (OnMouseMove) OnMouseMove(global.toPoint());
  QWidget::mouseMoveEvent(event);
}

void TMarkerPicture::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && OnRightClick)
    OnRightClick(event->globalPosition().toPoint());
  Pressed = event->button() == Qt::LeftButton;
  Dragging = false;
  PressGlobal = LastGlobal = event->globalPosition();
  event->accept();
}

void TMarkerPicture::mouseReleaseEvent(QMouseEvent* event) {
  // A click: pressed and released with the left button without a drag between. The mark follows
  // the pointer, so the release always lands on it.
  const bool click = Pressed && !Dragging && event->button() == Qt::LeftButton;
  Pressed = false;
  Dragging = false;
  event->accept();
  if (click && OnClick) OnClick();
}

void TMarkerPicture::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  if (steps != 0 && OnWheel) OnWheel(steps, event->globalPosition());
  event->accept();
}

TRecordIndicator::TRecordIndicator(const char* name, QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromLatin1(name));
  resize(32, 32);
}

void TRecordIndicator::SetRecording(bool recording) {
  Recording = recording;
  repaint();
}

void TRecordIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(theme::kRecordOutline, 1.0));
  p.setBrush(Fill());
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
  p.drawImage(rect(), TzelTheme::NightPicture(Image));
}

}  // namespace orvista
