// The picture widgets of the main window: the screen images that show the queue's pictures, the
// tracking marks over them, the record indicator and the target view.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>

namespace orvista {

// img_screen and img_overlay: paint one of the queue's images unscaled at (0, 0). The image is
// the queue's own (it changes size with the frames); the widget only reads it when it paints.
// Mouse moves over the widget are reported with the widget's coordinates.
class TScreenImage : public QWidget {
 public:
  TScreenImage(const QImage& image, const char* name, QWidget* parent);

  std::function<void(const QPoint&)> OnMouseMove;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  const QImage& Image;
};

// The three 64 x 64 tracking marks, drawn on a transparent background.
enum class TMarkerKind {
  Selection,  // img_marker: a square outline with a small cross in the centre
  Target,     // img_target: a green cross-hair with a small circle
  Tracker,    // img_tracker: a red square outline
};

class TMarkerPicture : public QWidget {
 public:
  static constexpr int kSize = 64;
  TMarkerPicture(TMarkerKind kind, const char* name, QWidget* parent);

  // The picture, for a mark that is drawn elsewhere (tests look at it too).
  static QImage Draw(TMarkerKind kind);

  // The selection mark: moves reported with global coordinates, a left click.
  std::function<void(const QPoint&)> OnMouseMove;
  std::function<void()> OnClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QImage Picture;
  bool Pressed = false;
};

// shp_Record: a 32 x 32 circle with a silver outline, filled grey when idle and red while a still
// capture is pending or a sequence is recording.
class TRecordIndicator : public QWidget {
 public:
  static inline const QColor kIdle{128, 128, 128};
  static inline const QColor kRecording{255, 0, 0};

  TRecordIndicator(const char* name, QWidget* parent);
  void SetFill(const QColor& fill);
  const QColor& Fill() const { return FillColour; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor FillColour = kIdle;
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
