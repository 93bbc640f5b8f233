// Absolute placement of a control: the windows lay out their controls at fixed client positions
// and give each the name tests and the theme find it by.
#pragma once

#include <QString>
#include <QWidget>

namespace orvista {

// Names widget, places it at (x, y) with size w x h in its parent's client coordinates and
// returns it, so creation, naming and placing read as one line.
template <class W>
W* Place(W* widget, const char* name, int x, int y, int w, int h) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

}  // namespace orvista
