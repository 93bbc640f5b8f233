/*
 * Shows a cut-out of a frame, plain or enlarged, with two lines of text under it. ShowAround hands
 * the frame, the point and the current zoom to the view, which copies the pixels it needs and
 * requests a repaint; paintEvent later draws from that copy alone. Toggling the check box redraws
 * nothing by itself: it calls OnZoomChanged, and the new zoom counts from the next ShowAround.
 */
#include "app/magnifier.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "theme/placement.h"
#include "theme/theme.h"
#include "theme/theme_palette.h"

namespace orvista {

TMagnifierView::TMagnifierView(QWidget* parent) : QWidget(parent) {
  // Qt then skips clearing the widget, so paintEvent has to fill the whole area before it draws.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

QRect TMagnifierView::SourceRect(QSize frame, QPoint centre, int zoom) {
  const int side = kSize / std::max(1, zoom);
  const int w = std::min(side, frame.width());
  const int h = std::min(side, frame.height());
  // Near an edge the square shifts instead of shrinking: in a frame 640 wide at zoom 2, side is
  // 96, so a centre x of 10 gives -38, clamped to 0, and 630 gives 582, clamped to 544.
  const int left = std::clamp(centre.x() - side / 2, 0, std::max(0, frame.width() - w));
  const int top = std::clamp(centre.y() - side / 2, 0, std::max(0, frame.height() - h));
  return QRect(left, top, w, h);
}

void TMagnifierView::Show(const QImage& frame, QPoint centre, int zoom) {
  Factor = std::max(1, zoom);
  Part = frame.isNull() ? QImage() : frame.copy(SourceRect(frame.size(), centre, Factor));
  update();
}

void TMagnifierView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme::kPictureBackground);
  if (Part.isNull()) return;
  const QRect shown(0, 0, Part.width() * Factor, Part.height() * Factor);
  p.drawImage(shown, Part);
  // Night mode: only the red of the pixels, as the picture in the main window shows them.
  if (TzelTheme::NightMode()) {
    // Multiplying scales each colour channel by that of the fill; the normal mode returns
    // afterwards so that the cross is drawn in its own colour.
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.fillRect(shown, theme::kTrackerMark);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  // The middle, marked with a small cross.
  p.setPen(theme::kMagnifierCross);
  // With c at 96 the arms run from 90 to 94 and from 98 to 102, which leaves the middle itself
  // uncovered.
  const int c = kSize / 2;
  p.drawLine(c - 6, c, c - 2, c);
  p.drawLine(c + 2, c, c + 6, c);
  p.drawLine(c, c - 6, c, c - 2);
  p.drawLine(c, c + 2, c, c + 6);
}

Tfrm_MagnifierDLG::Tfrm_MagnifierDLG(QWidget* owner) : TzelThemedDialog(owner) {
  setObjectName(QStringLiteral("frm_MagnifierDLG"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setWindowTitle(QStringLiteral("Focus Magnifier"));
  setFixedSize(TzelThemeFrame::WindowSizeForClient({8 + TMagnifierView::kSize + 8, 250}));
  QWidget* client = Client();
  img_Magnifier = Place(new TMagnifierView(client), "img_Magnifier", 8, 8, TMagnifierView::kSize,
                        TMagnifierView::kSize);
  lbl_MagnifierFocus = Place(new QLabel(client), "lbl_MagnifierFocus", 8, 206, 140, 14);
  TzelTheme::SetCaptionLabel(lbl_MagnifierFocus);
  ckb_Magnify2x =
      Place(new QCheckBox(QStringLiteral("2x"), client), "ckb_Magnify2x", 152, 205, 48, 16);
  ckb_Magnify2x->setToolTip(QStringLiteral("Each frame pixel as a 2 x 2 square"));
  lbl_MagnifierWhere = Place(new QLabel(client), "lbl_MagnifierWhere", 8, 226, 192, 14);
  connect(ckb_Magnify2x, &QCheckBox::toggled, this, [this] {
    if (OnZoomChanged) OnZoomChanged();
  });
}

int Tfrm_MagnifierDLG::Zoom() const { return ckb_Magnify2x->isChecked() ? 2 : 1; }

void Tfrm_MagnifierDLG::ShowAround(const QImage& frame, QPoint centre, const QString& focus,
                                   const QString& where) {
  img_Magnifier->Show(frame, centre, Zoom());
  lbl_MagnifierFocus->setText(QStringLiteral("Focus Factor: ") + focus);
  lbl_MagnifierWhere->setText(
      QStringLiteral("at %1, %2: %3").arg(centre.x()).arg(centre.y()).arg(where));
}

}  // namespace orvista
