// Where a dialog that opens at a point of another window goes on the screen.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

namespace orvista {

// The global top left corner for a window of outer size size that should open at at in anchor's
// coordinates: that point when the whole window fits on the available geometry (without panels)
// of the screen the point is on, else the nearest point that keeps it inside, its top left
// corner first when the window is larger than the screen.
QPoint PlaceOnScreen(const QWidget& anchor, QPoint at, QSize size);

}  // namespace orvista
