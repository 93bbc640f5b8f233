#include "theme/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOption>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "theme/theme_palette.h"

// Registers the theme's resources; the library is static, so nothing else would pull them in.
static void InitThemeResources() { Q_INIT_RESOURCE(theme); }

namespace orvista {

using namespace theme;

namespace {

QString Rgb(const QColor& c) {
  return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

QString LoadStyleSheet() {
  InitThemeResources();
  QFile file(QStringLiteral(":/orvista/theme/theme.qss"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString sheet = QString::fromUtf8(file.readAll());
  const std::pair<const char*, QColor> colours[] = {
      {"@edit_bg@", kEditBackground},
      {"@edit_text@", kEditText},
      {"@edit_focus_bg@", kEditFocusBackground},
      {"@edit_focus_text@", kEditFocusText},
      {"@edit_border@", kEditBorder},
      {"@edit_disabled_bg@", kEditDisabledBackground},
      {"@edit_disabled_text@", kEditDisabledText},
      {"@background_top@", kBackgroundTop},
      {"@selection@", kSelection},
      {"@field_label@", kFieldLabel},
      {"@text@", kText},
      {"@disabled_text@", kDisabledText},
      {"@link@", kLink},
      {"@error_text@", kErrorText},
      {"@capture_error_text@", kCaptureErrorText},
      {"@red_text@", kRedChannelText},
      {"@blue_text@", kBlueChannelText},
      {"@bar_dark@", kBarDark},
      {"@accent@", kAccent},
      {"@accent_dark@", kAccent.darker(160)},
      {"@button_top@", kButtonTop},
      {"@button_bottom@", kButtonBottom},
      {"@button_down_top@", kButtonDownTop},
      {"@button_border@", kButtonBorder},
      {"@button_hover@", kButtonHover},
  };
  for (const auto& [name, colour] : colours) sheet.replace(QLatin1String(name), Rgb(colour));
  // The sheet's pictures (arrows, check mark) have night versions in red.
  if (TzelTheme::NightMode())
    sheet.replace(QLatin1String(":/orvista/theme/"), QLatin1String(":/orvista/theme/night/"));
  return sheet;
}

void SetRole(QWidget* label, const char* role) {
  label->setProperty("zelRole", QString::fromLatin1(role));
  // A property change does not restyle by itself.
  label->setStyleSheet(label->styleSheet());
}

// Marks an item view as focused or not, so that the style sheet gives it the matching text
// colour (see theme.qss), and restyles it. Every window carries the sheet (the application
// does), so every view is followed, Qt's own dialogs' included.
void MarkFocused(QWidget* widget, bool focused) {
  auto* view = qobject_cast<QAbstractItemView*>(widget);
  if (view == nullptr || view->property("zelFocused").toBool() == focused) return;
  // A combo box's open list holds the focus while it is open; it keeps the list's own look.
  if (view->window()->inherits("QComboBoxPrivateContainer")) return;
  view->setProperty("zelFocused", focused);
  view->style()->unpolish(view);
  view->style()->polish(view);
  view->viewport()->update();
}

// Follows the focus through the whole application, connected once per application object.
void TrackItemViewFocus() {
  static QPointer<QApplication> trackedApp;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr || trackedApp == app) return;
  trackedApp = app;
  QObject::connect(app, &QApplication::focusChanged, app, [](QWidget* old, QWidget* now) {
    if (old != nullptr) MarkFocused(old, false);
    if (now != nullptr) MarkFocused(now, true);
  });
}

QPixmap OptionFaceOf(bool down, int width) {
  QPixmap face(width, kOptionButtonHeight);
  QPainter p(&face);
  const QRect r = face.rect();
  QLinearGradient g(0, 0, 0, r.height());
  if (down) {
    g.setColorAt(0, kAccent.darker(260));
    g.setColorAt(1, kAccent.darker(170));
  } else {
    g.setColorAt(0, kButtonTop);
    g.setColorAt(1, kButtonBottom);
  }
  p.fillRect(r, g);
  p.setPen(down ? kAccent.darker(120) : kButtonBorder);
  p.drawRect(r.adjusted(0, 0, -1, -1));
  p.setPen(down ? kEdgeDark : kBarHighlight);
  p.drawLine(1, 1, r.width() - 2, 1);
  return face;
}

}  // namespace

namespace {

bool NightOn = false;

// The style sheet of the current palette, made again after a switch.
QString& CurrentSheet() {
  static QString sheet = LoadStyleSheet();
  return sheet;
}

}  // namespace

const QString& TzelTheme::StyleSheet() { return CurrentSheet(); }

bool TzelTheme::NightMode() { return NightOn; }

QEvent::Type TzelTheme::PaletteSwitchEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

QColor TzelTheme::NightColour(const QColor& colour) {
  // The brightest channel, so an orange label or a blue line stays as bright as white text.
  const double value = std::max({colour.red(), colour.green(), colour.blue()});
  const int red = static_cast<int>(std::lround(255.0 * std::pow(value / 255.0, 1.2)));
  return QColor(std::clamp(red, 0, 255), 0, 0, colour.alpha());
}

QColor TzelTheme::Shown(const QColor& colour) { return NightOn ? NightColour(colour) : colour; }

QImage TzelTheme::NightPicture(const QImage& picture) {
  if (!NightOn || picture.isNull()) return picture;
  QImage out = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QColor night = NightColour(QColor::fromRgba(row[x]));
      row[x] = qRgba(night.red(), 0, 0, qAlpha(row[x]));
    }
  }
  return out;
}

QPixmap TzelTheme::NightPicture(const QPixmap& picture) {
  if (!NightOn || picture.isNull()) return picture;
  QPixmap out = QPixmap::fromImage(NightPicture(picture.toImage()));
  out.setDevicePixelRatio(picture.devicePixelRatio());
  return out;
}

void TzelTheme::SetNightMode(bool on) {
  // The day palette as written, kept before the first switch.
  static std::vector<QColor> day = [] {
    std::vector<QColor> colours;
    for (QColor* c : kAllColours) colours.push_back(*c);
    return colours;
  }();
  if (on == NightOn) return;
  NightOn = on;
  for (size_t i = 0; i < day.size(); ++i) *kAllColours[i] = on ? NightColour(day[i]) : day[i];
  // A night field keeps its text readable: the text is the brightest red, the field darker.
  CurrentSheet() = LoadStyleSheet();
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) return;
  QApplication::setPalette(Palette());
  app->setStyleSheet(StyleSheet());
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // The windows that carry the sheet themselves (Apply) take the new one.
    if (!window->styleSheet().isEmpty()) window->setStyleSheet(StyleSheet());
    QEvent switched(PaletteSwitchEvent());
    for (QWidget* w : window->findChildren<QWidget*>()) {
      QCoreApplication::sendEvent(w, &switched);
      w->update();
    }
    QCoreApplication::sendEvent(window, &switched);
    window->update();
  }
}

