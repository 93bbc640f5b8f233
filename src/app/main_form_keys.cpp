// The main window's keys: still capture, recording start and stop, the reference-frame buttons,
// the picture's zoom, the histogram, the magnifier and night mode. Each key is a window-wide
// shortcut, named in its button's hint; a key typed into a field (a number box, the device list)
// stays the field's. The window's buttons take the focus from the Tab key and show it, so Space
// presses the focused one.
#include <QAbstractButton>
#include <QKeySequence>
#include <QShortcut>

#include "app/main_form.h"
#include "theme/image_button.h"
#include "theme/option_button.h"

namespace orvista {

const std::vector<Tfrm_MainForm::TKeyBinding>& Tfrm_MainForm::KeyBindings() {
  static const std::vector<TKeyBinding> keys = {
      {"btn_Capture", "C", "Capture a still frame"},
      {"btn_MotionCapturePlay", "R", "Start or stop recording"},
      {"btn_MotionCaptureStop", "R", "Start or stop recording"},
      {"btn_CaptureDarkFrame", "F5", "Capture the dark frame"},
      {"btn_CaptureBiasFrame", "F6", "Capture the bias frame"},
      {"btn_CaptureFlatFrame", "F7", "Capture the flat frame"},
      {"btn_CaptureSecondaryDarkFrame", "F8", "Capture the secondary dark frame"},
      {nullptr, "+", "Zoom in one step (Fit, 1:1, 2x, 4x) at the pointer"},
      {nullptr, "-", "Zoom out one step at the pointer"},
      {nullptr, "F", "Fit the whole frame into the picture"},
      {nullptr, "1", "Show the frame 1:1"},
      {nullptr, "2", "Show the frame at 2x"},
      {nullptr, "4", "Show the frame at 4x"},
      {"btn_Histogram", "H", "Show or hide the histogram"},
      {"btn_Magnifier", "M", "Show or hide the focus magnifier"},
      {"btn_NightMode", "N", "Night mode on or off"},
  };
  return keys;
}

void Tfrm_MainForm::ConnectKeys() {
  const auto act = [this](const char* key) -> std::function<void()> {
    const QString k = QString::fromLatin1(key);
    if (k == QLatin1String("C")) return [this] { btn_Capture->click(); };
    if (k == QLatin1String("R"))
      return [this] {
        (btn_MotionCapturePlay->isVisible() ? btn_MotionCapturePlay : btn_MotionCaptureStop)
            ->click();
      };
    if (k.startsWith(QLatin1Char('F')) && k.size() == 2)
      return [this, i = k.mid(1).toInt() - 5] { ReferenceButtons[i]->click(); };
    if (k == QLatin1String("+")) return [this] { ZoomViewIn(PointerOverScreen()); };
    if (k == QLatin1String("-")) return [this] { ZoomViewOut(PointerOverScreen()); };
    if (k == QLatin1String("F")) return [this] { SetViewZoom(TViewZoom::Fit); };
    if (k == QLatin1String("1"))
      return [this] { SetViewZoom(TViewZoom::OneToOne, PointerOverScreen()); };
    if (k == QLatin1String("2"))
      return [this] { SetViewZoom(TViewZoom::Two, PointerOverScreen()); };
    if (k == QLatin1String("4"))
      return [this] { SetViewZoom(TViewZoom::Four, PointerOverScreen()); };
    if (k == QLatin1String("H"))
      return [this] {
        if (btn_Histogram) btn_Histogram->click();
      };
    if (k == QLatin1String("M"))
      return [this] {
        if (btn_Magnifier) btn_Magnifier->click();
      };
    if (k == QLatin1String("N"))
      return [this] {
        if (btn_NightMode) btn_NightMode->click();
      };
    return {};
  };
  QString previous;
  for (const TKeyBinding& binding : KeyBindings()) {
    const QString key = QString::fromLatin1(binding.Key);
    if (binding.Button) {
      if (auto* button = findChild<QAbstractButton*>(QString::fromLatin1(binding.Button)))
        button->setToolTip(button->toolTip() + QStringLiteral(" (key: %1)").arg(key));
    }
    // One shortcut per key (the play and stop buttons share theirs).
    if (key == previous) continue;
    previous = key;
    QList<QKeySequence> sequences{QKeySequence(key)};
    if (key == QLatin1String("+")) sequences << QKeySequence(QStringLiteral("="));
    for (const QKeySequence& sequence : sequences) {
      auto* shortcut = new QShortcut(sequence, this);
      shortcut->setContext(Qt::WindowShortcut);
      connect(shortcut, &QShortcut::activated, this, act(binding.Key));
    }
  }
  // The window's buttons take the focus (Tab, a click) and show it; Space presses them.
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
    if (dynamic_cast<TzelImageButton*>(button) || dynamic_cast<TzelOptionButton*>(button))
      button->setFocusPolicy(Qt::StrongFocus);
  }
}

}  // namespace orvista
