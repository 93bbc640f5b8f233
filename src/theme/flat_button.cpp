#include "theme/flat_button.h"

#include <QFontMetrics>
#include <QPainter>

#include "theme/theme.h"
#include "theme/theme_palette.h"

namespace orvista {

using namespace theme;

TzelFlatButton::TzelFlatButton(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
  setText(caption);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover, true);
}

QPixmap TzelFlatButton::Glyph() const {
  TzelButtonState state = TzelButtonState::Normal;
  if (!isEnabled()) {
    state = TzelButtonState::Disabled;
  } else if (isDown() || isChecked()) {
    state = TzelButtonState::Down;
  } else if (underMouse()) {
    state = TzelButtonState::Hover;
  }
  return TzelTheme::DrawCaptionAt(TzelTheme::ButtonFace(size(), state), text(), font(),
                                  kFlatCaptionX, kFlatCaptionY,
                                  isEnabled() ? kText : kDisabledText);
}

QSize TzelFlatButton::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(text()) + 2 * kFlatCaptionX, fm.height() + 2 * kFlatCaptionY};
}

void TzelFlatButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, Glyph());
}

}  // namespace orvista