QFont TzelTheme::Font() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kFontPixelSize);
  return font;
}

QPalette TzelTheme::Palette() {
  QPalette palette;
  // One colour for the active and inactive window, another for disabled controls.
  const auto set = [&palette](QPalette::ColorRole role, const QColor& normal,
                              const QColor& disabled) {
    palette.setColor(QPalette::Active, role, normal);
    palette.setColor(QPalette::Inactive, role, normal);
    palette.setColor(QPalette::Disabled, role, disabled);
  };
  set(QPalette::Window, kBackgroundTop, kBackgroundTop);
  set(QPalette::WindowText, kText, kDisabledText);
  set(QPalette::Base, kEditBackground, kEditDisabledBackground);
  set(QPalette::AlternateBase, kEditBackground.darker(112), kEditDisabledBackground);
  set(QPalette::Text, kEditText, kEditDisabledText);
  set(QPalette::PlaceholderText, kEditDisabledText, kEditDisabledText);
  set(QPalette::Button, kButtonBottom, kButtonBottom);
  set(QPalette::ButtonText, kText, kDisabledText);
  set(QPalette::BrightText, kAccent, kAccent);
  set(QPalette::Highlight, kSelection, kEditBorder);
  set(QPalette::HighlightedText, kText, kEditDisabledText);
  set(QPalette::ToolTipBase, kBarDark, kBarDark);
  set(QPalette::ToolTipText, kText, kText);
  set(QPalette::Link, kLink, kDisabledText);
  set(QPalette::LinkVisited, kLink, kDisabledText);
  // The shades the style draws bevels, frames and arrows with.
  set(QPalette::Light, kBarHighlight, kBarHighlight);
  set(QPalette::Midlight, kButtonTop, kButtonTop);
  set(QPalette::Mid, kEditBorder, kEditBorder);
  set(QPalette::Dark, kBarDark, kBarDark);
  set(QPalette::Shadow, kEdgeDark, kEdgeDark);
  return palette;
}

