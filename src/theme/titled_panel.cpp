/*
 * Paints a panel and its title strip, and repaints when the title changes.
 */
#include "theme/titled_panel.h"

#include <QFontMetrics>
#include <QPainter>

#include "theme/theme.h"
#include "theme/theme_palette.h"

namespace orvista {

using namespace theme;

TzelTitledPanel::TzelTitledPanel(const QString& title, QWidget* parent)
    : QWidget(parent), TitleText(title) {}

void TzelTitledPanel::SetTitle(const QString& title) {
  TitleText = title;
  // The title is drawn nowhere else, so the body need not be repainted.
  update(TitleStrip());
}

QRect TzelTitledPanel::TitleStrip() const { return {0, 0, width(), kTitleStripHeight}; }

void TzelTitledPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  TzelTheme::PaintPanel(p, rect());
  const QRect strip = TitleStrip();
  // Must follow PaintPanel(), which is given the whole panel, strip included.
  TzelTheme::PaintTitleStrip(p, strip);
  QFont bold = font();
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(kText);
  // The text keeps 4 pixels clear of either end of the strip.
  p.drawText(strip.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             TitleText);
}

}  // namespace orvista
