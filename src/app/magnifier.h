// The focus magnifier, "Focus Magnifier": a small themed tool window showing the frame's pixels
// around one point at 1:1 or 2x (each frame pixel a 2 x 2 square), with the focus factor beside
// them, for focusing the telescope on a star or a planet's limb while the main picture shows
// the whole frame.
//
// The point is the tracked target's centre while a target is selected, else the frame's centre,
// or the point the user chose with a right click on the picture (the main window decides and
// hands it over). The window copies only the pixels it shows, from the queue's screen image.
//
// Layout (client coordinates): img_Magnifier 192 x 192 at (8, 8); lbl_MagnifierFocus
// ("Focus Factor: 12.35") and lbl_MagnifierWhere ("at 960, 540: target") below it; ckb_Magnify2x
// "2x".
//
// Threads: main (GUI) thread only.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>

#include "theme/themed_window.h"

class QCheckBox;
class QLabel;

namespace orvista {

// The loupe picture: the part of a frame around a point, drawn without smoothing.
class TMagnifierView : public QWidget {
 public:
  static constexpr int kSize = 192;
  explicit TMagnifierView(QWidget* parent);
  // The frame pixels shown: kSize / zoom square around centre, moved inside the frame.
  static QRect SourceRect(QSize frame, QPoint centre, int zoom);
  void Show(const QImage& frame, QPoint centre, int zoom);
  const QImage& Pixels() const { return Part; }
  int Zoom() const { return Factor; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage Part;
  int Factor = 1;
};

class Tfrm_MagnifierDLG : public TzelThemedDialog {
 public:
  explicit Tfrm_MagnifierDLG(QWidget* owner);

  // Shows frame's pixels around centre; focus is the focus factor's text, where says which
  // point it is ("target", "centre", "chosen").
  void ShowAround(const QImage& frame, QPoint centre, const QString& focus, const QString& where);
  int Zoom() const;
  // The zoom changed (the window shows the next frame at it).
  std::function<void()> OnZoomChanged;

  TMagnifierView* img_Magnifier;
  QLabel* lbl_MagnifierFocus;
  QLabel* lbl_MagnifierWhere;
  QCheckBox* ckb_Magnify2x;
};

}  // namespace orvista
