#include "theme/option_button.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include "theme/theme.h"
#include "theme/theme_palette.h"

namespace orvista {

using namespace theme;

TzelOptionButton::TzelOptionButton(const QString& caption, QWidget* parent, int width)
    : QAbstractButton(parent), FaceWidth(width) {
  setText(caption);
  setCheckable(true);
  setAutoExclusive(false);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(FaceWidth, kOptionButtonHeight);
}

QFont TzelOptionButton::CaptionFont() const {
  QFont caption = font();
  int pixels = QFontInfo(caption).pixelSize();
  while (pixels > kSmallestCaptionPixels &&
         QFontMetrics(caption).horizontalAdvance(text()) > FaceWidth - 2 * kCaptionMargin) {
    caption.setPixelSize(--pixels);
  }
  return caption;
}

QPixmap TzelOptionButton::Glyph() const {
  const bool down = isChecked() || isDown();
  return TzelTheme::DrawCaptionCentred(TzelTheme::OptionFace(down, FaceWidth), text(),
                                       CaptionFont(), kText);
}

QSize TzelOptionButton::sizeHint() const { return {FaceWidth, kOptionButtonHeight}; }

void TzelOptionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, Glyph());
  if (!isEnabled()) p.fillRect(rect(), QColor(0, 0, 0, 120));
  if (hasFocus()) TzelTheme::PaintFocusFrame(p, rect());
}

}  // namespace orvista
