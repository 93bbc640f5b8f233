#include "app/status_line.h"

#include <QLabel>

#include "theme/placement.h"
#include "theme/theme.h"

namespace orvista {

TStatusLine::TStatusLine(QWidget* bottomBar)
    : lbl_Status(Place(new QLabel(bottomBar), "lbl_Status", 8, 3, kWideWidth, 14)) {
  lbl_Status->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void TStatusLine::Raise(TStatusKind kind, const std::string& text) {
  if (text.empty()) return Clear(kind);
  const QString shown = QString::fromStdString(text);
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
  if (lbl_Status->text() != text) {
    lbl_Status->setText(text);
    lbl_Status->setToolTip(text);
  }
}

}  // namespace orvista
