// The picture widgets of the main window: the screen images that show the queue's pictures, the
// tracking marks over them, the record indicator and the target view.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/view_transform.h"
#include "theme/theme_palette.h"

namespace orvista {

// img_screen: paints the queue's screen image through the window's view transform (fitted or
// zoomed, black around it). The image is the queue's own and keeps the frame's full size (it is
// what the capture step writes); only the painting scales, and only the part the view shows is
// drawn. Pointer moves, the wheel and drags on the widget are reported in view (widget)
// coordinates.
class TScreenImage : public QWidget {
 public:
  // image and transform must outlive the widget.
  TScreenImage(const QImage& image, const TViewTransform& transform, const char* name,
               QWidget* parent);

  std::function<void(const QPoint&)> OnMouseMove;
  // The wheel over the picture: steps (positive away from the user) at the pointer.
  std::function<void(int steps, const QPointF& at)> OnWheel;
  // A drag with the left button: how far the pointer moved since the last report.
  std::function<void(const QPointF& delta)> OnDrag;
  // A right click, where it was (the magnifier's chosen point).
  std::function<void(const QPoint& at)> OnRightClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  const QImage& Image;
  const TViewTransform& Transform;
  std::optional<QPointF> DragFrom;
};

// img_overlay: the alignment guides over the frame's place in the view, drawn through the view
// transform with one-pixel lines at any zoom. Lets the mouse through to the picture.
class TGuidesLayer : public QWidget {
 public:
  TGuidesLayer(const TViewTransform& transform, const char* name, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const TViewTransform& Transform;
};

// The three 64 x 64 tracking marks, drawn on a transparent background.
enum class TMarkerKind {
  Selection,  // img_marker: a square outline with a small cross in the centre
  Target,     // img_target: a green cross-hair with a small circle
  Tracker,    // img_tracker: a red square outline
};

// The marks stand for a 64 x 64 window of the frame: the widget is that window's size in the view
// (64 x 64 at 1:1, a third of it on a fitted 1920 x 1080 frame), the picture drawn to fit it.
class TMarkerPicture : public QWidget {
 public:
  static constexpr int kSize = 64;
  TMarkerPicture(TMarkerKind kind, const char* name, QWidget* parent);

  // The picture at size x size (tests look at it too).
  static QImage Draw(TMarkerKind kind, int size = kSize);
  // Places the mark over view rectangle r (of its parent's coordinates).
  void SetViewRect(const QRect& r);

  // The selection mark: moves reported with global coordinates, a left click (pressed and
  // released without moving more than a few pixels), a drag with the left button (global
  // movement since the last report) and the wheel (steps, global position).
  std::function<void(const QPoint&)> OnMouseMove;
  std::function<void()> OnClick;
  std::function<void(const QPointF& delta)> OnDrag;
  std::function<void(int steps, const QPointF& global)> OnWheel;
  // A right click, with global coordinates.
  std::function<void(const QPoint& global)> OnRightClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  TMarkerKind Kind;
  QImage Picture;
  bool Pressed = false;
  bool Dragging = false;
  QPointF PressGlobal;
  QPointF LastGlobal;
};

// shp_Record: a 32 x 32 circle with a silver outline, filled grey when idle and red while a still
// capture is pending or a sequence is recording.
class TRecordIndicator : public QWidget {
 public:
  // The theme's fills (their night reds at night).
  static inline const QColor& kIdle = theme::kRecordIdle;
  static inline const QColor& kRecording = theme::kRecordActive;

  TRecordIndicator(const char* name, QWidget* parent);
  void SetRecording(bool recording);
  const QColor& Fill() const { return Recording ? kRecording : kIdle; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool Recording = false;
};

// img_targetview: shows a picture stretched over the widget; empty until one is set.
class TTemplateView : public QWidget {
 public:
  TTemplateView(const char* name, QWidget* parent);
  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return Image; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage Image;
};

}  // namespace orvista
