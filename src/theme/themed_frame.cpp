/*
 * Builds a window's border out of child widgets and keeps them fitted to it. The constructor
 * creates the pieces inside the host and then watches the host through an event filter: a resize
 * leads to Layout(), a title change to the caption label. The top bar holds the stretched caption
 * image, which moves the window from its own mouse events, with the label and the close button
 * stacked above it. The painting itself is left to TzelTheme routines.
 */
#include "theme/themed_frame.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "theme/image_button.h"
#include "theme/theme.h"
#include "theme/theme_palette.h"

namespace orvista {

using namespace theme;

// One of the frame's pictures, painted by a theme routine over the whole widget.
class TzelFramePicture : public QWidget {
 public:
  using Painter = void (*)(QPainter&, const QRect&);
  TzelFramePicture(Painter paint, const char* name, QWidget* parent)
      : QWidget(parent), Paint(paint) {
    setObjectName(QString::fromLatin1(name));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    Paint(p, rect());
  }

 private:
  Painter Paint;
};

// The stretched caption image of the top bar and the window's drag handle.
class TzelCaptionDragArea : public QWidget {
 public:
  explicit TzelCaptionDragArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("img_theme_top_caption"));
  }

  bool Dragging = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    TzelTheme::PaintTopBar(p, rect());
  }

  // Any button starts the drag. The window follows the pointer's movement in screen coordinates
  // from where the drag began, so it does not matter when the window system carries out a move.
  void mousePressEvent(QMouseEvent* event) override {
    Dragging = true;
    GrabGlobal = event->globalPosition().toPoint();
    GrabWindowPos = window()->pos();
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!Dragging) return;
    // Both points are from the press, so rounding or late moves do not add up: grabbed at (500,
    // 300) with the window at (100, 80), a pointer at (520, 290) puts it at (120, 70).
    window()->move(GrabWindowPos + (event->globalPosition().toPoint() - GrabGlobal));
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    Dragging = false;
    event->accept();
  }

 private:
  QPoint GrabGlobal;
  QPoint GrabWindowPos;
};

// The event filter goes in last because Layout() uses every piece and must not run before they all
// exist. The closing Layout() call places them without waiting for a first resize.
TzelThemeFrame::TzelThemeFrame(QWidget* host) : QObject(host), Host(host) {
  Host->setWindowFlag(Qt::FramelessWindowHint, true);
  TzelTheme::Apply(Host);

  // Painted like a side strip, since the caption image covers all but the bar's two ends.
  Top = new TzelFramePicture(&TzelTheme::PaintSide, "pnl_theme_top", Host);
  CaptionArea = new TzelCaptionDragArea(Top);
  CaptionLabel = new QLabel(Host->windowTitle(), Top);
  CaptionLabel->setObjectName(QStringLiteral("lbl_theme_caption"));
  TzelTheme::SetCaptionLabel(CaptionLabel);
  // Without this the label would swallow presses on the title text and the window could not be
  // dragged there.
  CaptionLabel->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  Close = new TzelImageButton(TzelGlyph::Close, Top);
  Close->setObjectName(QStringLiteral("btn_theme_close"));
  Close->setToolTip(QStringLiteral("Close"));
  connect(Close, &QAbstractButton::clicked, Host, &QWidget::close);

  Bottom = new TzelFramePicture(&TzelTheme::PaintBottomBar, "pnl_theme_bottom", Host);
  LeftSide = new TzelFramePicture(&TzelTheme::PaintSide, "pnl_theme_left", Host);
  RightSide = new TzelFramePicture(&TzelTheme::PaintSide, "pnl_theme_right", Host);
  ClientArea = new TzelFramePicture(&TzelTheme::PaintBackground, "pnl_theme_wnd_bkgrnd", Host);

  Host->installEventFilter(this);
  Layout();
}

QWidget* TzelThemeFrame::CaptionImage() const { return CaptionArea; }

void TzelThemeFrame::SetCloseButtonVisible(bool visible) { Close->setVisible(visible); }

// The order matters: setParent() puts the widget at (0, 0) and hides it, so move() and show() must
// follow. As the newest child it would also cover the close button, hence the raise().
void TzelThemeFrame::AddToTopBar(QWidget* widget, const QPoint& pos) {
  widget->setParent(Top);
  widget->move(pos);
  widget->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  widget->show();
  Close->raise();
}

bool TzelThemeFrame::Dragging() const { return CaptionArea->Dragging; }

// An 800 x 600 window gives (3, 20, 794, 560). A window smaller than its frame gives a negative
// width or height, which Layout() clamps to 0.
QRect TzelThemeFrame::ClientRect(const QSize& windowSize) {
  return {kSideWidth, kTopBarHeight, windowSize.width() - 2 * kSideWidth,
          windowSize.height() - kTopBarHeight - kBottomBarHeight};
}

// The inverse of ClientRect(): a client area of 794 x 560 needs a window of 800 x 600.
QSize TzelThemeFrame::WindowSizeForClient(const QSize& clientSize) {
  return {clientSize.width() + 2 * kSideWidth,
          clientSize.height() + kTopBarHeight + kBottomBarHeight};
}

bool TzelThemeFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Host) {
    if (event->type() == QEvent::Resize) {
      Layout();
    } else if (event->type() == QEvent::WindowTitleChange) {
      CaptionLabel->setText(Host->windowTitle());
      CaptionLabel->adjustSize();
    }
  }
  // The base class answers false, so the host still handles the events seen here.
  return QObject::eventFilter(watched, event);
}

void TzelThemeFrame::Layout() {
  const int w = Host->width();
  const int h = Host->height();
  const QRect client = ClientRect(Host->size());
  Top->setGeometry(0, 0, w, kTopBarHeight);
  // The caption image stretches between the bar's end pieces, which match the side strips.
  CaptionArea->setGeometry(kSideWidth, 0, std::max(0, w - 2 * kSideWidth), kTopBarHeight);
  CaptionLabel->move(kCaptionX, kCaptionY);
  CaptionLabel->adjustSize();
  Close->setGeometry(w - kCloseButtonRightGap - kCloseButtonSize, kCloseButtonTop, kCloseButtonSize,
                     kCloseButtonSize);
  // A long caption can reach under the button, which must stay visible and clickable.
  Close->raise();
  Bottom->setGeometry(0, h - kBottomBarHeight, w, kBottomBarHeight);
  LeftSide->setGeometry(0, client.top(), kSideWidth, std::max(0, client.height()));
  RightSide->setGeometry(w - kSideWidth, client.top(), kSideWidth, std::max(0, client.height()));
  ClientArea->setGeometry(client.left(), client.top(), std::max(0, client.width()),
                          std::max(0, client.height()));
}

}  // namespace orvista
