#include "controls/control_panels_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <tuple>

#include "pipeline/processing_options.h"
#include "theme/image_button.h"
#include "theme/theme.h"
#include "theme/titled_panel.h"

namespace orvista {

namespace {

QString AmplitudeText(int value) { return QString::number(value) + QLatin1Char('X'); }

}  // namespace

Tfrm_ControlPanelsView::Tfrm_ControlPanelsView() {
  setObjectName(QStringLiteral("frm_ControlPanelsView"));
  // The panels are designed in the theme's font and keep it wherever they are moved: under the
  // program's application style sheet a moved widget does not take its new parent's font, and
  // the captions would keep the larger default font they were created with and be cut off.
  setFont(TzelTheme::Font());
  BuildSignalEnhancement();
  BuildSignalAlteration();
  BuildSignalStacking();
  ConnectControls();
}

Tfrm_ControlPanelsView::~Tfrm_ControlPanelsView() {
  // The panels live on another control now; they are the form's to free. Their controls report
  // to this form, so none may outlive it.
  for (const QPointer<TzelTitledPanel>& panel : Panels) delete panel.data();
}

std::unique_ptr<Tfrm_ControlPanelsView> Tfrm_ControlPanelsView::CreateControlPanels(
    QWidget* Parent, int Left, int Top, int Gap, TSwitchChangeHandler OnSwitchChange,
    TOverlayChangeHandler OnOverlayChange, TFilterChangeHandler OnFilterChange,
    TShiftChangeHandler OnShiftChange) {
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<Tfrm_ControlPanelsView> view(new Tfrm_ControlPanelsView());
  Tfrm_ControlPanelsView& v = *view;
  v.PanelParent = Parent;
  v.PanelLeft = Left;
  v.PanelTop = Top;
  v.PanelGap = Gap;
  v.OnSwitchChange = std::move(OnSwitchChange);
  v.OnOverlayChange = std::move(OnOverlayChange);
  v.OnFilterChange = std::move(OnFilterChange);
  v.OnShiftChange = std::move(OnShiftChange);
  v.LastAcceptedStackCount = 1;
  v.lbl_StackAmplitude->setText(AmplitudeText(1));
  v.lbl_OutputAmplitude->setText(AmplitudeText(1));
  v.lbl_ProgressiveCount->setText(QStringLiteral("0"));
  for (size_t i = 0; i < v.Panels.size(); ++i) {
    TzelTitledPanel* panel = v.Panels[i];
    panel->setParent(Parent);
    panel->move(Left, Top);
    // The open height has to be read before OpenPanel first collapses anything; later it could be
    // the 16 pixels of a caption bar.
    v.FullHeights[i] = panel->height();
    // A widget moved onto a parent that is already shown stays hidden until told otherwise.
    panel->show();
  }
  // Comes after the loop because it resizes from FullHeights. It also spreads the panels out,
  // which until now all lie at (Left, Top).
  v.OpenPanel(TControlPanel::SignalEnhancement);
  return view;
}

TzelTitledPanel* Tfrm_ControlPanelsView::Panel(TControlPanel panel) const {
  return Panels[static_cast<size_t>(panel)];
}

void Tfrm_ControlPanelsView::OpenPanel(TControlPanel chosen) {
  const auto open = static_cast<size_t>(chosen);
  for (size_t i = 0; i < Panels.size(); ++i) {
    // A panel pointer turns null once the panel's new parent has destroyed it. Returning here also
    // skips Arrange, which dereferences every panel.
    if (!Panels[i]) return;
    Panels[i]->resize(kPanelWidth, i == open ? FullHeights[i] : kCaptionBarHeight);
    OpenButtons[i]->setVisible(i != open);
  }
  Arrange();
}

// Stacks the panels by their current heights, so it must run after resizing. With top 10, gap 4
// and heights 312, 16 and 16, the panels land at 10, 326 and 346.
void Tfrm_ControlPanelsView::Arrange() {
  int top = PanelTop;
  for (const QPointer<TzelTitledPanel>& panel : Panels) {
    panel->move(PanelLeft, top);
    top += panel->height() + PanelGap;
  }
}

void Tfrm_ControlPanelsView::ConnectControls() {
  for (size_t i = 0; i < OpenButtons.size(); ++i) {
    connect(OpenButtons[i], &QAbstractButton::clicked, this,
            [this, i] { OpenPanel(static_cast<TControlPanel>(i)); });
  }
  for (int32_t code = 1; code < static_cast<int32_t>(SwitchControls.size()); ++code) {
    auto* box = qobject_cast<QCheckBox*>(SwitchControls[static_cast<size_t>(code)]);
    // Skips the spin edit and the track bars, which share the table but are connected separately
    // below.
    if (box == nullptr) continue;
    // clicked, not toggled: only the user's clicks (mouse, space key, caption label) report.
    connect(box, &QCheckBox::clicked, this, [this, code](bool checked) {
      // Either click direction restarts the count. The reset precedes the report, so a count the
      // handler shows during the call is not overwritten.
      if (code == kSwitchProgressiveStack) lbl_ProgressiveCount->setText(QStringLiteral("0"));
      ReportSwitch(code, checked ? 1 : 0);
    });
  }
  // Controls set from stored values have their signals blocked, so these report user changes.
  connect(ed_StackCount, &QSpinBox::valueChanged, this, &Tfrm_ControlPanelsView::StackCountChanged);
  for (auto [track, label, code] :
       {std::tuple{trk_StackAmplitude, lbl_StackAmplitude, int32_t{kSwitchStackAmplitude}},
        std::tuple{trk_OutputAmplitude, lbl_OutputAmplitude, int32_t{kSwitchOutputAmplitude}}}) {
    connect(track, &QSlider::valueChanged, this, [this, label, code](int value) {
      label->setText(AmplitudeText(value));
      // The answer is ignored, as for the check boxes: only StackCountChanged acts on a refusal.
      ReportSwitch(code, value);
    });
  }
  connect(btn_ColorOverlay, &QAbstractButton::clicked, this, [this] {
    if (ShowColourOverlayDialog) ShowColourOverlayDialog(OnOverlayChange);
  });
  connect(btn_Filters, &QAbstractButton::clicked, this, [this] {
    if (ShowFilterDialog) ShowFilterDialog(OnFilterChange);
  });
  connect(btn_RedBlueShift, &QAbstractButton::clicked, this, [this] {
    if (ShowRedBlueShiftDialog) ShowRedBlueShiftDialog(OnShiftChange);
  });
}

// Accept starts true, so a change counts as accepted when no handler is set or the handler leaves
// the flag alone.
bool Tfrm_ControlPanelsView::ReportSwitch(int32_t code, int32_t value) {
  bool accept = true;
  if (OnSwitchChange) OnSwitchChange(code, value, accept);
  return accept;
}

void Tfrm_ControlPanelsView::StackCountChanged(int value) {
  // The box also announces an unchanged value (Enter while keyboard tracking is on, for one):
  // only a count other than the one in force is a change.
  if (value == LastAcceptedStackCount) return;
  if (ReportSwitch(kSwitchStackCount, value)) {
    LastAcceptedStackCount = value;
    return;
  }
  const QSignalBlocker quiet(ed_StackCount);
  ed_StackCount->setValue(LastAcceptedStackCount);
}

void Tfrm_ControlPanelsView::ShowPanelValue(int32_t Code, int32_t Value) {
  // Handled before the range check, because this code has no control in the table and would be
  // dropped there.
  if (Code == kSwitchProgressiveCountDisplay) {
    lbl_ProgressiveCount->setText(QString::number(Value));
    return;
  }
  if (Code < 1 || Code >= static_cast<int32_t>(SwitchControls.size())) return;
  QWidget* control = SwitchControls[static_cast<size_t>(Code)];
  const QSignalBlocker quiet(control);
  if (auto* box = qobject_cast<QCheckBox*>(control)) {
    box->setChecked(Value != 0);
  } else if (auto* track = qobject_cast<QSlider*>(control)) {
    // The blocked signal would have refreshed the label, so the text is set by hand, from the
    // value the slider kept after limiting it to its range.
    track->setValue(Value);
    (track == trk_StackAmplitude ? lbl_StackAmplitude : lbl_OutputAmplitude)
        ->setText(AmplitudeText(track->value()));
  } else if (control == ed_StackCount) {
    ed_StackCount->setValue(Value);
    // Read back rather than copied from Value, since the spin box limits it to its own range.
    LastAcceptedStackCount = ed_StackCount->value();
  }
}

}  // namespace orvista
