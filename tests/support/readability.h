// Is every text of a window readable? For each visible label, button, edit field, combo box,
// number box, list and text view of a shown window: the text colour its palette gives it (the
// style sheet writes its colours into the palette), the background as the window's picture
// actually shows it under the widget (see BackgroundUnder), and the contrast ratio between the
// two (relative luminance, (L1 + 0.05) / (L2 + 0.05)). A widget that shows text must also show
// ink of its text colour in the picture, so a palette that is not what is drawn is caught too.
// A focused edit field is drawn in the style sheet's focus colours, which its palette does not
// carry: check windows with the focus on a button.
//
// The background is the worst case of the colours covering the widget, so a gradient counts by
// its part least like the text.
//
// Thresholds: 4.5 for text on the window and on buttons; 3.9 for text in grey fields (white on
// (128, 128, 128), the look every edit field and list has, is 3.95); 3.0 for disabled controls.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace orvista::test {

inline double RelativeLuminance(const QColor& c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

inline double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline constexpr double kTextContrast = 4.5;
inline constexpr double kFieldContrast = 3.9;
inline constexpr double kDisabledContrast = 3.0;

// The colour most pixels of area of picture have.
inline QColor DominantColour(const QImage& picture, const QRect& area) {
  std::map<QRgb, int> counts;
  const QRect r = area & picture.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++counts[picture.pixel(x, y) | 0xff000000u];
  QRgb best = 0;
  int most = -1;
  for (const auto& [rgb, n] : counts)
    if (n > most) best = rgb, most = n;
  return QColor::fromRgb(best);
}

inline bool Near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 48 && std::abs(a.green() - b.green()) <= 48 &&
         std::abs(a.blue() - b.blue()) <= 48;
}

// The background under text of colour text in area, as the worst case for the text: of the
// colours that cover at least 5% of the area inside its 2-pixel border (a gradient's rows each
// do, ink seldom does) and are not the text's own, the one with the least contrast to text. When
// every such colour is the text's own (white text on white), the dominant colour.
inline QColor BackgroundUnder(const QImage& picture, const QRect& area, const QColor& text) {
  const QRect inner =
      (area.width() > 8 && area.height() > 8 ? area.adjusted(2, 2, -2, -2) : area) & picture.rect();
  std::map<QRgb, int> counts;
  for (int y = inner.top(); y <= inner.bottom(); ++y)
    for (int x = inner.left(); x <= inner.right(); ++x) ++counts[picture.pixel(x, y) | 0xff000000u];
  const int total = std::max(1, inner.width() * inner.height());
  bool found = false;
  QColor worst;
  double worstRatio = 0;
  for (const auto& [rgb, n] : counts) {
    const QColor c = QColor::fromRgb(rgb);
    if (n * 20 < total || Near(c, text)) continue;
    const double r = ContrastRatio(c, text);
    if (!found || r < worstRatio) worst = c, worstRatio = r, found = true;
  }
  return found ? worst : DominantColour(picture, inner);
}

inline bool ShowsColour(const QImage& picture, const QRect& area, const QColor& colour) {
  const QRect r = area & picture.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      if (Near(picture.pixelColor(x, y), colour)) return true;
    }
  return false;
}

struct TTextCheck {
  std::string Widget;  // class and object name
  QColor Text;
  QColor Background;
  double Ratio = 0;
  double Needed = 0;
  bool InkShown = true;
  bool Readable() const { return Ratio >= Needed && InkShown; }
};

inline std::ostream& operator<<(std::ostream& out, const TTextCheck& c) {
  return out << c.Widget << ": text " << c.Text.name().toStdString() << " on "
             << c.Background.name().toStdString() << " = " << c.Ratio << ":1 (needs " << c.Needed
             << ")" << (c.InkShown ? "" : ", its text colour is not drawn");
}

// Checks window and every visible text-bearing widget in it (a shown top-level window).
inline std::vector<TTextCheck> CheckTexts(QWidget* window) {
  const QImage picture = window->grab().toImage();
  std::vector<TTextCheck> checks;
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);  // a tool tip is a label of its own
  for (QWidget* w : widgets) {
    if (w != window && (!w->isVisibleTo(window) || w->window() != window)) continue;
    // A widget its parents clip away (a folded panel's) shows nothing to read.
    if (w != window && w->visibleRegion().isEmpty()) continue;
    if (w->width() <= 2 || w->height() <= 2) continue;
    QString text;
    bool field = false;
    QWidget* area = w;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      text = label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      text = button->text();
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      if (qobject_cast<QComboBox*>(edit->parentWidget()) ||
          qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
        continue;  // checked as the combo or number box it belongs to
      text = edit->text();
      field = true;
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      text = combo->currentText();
      field = true;
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
      text = spin->text();
      field = true;
    } else if (auto* document = qobject_cast<QTextEdit*>(w)) {
      area = document->viewport();
      text = document->toPlainText();
      field = true;
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
      area = plain->viewport();
      text = plain->toPlainText();
      field = true;
    } else if (qobject_cast<QHeaderView*>(w)) {
      continue;  // its sections are drawn from the style sheet's own rule, not its palette
    } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
      if (view->model() == nullptr || view->model()->rowCount(view->rootIndex()) == 0) continue;
      area = view->viewport();
      text = QStringLiteral("items");
      field = true;
    } else {
      continue;
    }
    if (text.trimmed().isEmpty()) continue;
    // What of the widget shows: parents may clip part of it.
    const QRect shown = area == window ? area->rect() : area->visibleRegion().boundingRect();
    if (shown.isEmpty()) continue;
    const QRect rect = shown.translated(area->mapTo(window, QPoint(0, 0)));
    TTextCheck check;
    check.Widget = std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() +
                   " \"" + text.left(30).toStdString() + "\"";
    check.Text = w->palette().color(
        w->isEnabled() ? QPalette::Active : QPalette::Disabled,
        qobject_cast<QAbstractItemView*>(w) ? QPalette::Text : w->foregroundRole());
    check.Background = BackgroundUnder(picture, rect, check.Text);
    check.Ratio = ContrastRatio(check.Text, check.Background);
    check.Needed = !w->isEnabled() ? kDisabledContrast : field ? kFieldContrast : kTextContrast;
    check.InkShown = ShowsColour(picture, rect, check.Text);
    checks.push_back(check);
  }
  return checks;
}

// The checks of window that fail.
inline std::vector<TTextCheck> UnreadableTexts(QWidget* window) {
  std::vector<TTextCheck> bad;
  for (const TTextCheck& c : CheckTexts(window))
    if (!c.Readable()) bad.push_back(c);
  return bad;
}

}  // namespace orvista::test
