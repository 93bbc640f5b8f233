// How the processed frame lies in img_screen: fitted (the whole frame, aspect kept, centred with
// black bars) or zoomed 1:1, 2x or 4x (the frame's pixels shown that many view pixels wide,
// panned by dragging). The one mapping between view (img_screen) and frame coordinates: the
// picture, the tracking marks, the alignment guides and the magnifier are drawn through it, and
// every click and pointer move on the picture is mapped back through it.
//
// A view point v and a frame point f meet as v = f * Scale() + Offset(), in floating point; a
// frame pixel (x, y) covers the view square from FrameToView(x, y) to FrameToView(x + 1, y + 1).
// The pixel under a view point is the one whose square holds it (ViewToFramePixel).
//
// Plain value type, no widgets; main thread like its owner.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

namespace orvista {

enum class TViewZoom { Fit, OneToOne, Two, Four };

class TViewTransform {
 public:
  // The view is img_screen's size (640 x 480); a frame of 0 x 0 shows nothing.
  TViewTransform(QSize view = {640, 480}, QSize frame = {640, 480});

  // A new frame size keeps the zoom; the pan is kept where it still fits, else centred.
  void SetFrameSize(QSize frame);
  void SetViewSize(QSize view);
  // Fit, or a zoom step with the frame point under anchor (view coordinates) staying under it.
  // Without an anchor the view's centre stays put.
  void SetZoom(TViewZoom zoom);
  void SetZoom(TViewZoom zoom, QPointF anchor);
  // One step in (Fit -> 1:1 -> 2x -> 4x) or out (4x -> 2x -> 1:1 -> Fit), anchored likewise.
  void ZoomIn(QPointF anchor);
  void ZoomOut(QPointF anchor);
  // Moves the picture by delta view pixels (a drag); the frame never leaves a gap on a side it
  // covers. Nothing in fit, or along an axis where the whole frame is shown.
  void PanBy(QPointF delta);
  // Whether dragging pans: zoomed, with some of the frame outside the view.
  bool CanPan() const;

  TViewZoom Zoom() const { return ZoomStep; }
  double Scale() const { return ScaleFactor; }
  QPointF Offset() const { return Translation; }
  QSize ViewSize() const { return View; }
  QSize FrameSize() const { return Frame; }

  QPointF FrameToView(QPointF f) const { return f * ScaleFactor + Translation; }
  QPointF ViewToFrame(QPointF v) const { return (v - Translation) / ScaleFactor; }
  // The frame pixel whose square holds view point v (may lie outside the frame).
  QPoint ViewToFramePixel(QPointF v) const;
  // The view square of a frame rectangle (in whole pixels).
  QRectF FrameToView(const QRect& r) const;
  // Where the whole frame is drawn in the view, and the part of the frame the view shows
  // (clipped to the frame; for drawing only the visible part of a zoomed frame).
  QRectF FrameRectInView() const { return FrameToView(QRect(QPoint(0, 0), Frame)); }
  QRect VisibleFrameRect() const;

  // The zoom as the picture's corner shows it: "Fit 33%", "1:1", "2x", "4x".
  QString Caption() const;
  // The zoom's name in the settings file and back ("Fit", "1:1", "2x", "4x"; anything else Fit).
  static QString ZoomName(TViewZoom zoom);
  static TViewZoom ZoomFromName(const QString& name);

  bool operator==(const TViewTransform&) const = default;

 private:
  static double ZoomFactor(TViewZoom zoom);
  // Fit: scale and centring from the sizes; zoom: keeps the translation within its bounds.
  void Settle();

  QSize View;
  QSize Frame;
  TViewZoom ZoomStep = TViewZoom::Fit;
  double ScaleFactor = 1.0;
  QPointF Translation;
};

}  // namespace orvista