namespace {

// The application's style with its standard icons (the message boxes' signs, the file dialog's
// buttons and files) as the palette shows them: at night each icon's pictures in red.
class TzelNightIconStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                     const QWidget* widget) const override {
    const QIcon day = QProxyStyle::standardIcon(icon, option, widget);
    if (!TzelTheme::NightMode() || day.isNull()) return day;
    QIcon night;
    QList<QSize> sizes = day.availableSizes();
    if (sizes.isEmpty()) sizes = {QSize(16, 16), QSize(32, 32), QSize(64, 64)};
    for (const QSize& size : sizes)
      for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
        night.addPixmap(TzelTheme::NightPicture(day.pixmap(size, mode)), mode);
    return night;
  }

  // The size grip's dots are drawn in shades of white and black over the window: at night
  // they are drawn apart and shown in red.
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* day = qstyleoption_cast<const QStyleOptionSizeGrip*>(option);
    if (element != CE_SizeGrip || day == nullptr || !TzelTheme::NightMode() ||
        option->rect.isEmpty()) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    QPixmap grip(option->rect.size());
    grip.fill(Qt::transparent);
    {
      QPainter apart(&grip);
      QStyleOptionSizeGrip moved(*day);
      moved.rect.moveTo(0, 0);
      QProxyStyle::drawControl(element, &moved, &apart, widget);
    }
    painter->drawPixmap(option->rect.topLeft(), TzelTheme::NightPicture(grip));
  }

  QPixmap standardPixmap(StandardPixmap picture, const QStyleOption* option,
                         const QWidget* widget) const override {
    return TzelTheme::NightPicture(QProxyStyle::standardPixmap(picture, option, widget));
  }
};

}  // namespace

void TzelTheme::InstallApplicationTheme() {
  static QPointer<QApplication> themedApp;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr || themedApp == app) return;
  themedApp = app;
  // The style stays the application's own; only its standard icons follow night mode.
  if (dynamic_cast<TzelNightIconStyle*>(QApplication::style()) == nullptr)
    QApplication::setStyle(new TzelNightIconStyle(QApplication::style()->name()));
  QApplication::setPalette(Palette());
  QApplication::setFont(Font());
  app->setStyleSheet(StyleSheet());
  TrackItemViewFocus();
}

void TzelTheme::Apply(QWidget* window) {
  InstallApplicationTheme();
  window->setFont(Font());
  window->setStyleSheet(StyleSheet());
  TrackItemViewFocus();
}

void TzelTheme::SetFieldLabel(QWidget* label) { SetRole(label, "field"); }
void TzelTheme::SetCaptionLabel(QWidget* label) { SetRole(label, "caption"); }
void TzelTheme::SetOverlayLabel(QWidget* label) { SetRole(label, "overlay"); }
void TzelTheme::SetCaptureErrorLabel(QWidget* label) { SetRole(label, "capture-error"); }
void TzelTheme::SetLinkLabel(QWidget* label) { SetRole(label, "link"); }
void TzelTheme::SetErrorLabel(QWidget* label, bool error) {
  const QString role = error ? QStringLiteral("error") : QString();
  if (label->property("zelRole").toString() != role) SetRole(label, error ? "error" : "");
}
void TzelTheme::SetRedChannelLabel(QWidget* label) { SetRole(label, "red"); }
void TzelTheme::SetBlueChannelLabel(QWidget* label) { SetRole(label, "blue"); }

void TzelTheme::PaintTopBar(QPainter& p, const QRect& r) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, kBarLight);
  g.setColorAt(0.5, kBarLight.darker(130));
  g.setColorAt(1, kBarDark);
  p.fillRect(r, g);
  p.setPen(kBarHighlight);
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  // A thin accent line under the caption bar.
  p.setPen(kAccent.darker(200));
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

