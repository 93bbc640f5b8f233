// An option button: an 80 x 14 toggle that stays down when pressed and comes up when pressed
// again, each in a group of its own. Its picture is a copy of the normal or the pressed face with
// the caption written on it in white, centred, at least kCaptionMargin pixels from either side
// (a caption too long for that is written smaller). While disabled the picture is dimmed.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace orvista {

class TzelOptionButton : public QAbstractButton {
 public:
  static constexpr int kCaptionMargin = 2;
  static constexpr int kSmallestCaptionPixels = 8;

  // width: the face's width (80 for the main window's four option buttons).
  explicit TzelOptionButton(const QString& caption, QWidget* parent = nullptr, int width = 80);

  // The picture shown for the current state: the pressed face while the button is down (checked
  // or held by the mouse), the normal face otherwise, with the caption centred on it.
  QPixmap Glyph() const;

  QSize sizeHint() const override;

  // The button's font, or a smaller size of it in which the caption keeps its margins.
  QFont CaptionFont() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int FaceWidth;
};

}  // namespace orvista
