/*
 * Keeps one optional message per kind and shows the one with the highest rank. Raising or clearing
 * changes a slot, then a common update step derives the label's text, colour and tool tip from the
 * slots, and its width too once a neighbour shares the bar. The label holds the full text and
 * shortens it only while painting.
 */
#include "app/status_line.h"

#include <QLabel>
#include <QPainter>
#include <QStyle>

#include "theme/placement.h"
#include "theme/theme.h"

namespace orvista {

namespace {

// Keeps its whole text (text(), and the tool tip the line sets) and draws as much of it as its
// width holds, cut with an ellipsis.
class TElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override {
    // Calls the frame's painting, not QLabel's, which would draw the uncut text beneath the elided
    // one.
    QFrame::paintEvent(event);
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), TStatusLine::ShownText(*this), foregroundRole());
  }
};

}  // namespace

TStatusLine::TStatusLine(QWidget* bottomBar)
    : lbl_Status(Place(new TElidedLabel(bottomBar), "lbl_Status", 8, 3, kWideWidth, 14)) {}

QString TStatusLine::ShownText(const QLabel& label) {
  return label.fontMetrics().elidedText(label.text(), Qt::ElideRight, label.contentsRect().width());
}

void TStatusLine::Raise(TStatusKind kind, const std::string& text) {
  if (text.empty()) return Clear(kind);
  const QString shown = QString::fromStdString(text);
  // Raising the same text again ends here, without touching the label.
  if (Raised[Slot(kind)] == shown) return;
  Raised[Slot(kind)] = shown;
  Update();
}

void TStatusLine::Clear(TStatusKind kind) {
  if (!Raised[Slot(kind)]) return;
  Raised[Slot(kind)].reset();
  Update();
}

std::optional<TStatusKind> TStatusLine::ShownKind() const {
  // Testing before the decrement lets the unsigned index reach 0 without wrapping.
  for (size_t i = Raised.size(); i-- > 0;)
    if (Raised[i]) return static_cast<TStatusKind>(i);
  return std::nullopt;
}

void TStatusLine::ShareBarWith(QWidget* readout) {
  Neighbour = readout;
  Update();
}

void TStatusLine::Update() {
  const std::optional<TStatusKind> kind = ShownKind();
  if (Neighbour) {
    const bool failure = kind && IsFailure(*kind);
    lbl_Status->resize(failure ? kWideWidth : kSharedWidth, lbl_Status->height());
    Neighbour->setVisible(!failure);
  }
  const QString text = kind ? *Raised[Slot(*kind)] : QString();
  TzelTheme::SetErrorLabel(lbl_Status, kind && IsFailure(*kind));
  // Clearing a message hidden under a higher-ranked one leaves the shown text as it is, so the
  // label isn't set again.
  if (lbl_Status->text() != text) {
    lbl_Status->setText(text);
    lbl_Status->setToolTip(text);
  }
}

}  // namespace orvista
