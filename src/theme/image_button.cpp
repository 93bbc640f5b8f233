#include "theme/image_button.h"

#include <QPainter>

#include "theme/theme.h"

namespace orvista {

TzelImageButton::TzelImageButton(TzelGlyph glyph, QWidget* parent)
    : QAbstractButton(parent), Glyph(glyph) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover, true);
}

TzelImageButton::TzelImageButton(const QPixmap& picture, QWidget* parent)
    : QAbstractButton(parent), Picture(picture) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover, true);
}

void TzelImageButton::SetGlyph(TzelGlyph glyph) {
  Glyph = glyph;
  Picture = QPixmap();
  update();
}

void TzelImageButton::SetPicture(const QPixmap& picture) {
  Glyph.reset();
  Picture = picture;
  update();
}

QSize TzelImageButton::sizeHint() const {
  if (!Picture.isNull()) return Picture.size() + QSize(4, 4);
  return {32, 32};
}

void TzelImageButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (isEnabled() && (isDown() || isChecked())) {
    TzelTheme::PaintButtonFace(p, rect(), TzelButtonState::Down);
  } else if (isEnabled() && underMouse()) {
    TzelTheme::PaintButtonFace(p, rect(), TzelButtonState::Hover);
  }
  const QPixmap picture = TzelTheme::NightPicture(Glyph ? DrawGlyph(*Glyph, size()) : Picture);
  if (picture.isNull()) {
    if (hasFocus()) TzelTheme::PaintFocusFrame(p, rect());
    return;
  }
  if (!isEnabled()) p.setOpacity(0.35);
  // Pressed buttons show their picture one pixel down and right.
  const int shift = isDown() ? 1 : 0;
  p.drawPixmap((width() - picture.width()) / 2 + shift, (height() - picture.height()) / 2 + shift,
               picture);
  if (hasFocus()) TzelTheme::PaintFocusFrame(p, rect());
}

}  // namespace orvista
