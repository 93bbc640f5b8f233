// The frame every window of the program draws around itself instead of a system border:
//
//   +-------------------------------------------------------------+
//   | pnl_theme_top, 20 high: caption in bold white at (16, 5),    |
//   |   btn_theme_close 16 x 16 at (width - 23, 3)                 |
//   +--+-------------------------------------------------------+--+
//   |3 | pnl_theme_wnd_bkgrnd: the client area                 | 3|
//   +--+-------------------------------------------------------+--+
//   | pnl_theme_bottom, 20 high                                    |
//   +-------------------------------------------------------------+
//
// Coordinates: a window's size (resize(), geometry()) is its outer size, frame included. Controls
// are children of Client() and their positions are client coordinates, with (0, 0) at the window
// point (3, 20). Labels added to the top bar use top-bar coordinates, which are window
// coordinates.
//
// Pressing any mouse button on the caption image (img_theme_top_caption, the whole top bar
// between its 3-pixel ends) and moving the pointer drags the window by the pointer's movement;
// releasing the button ends the drag. The close button calls close() on the window (a dialog
// thereby ends with Rejected).
//
// Threads: main (GUI) thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

class QLabel;
class QWidget;

namespace orvista {

class TzelImageButton;
class TzelCaptionDragArea;

class TzelThemeFrame : public QObject {
 public:
  // Makes host borderless, gives it the theme (TzelTheme::Apply) and builds the frame's widgets
  // into it. The frame is a child of host and lives as long as host does. The caption shows
  // host's window title and follows its changes.
  explicit TzelThemeFrame(QWidget* host);

  // The client area, pnl_theme_wnd_bkgrnd: the parent of every control of the window.
  QWidget* Client() const { return ClientArea; }
  QWidget* TopBar() const { return Top; }
  QWidget* BottomBar() const { return Bottom; }
  QWidget* CaptionImage() const;
  QLabel* Caption() const { return CaptionLabel; }
  TzelImageButton* CloseButton() const { return Close; }

  // Some windows have no close button in their frame.
  void SetCloseButtonVisible(bool visible);
  // Places widget on the top bar at pos (window coordinates) below the close button. It lets the
  // mouse through, so the bar under it still drags the window.
  void AddToTopBar(QWidget* widget, const QPoint& pos);
  // True while the caption image is being dragged.
  bool Dragging() const;

  // The client area's rectangle in window coordinates for a window of this size, and the outer
  // size of a window whose client area has the given size.
  static QRect ClientRect(const QSize& windowSize);
  static QSize WindowSizeForClient(const QSize& clientSize);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Layout();

  QWidget* Host;
  QWidget* Top;
  TzelCaptionDragArea* CaptionArea;
  QLabel* CaptionLabel;
  TzelImageButton* Close;
  QWidget* Bottom;
  QWidget* LeftSide;
  QWidget* RightSide;
  QWidget* ClientArea;
};

}  // namespace orvista