void TzelTheme::PaintBottomBar(QPainter& p, const QRect& r) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, kBarDark);
  g.setColorAt(1, kBarLight.darker(140));
  p.fillRect(r, g);
  p.setPen(kEdgeDark);
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.setPen(kBarHighlight.darker(150));
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

void TzelTheme::PaintSide(QPainter& p, const QRect& r) {
  p.fillRect(r, kBarDark);
  p.setPen(kBarHighlight.darker(150));
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  p.setPen(kEdgeDark);
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

void TzelTheme::PaintBackground(QPainter& p, const QRect& r) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, kBackgroundTop);
  g.setColorAt(1, kBackgroundBottom);
  p.fillRect(r, g);
}

void TzelTheme::PaintPanel(QPainter& p, const QRect& r) {
  p.fillRect(r, kBackgroundBottom.darker(115));
  p.setPen(kEditBorder);
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

void TzelTheme::PaintTitleStrip(QPainter& p, const QRect& r) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, kButtonTop);
  g.setColorAt(1, kBarDark);
  p.fillRect(r, g);
  p.setPen(kEditBorder);
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

void TzelTheme::PaintButtonFace(QPainter& p, const QRect& r, TzelButtonState state) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  QColor border = kButtonBorder;
  switch (state) {
    case TzelButtonState::Normal:
      g.setColorAt(0, kButtonTop);
      g.setColorAt(1, kButtonBottom);
      break;
    case TzelButtonState::Hover:
      g.setColorAt(0, kButtonTop.lighter(118));
      g.setColorAt(1, kButtonBottom.lighter(118));
      border = kButtonHover;
      break;
    case TzelButtonState::Down:
      g.setColorAt(0, kButtonDownTop);
      g.setColorAt(1, kButtonDownBottom);
      border = kAccent.darker(130);
      break;
    case TzelButtonState::Disabled:
      g.setColorAt(0, kButtonBottom);
      g.setColorAt(1, kButtonBottom.darker(120));
      border = kEditBorder;
      break;
  }
  QPainterPath path;
  path.addRoundedRect(box, 2.5, 2.5);
  p.fillPath(path, g);
  p.setPen(border);
  p.drawPath(path);
  p.restore();
}

QPixmap TzelTheme::ButtonFace(const QSize& size, TzelButtonState state) {
  QPixmap face(size);
  face.fill(Qt::transparent);
  QPainter p(&face);
  PaintButtonFace(p, face.rect(), state);
  return face;
}

void TzelTheme::PaintFocusFrame(QPainter& p, const QRect& rect) {
  p.save();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kAccent, 1, Qt::DotLine));
  p.drawRect(rect.adjusted(0, 0, -1, -1));
  p.restore();
}

QPixmap TzelTheme::OptionFaceNormal() { return OptionFaceOf(false, kOptionButtonWidth); }

QPixmap TzelTheme::OptionFaceDown() { return OptionFaceOf(true, kOptionButtonWidth); }

QPixmap TzelTheme::OptionFace(bool down, int width) { return OptionFaceOf(down, width); }

QPixmap TzelTheme::DrawCaptionAt(const QPixmap& glyph, const QString& caption, const QFont& font,
                                 int x, int y, const QColor& colour) {
  QPixmap out = glyph.copy();
  QPainter p(&out);
  p.setFont(font);
  p.setPen(colour);
  p.setBackgroundMode(Qt::TransparentMode);
  // (x, y) is the top-left corner of the text's line box, as a canvas writes text.
  p.drawText(x, y + QFontMetrics(font).ascent(), caption);
  return out;
}

QPixmap TzelTheme::DrawCaptionCentred(const QPixmap& glyph, const QString& caption,
                                      const QFont& font, const QColor& colour) {
  const QFontMetrics fm(font);
  const int x = (glyph.width() - fm.horizontalAdvance(caption)) / 2;
  const int y = (glyph.height() - fm.height()) / 2;
  return DrawCaptionAt(glyph, caption, font, x, y, colour);
}

}  // namespace orvista
