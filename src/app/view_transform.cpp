/*
 * Holds the scale and translation between view and frame coordinates. A change of size, zoom or
 * pan first stores its input, with a provisional translation where a point has to stay put, and
 * then runs Settle, which computes the fitted placement or bounds the zoomed one. The const
 * methods rely on that settled state, so a new setter has to end the same way.
 */
#include "app/view_transform.h"

#include <algorithm>
#include <cmath>

namespace orvista {

TViewTransform::TViewTransform(QSize view, QSize frame) : View(view), Frame(frame) { Settle(); }

void TViewTransform::SetFrameSize(QSize frame) {
  if (frame == Frame) return;
  // The view's centre stays on the same share of the frame.
  const QPointF centre = ViewToFrame(QPointF(View.width() / 2.0, View.height() / 2.0));
  // Taken while the mapping still belongs to the old frame; an empty frame counts as seen at its
  // middle.
  const QPointF share(Frame.width() > 0 ? centre.x() / Frame.width() : 0.5,
                      Frame.height() > 0 ? centre.y() / Frame.height() : 0.5);
  Frame = frame;
  // At 1:1 in a 640-wide view, a 1280-wide frame at -320 has share 0.5; a 1920-wide one then
  // starts at 320 - 960 = -640. In Fit, Settle replaces this.
  Translation = QPointF(View.width() / 2.0 - share.x() * Frame.width() * ScaleFactor,
                        View.height() / 2.0 - share.y() * Frame.height() * ScaleFactor);
  Settle();
}

void TViewTransform::SetViewSize(QSize view) {
  View = view;
  Settle();
}

void TViewTransform::SetZoom(TViewZoom zoom) {
  SetZoom(zoom, QPointF(View.width() / 2.0, View.height() / 2.0));
}

void TViewTransform::SetZoom(TViewZoom zoom, QPointF anchor) {
  // Read before the scale changes. From 1:1 with no offset, anchor 100 lies on frame point 100; at
  // 2x the translation becomes 100 - 200 = -100, which Settle may still move to its bounds.
  const QPointF under = ViewToFrame(anchor);
  ZoomStep = zoom;
  if (zoom != TViewZoom::Fit) {
    ScaleFactor = ZoomFactor(zoom);
    Translation = anchor - under * ScaleFactor;
  }
  Settle();
}

void TViewTransform::ZoomIn(QPointF anchor) {
  switch (ZoomStep) {
    case TViewZoom::Fit:
      return SetZoom(TViewZoom::OneToOne, anchor);
    case TViewZoom::OneToOne:
      return SetZoom(TViewZoom::Two, anchor);
    case TViewZoom::Two:
    case TViewZoom::Four:
      return SetZoom(TViewZoom::Four, anchor);
  }
}

void TViewTransform::ZoomOut(QPointF anchor) {
  switch (ZoomStep) {
    case TViewZoom::Four:
      return SetZoom(TViewZoom::Two, anchor);
    case TViewZoom::Two:
      return SetZoom(TViewZoom::OneToOne, anchor);
    case TViewZoom::OneToOne:
    case TViewZoom::Fit:
      return SetZoom(TViewZoom::Fit, anchor);
  }
}

void TViewTransform::PanBy(QPointF delta) {
  if (ZoomStep == TViewZoom::Fit) return;
  Translation += delta;
  Settle();
}

bool TViewTransform::CanPan() const {
  return ZoomStep != TViewZoom::Fit && (Frame.width() * ScaleFactor > View.width() ||
                                        Frame.height() * ScaleFactor > View.height());
}

QPoint TViewTransform::ViewToFramePixel(QPointF v) const {
  const QPointF f = ViewToFrame(v);
  // Floor, since a plain cast would turn -0.5 into pixel 0 although it lies outside the frame.
  return QPoint(static_cast<int>(std::floor(f.x())), static_cast<int>(std::floor(f.y())));
}

QRectF TViewTransform::FrameToView(const QRect& r) const {
  return QRectF(FrameToView(QPointF(r.topLeft())), QSizeF(r.size()) * ScaleFactor);
}

QRect TViewTransform::VisibleFrameRect() const {
  const QPointF a = ViewToFrame(QPointF(0, 0));
  const QPointF b = ViewToFrame(QPointF(View.width(), View.height()));
  // Partly shown pixels count, and QRect's corner is inclusive, hence the - 1: at 4x with offset
  // -2, a 640-wide view ends at 160.5, so the last column is 160.
  const QRect shown(
      QPoint(static_cast<int>(std::floor(a.x())), static_cast<int>(std::floor(a.y()))),
      QPoint(static_cast<int>(std::ceil(b.x())) - 1, static_cast<int>(std::ceil(b.y())) - 1));
  return shown & QRect(QPoint(0, 0), Frame);
}

QString TViewTransform::Caption() const {
  if (ZoomStep != TViewZoom::Fit) return ZoomName(ZoomStep);
  return QStringLiteral("Fit %1%").arg(static_cast<int>(std::lround(ScaleFactor * 100.0)));
}

QString TViewTransform::ZoomName(TViewZoom zoom) {
  switch (zoom) {
    case TViewZoom::OneToOne:
      return QStringLiteral("1:1");
    case TViewZoom::Two:
      return QStringLiteral("2x");
    case TViewZoom::Four:
      return QStringLiteral("4x");
    case TViewZoom::Fit:
      break;
  }
  return QStringLiteral("Fit");
}

TViewZoom TViewTransform::ZoomFromName(const QString& name) {
  for (TViewZoom zoom : {TViewZoom::OneToOne, TViewZoom::Two, TViewZoom::Four})
    if (name.trimmed().compare(ZoomName(zoom), Qt::CaseInsensitive) == 0) return zoom;
  return TViewZoom::Fit;
}

double TViewTransform::ZoomFactor(TViewZoom zoom) {
  switch (zoom) {
    case TViewZoom::Two:
      return 2.0;
    case TViewZoom::Four:
      return 4.0;
    default:
      return 1.0;
  }
}

void TViewTransform::Settle() {
  const double vw = View.width();
  const double vh = View.height();
  const double fw = Frame.width();
  const double fh = Frame.height();
  if (ZoomStep == TViewZoom::Fit) {
    // The tighter axis decides: 1920 x 1080 in 640 x 480 takes 1/3, giving 640 x 360 with 60 above
    // and below. An empty frame gets 1.0, so ViewToFrame doesn't divide by zero.
    ScaleFactor = (fw > 0 && fh > 0) ? std::min(vw / fw, vh / fh) : 1.0;
    Translation = QPointF((vw - fw * ScaleFactor) / 2.0, (vh - fh * ScaleFactor) / 2.0);
    return;
  }
  ScaleFactor = ZoomFactor(ZoomStep);
  // Along each axis: a frame narrower than the view is centred; a wider one covers the view.
  const auto settle = [](double t, double view, double extent) {
    if (extent <= view) return (view - extent) / 2.0;
    // With view 640 and extent 1280, t stays between -640 and 0, so neither edge of the frame
    // comes inside the view.
    return std::clamp(t, view - extent, 0.0);
  };
  // Whole view pixels, so a zoomed frame pixel is always the same number of view pixels.
  Translation = QPointF(std::round(settle(Translation.x(), vw, fw * ScaleFactor)),
                        std::round(settle(Translation.y(), vh, fh * ScaleFactor)));
}

}  // namespace orvista
