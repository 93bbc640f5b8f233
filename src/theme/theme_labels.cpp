/*
 * Turns a left press and release on a label into a click, as a button would. The press handler
 * notes the button in Pressed; the release handler reads and clears it before acting. Both accept
 * the event, so it does not travel on to the parent widget.
 */
#include "theme/theme_labels.h"

#include <QAbstractButton>
#include <QMouseEvent>

#include "theme/theme.h"

namespace orvista {

namespace {

bool ReleasedInside(const QWidget* w, const QMouseEvent* e) {
  // Qt sends the release to the pressed widget even when the pointer has left it, so dragging off
  // cancels.
  return e->button() == Qt::LeftButton && w->rect().contains(e->position().toPoint());
}

}  // namespace

TzelFieldLabel::TzelFieldLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  TzelTheme::SetFieldLabel(this);
}

TzelCaptionLabel::TzelCaptionLabel(const QString& text, QAbstractButton* box, QWidget* parent,
                                   Mode mode)
    : QLabel(text, parent), Target(box), ClickMode(mode) {}

void TzelCaptionLabel::mousePressEvent(QMouseEvent* event) {
  Pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void TzelCaptionLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = Pressed && ReleasedInside(this, event);
  Pressed = false;
  event->accept();
  // Target turns null when the box is deleted.
  if (!click || !Target || !Target->isEnabled()) return;
  // Clicking a checked check box would clear it.
  if (ClickMode == Mode::CheckOnly && Target->isChecked()) return;
  Target->click();
}

TzelLinkLabel::TzelLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  TzelTheme::SetLinkLabel(this);
  setCursor(Qt::PointingHandCursor);
}

void TzelLinkLabel::mousePressEvent(QMouseEvent* event) {
  Pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void TzelLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = Pressed && ReleasedInside(this, event);
  Pressed = false;
  event->accept();
  if (click && isEnabled() && OnClick) OnClick();
}

}  // namespace orvista
