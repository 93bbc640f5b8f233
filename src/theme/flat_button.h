// A flat button: a drawn face the size of the button with its caption written on it in white at
// (8, 5), the way the program's dialogs label their buttons. It takes no keyboard focus.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace orvista {

class TzelFlatButton : public QAbstractButton {
 public:
  explicit TzelFlatButton(const QString& caption, QWidget* parent = nullptr);

  // The picture shown for the current state (normal, hovered, pressed or disabled) with the
  // caption at (8, 5); grey instead of white while disabled.
  QPixmap Glyph() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvista
