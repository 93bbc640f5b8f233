/*
 * Maps one shared set of three sliders onto a contrast, brightness and gamma triple per channel.
 * Adjustments is the state the rest derives from: a slider move writes it, then redraws the graph
 * and reports, while a channel choice or a reset loads the sliders from it with their signals
 * blocked. Edits decides for both directions which channels take part. A single instance sits
 * behind a guarded pointer, so opening again finds the values as they were left.
 */
#include "controls/overlay_color_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "controls/overlay_transfer_graph.h"
#include "theme/flat_button.h"
#include "theme/placement.h"
#include "theme/theme.h"
#include "theme/theme_labels.h"
#include "theme/theme_palette.h"

namespace orvista {
namespace {

constexpr int kSliderX = 76;
constexpr int kSliderWidth = 156;
constexpr int kGraphX = 292;
constexpr int kGraphY = 10;  // the bevel reaches from client y 8 to 140
constexpr int kBevel = 2;

// The sunken frame around the graph: dark above and left, light below and right.
class TzelGraphBevel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The light strips start kBevel in from the left and the top, so the top right and bottom left
  // corners stay dark.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.fillRect(0, 0, w, kBevel, theme::kEdgeDark);
    p.fillRect(0, 0, kBevel, h, theme::kEdgeDark);
    p.fillRect(kBevel, h - kBevel, w - kBevel, kBevel, theme::kBarHighlight);
    p.fillRect(w - kBevel, kBevel, kBevel, h - kBevel, theme::kBarHighlight);
  }
};

// Rounds to nearest, ties to even, into lo..hi (a value outside the range, NaN included, gives
// the nearer end, NaN the low one).
int RoundedPosition(double position, int lo, int hi) {
  // Rounds ties to even under the default floating-point rounding mode: 16.5 becomes 16, 17.5
  // becomes 18.
  const double r = std::nearbyint(position);
  // Written as a negated comparison because any comparison with NaN is false. The range checks
  // come before the cast, since converting a double that does not fit an int is undefined.
  if (!(r >= lo)) return lo;
  return r > hi ? hi : static_cast<int>(r);
}

// Uses the default locale, so the decimal separator follows the user's settings.
QString TwoDecimals(float value) { return QLocale().toString(static_cast<double>(value), 'f', 2); }

// QPointer turns null when the dialog is destroyed along with its owner, which is how the next
// opening knows to create a new one.
QPointer<Tfrm_OverlayColorDLG>& Instance() {
  static QPointer<Tfrm_OverlayColorDLG> instance;
  return instance;
}

}  // namespace

// Position 0 gives -1, 100 gives 0 and 200 gives 1.
float Tfrm_OverlayColorDLG::ValueFromPosition(int position) {
  return static_cast<float>(position - 100) / 100.0f;
}

int Tfrm_OverlayColorDLG::PositionFromValue(float value) {
  return RoundedPosition(100.0 + 100.0 * static_cast<double>(value), 0, 200);
}

float Tfrm_OverlayColorDLG::GammaFromPosition(int position) {
  // One rounding to a 32-bit float at the end: the quotient and the sum rounded to floats in
  // turn miss the nearest float by one unit for a dozen positions (3, 7, 11, ...).
  return static_cast<float>(static_cast<double>(position) / 33.0 + 0.5);
}

// Not an exact inverse of GammaFromPosition: gamma 1 gives 16.5 and lands on 16, whose own value
// is about 0.985.
int Tfrm_OverlayColorDLG::PositionFromGamma(float gamma) {
  return RoundedPosition((static_cast<double>(gamma) - 0.5) * 33.0, 0, 100);
}

Tfrm_OverlayColorDLG::Tfrm_OverlayColorDLG(QWidget* Owner) : TzelThemedDialog(Owner) {
  setObjectName(QStringLiteral("frm_OverlayColorDLG"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setWindowTitle(QStringLiteral("Overlay Colour Controls"));
  setFixedSize(436, 190);
  QWidget* client = Client();  // 430 x 150

  // The channel choice in a column, "Apply to All Channels" and "Reset Values" beside it.
  const char* radioNames[3] = {"radio_Red", "radio_Green", "radio_Blue"};
  const char* labelNames[3] = {"lbl_radio_Red", "lbl_radio_Green", "lbl_radio_Blue"};
  const QString captions[3] = {QStringLiteral("Red Channel"), QStringLiteral("Green Channel"),
                               QStringLiteral("Blue Channel")};
  // The index order red, green, blue is shared with Adjustments, so a radio's index is also its
  // channel's. The three radios have the same parent, which makes Qt keep them mutually exclusive.
  for (size_t c = 0; c < 3; ++c) {
    const int y = 8 + 18 * static_cast<int>(c);
    Radios[c] = Place(new QRadioButton(client), radioNames[c], 8, y, 16, 16);
    RadioLabels[c] = Place(new TzelCaptionLabel(captions[c], Radios[c], client), labelNames[c], 26,
                           y + 1, 100, 14);
  }
  radio_Red = Radios[0];
  radio_Green = Radios[1];
  radio_Blue = Radios[2];
  // Edits needs a checked radio to find a channel for the first LoadSliders. The toggled handler
  // is connected further down, because the sliders it loads do not exist yet.
  radio_Red->setChecked(true);

  ckb_AllColors = Place(new QCheckBox(client), "ckb_AllColors", 136, 8, 16, 16);
  Place(new TzelCaptionLabel(QStringLiteral("Apply to All Channels"), ckb_AllColors, client),
        "lbl_ckb_AllColors", 154, 9, 130, 14);
  btn_Reset = Place(new TzelFlatButton(QStringLiteral("Reset Values"), client), "btn_Reset", 136,
                    36, 96, 22);

  // Builds one row and hands the value label back through the reference parameter. That label
  // spans x 236 to 284, just short of the bevel at 290.
  const auto addSlider = [client](const char* labelName, const QString& caption, const char* name,
                                  const char* valueName, int y, int maximum, QLabel*& value) {
    Place(new TzelFieldLabel(caption, client), labelName, 8, y + 3, 66, 14);
    auto* slider = Place(new QSlider(Qt::Horizontal, client), name, kSliderX, y, kSliderWidth, 20);
    slider->setRange(0, maximum);
    value = Place(new QLabel(client), valueName, kSliderX + kSliderWidth + 4, y + 3, 48, 14);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return slider;
  };
  trk_Contrast = addSlider("lbl_ContrastCaption", QStringLiteral("Contrast:"), "trk_Contrast",
                           "lbl_Contrast", 70, 200, lbl_Contrast);
  trk_Brightness = addSlider("lbl_BrightnessCaption", QStringLiteral("Brightness:"),
                             "trk_Brightness", "lbl_Brightness", 96, 200, lbl_Brightness);
  trk_Gamma = addSlider("lbl_GammaCaption", QStringLiteral("Gamma:"), "trk_Gamma", "lbl_Gamma", 122,
                        100, lbl_Gamma);

  // Created before img_graph, so the picture stacks above it and leaves only the two-pixel rim
  // visible.
  Place(new TzelGraphBevel(client), "bvl_graph", kGraphX - kBevel, kGraphY - kBevel,
        kTransferGraphSize + 2 * kBevel, kTransferGraphSize + 2 * kBevel);
  img_graph = Place(new QLabel(client), "img_graph", kGraphX, kGraphY, kTransferGraphSize,
                    kTransferGraphSize);

  LoadSliders();
  DrawTransferGraph();

  // The sliders' signals are blocked while LoadSliders sets them, so these are the user's moves.
  for (QSlider* slider : {trk_Contrast, trk_Brightness, trk_Gamma})
    connect(slider, &QSlider::valueChanged, this, &Tfrm_OverlayColorDLG::trk_Change);
  // Channel choice by the box or its label; nothing sets a radio button from code after this.
  for (QRadioButton* radio : Radios) {
    // Choosing another channel toggles two radios, the old one off and the new one on; reacting to
    // the checked one loads the sliders once.
    connect(radio, &QRadioButton::toggled, this, [this](bool checked) {
      if (checked) LoadSliders();
    });
  }
  // clicked, not toggled: the user's clicks on the box or its label (or the space key).
  connect(ckb_AllColors, &QCheckBox::clicked, this, &Tfrm_OverlayColorDLG::ckb_AllColorsClick);
  connect(btn_Reset, &QAbstractButton::clicked, this, &Tfrm_OverlayColorDLG::btn_ResetClick);
}

// c indexes the array unchecked and must be 0..2.
bool Tfrm_OverlayColorDLG::Edits(int c) const {
  return Radios[static_cast<size_t>(c)]->isChecked() || ckb_AllColors->isChecked();
}

void Tfrm_OverlayColorDLG::ShowValues(const ChannelAdjustment& a) {
  lbl_Contrast->setText(TwoDecimals(a.Contrast));
  lbl_Brightness->setText(TwoDecimals(a.Brightness));
  lbl_Gamma->setText(TwoDecimals(a.Gamma));
}

void Tfrm_OverlayColorDLG::LoadSliders() {
  // Without the blockers the first setValue would run trk_Change, which stores all three sliders,
  // and so write the previous channel's brightness and gamma into the newly chosen one.
  const QSignalBlocker blockContrast(trk_Contrast);
  const QSignalBlocker blockBrightness(trk_Brightness);
  const QSignalBlocker blockGamma(trk_Gamma);
  for (int c = 0; c < 3; ++c) {
    if (!Edits(c)) continue;
    const ChannelAdjustment& a = Adjustments[static_cast<size_t>(c)];
    trk_Contrast->setValue(PositionFromValue(a.Contrast));
    trk_Brightness->setValue(PositionFromValue(a.Brightness));
    trk_Gamma->setValue(PositionFromGamma(a.Gamma));
    // The labels show the stored values, not the slider positions, so a gamma of 1 reads 1.00
    // although position 16 stands for 0.98.
    ShowValues(a);
  }
}

bool Tfrm_OverlayColorDLG::event(QEvent* event) {
  // GraphImage keeps the picture as drawn, before NightPicture, so each switch converts the
  // original and not an already converted pixmap. It is null until the constructor's first
  // drawing, and img_graph is not to be touched before then.
  if (event->type() == TzelTheme::PaletteSwitchEvent() && !GraphImage.isNull())
    img_graph->setPixmap(QPixmap::fromImage(TzelTheme::NightPicture(GraphImage)));
  return TzelThemedDialog::event(event);
}

void Tfrm_OverlayColorDLG::DrawTransferGraph() {
  // The qualified name is needed because the member of the same name hides the free function.
  GraphImage = orvista::DrawTransferGraph(Adjustments[0], Adjustments[1], Adjustments[2]);
  img_graph->setPixmap(QPixmap::fromImage(TzelTheme::NightPicture(GraphImage)));
}

void Tfrm_OverlayColorDLG::trk_Change() {
  // Whichever slider moved, all three values are stored; contrast at position 150, for example,
  // becomes 0.5. Drawing and reporting wait until after the loop, so the handler sees all channels
  // updated together.
  for (int c = 0; c < 3; ++c) {
    if (!Edits(c)) continue;
    ChannelAdjustment& a = Adjustments[static_cast<size_t>(c)];
    a.Contrast = ValueFromPosition(trk_Contrast->value());
    a.Brightness = ValueFromPosition(trk_Brightness->value());
    a.Gamma = GammaFromPosition(trk_Gamma->value());
    ShowValues(a);
  }
  DrawTransferGraph();
  ReportChange();
}

void Tfrm_OverlayColorDLG::ckb_AllColorsClick(bool checked) {
  for (size_t c = 0; c < Radios.size(); ++c) {
    Radios[c]->setEnabled(!checked);
    RadioLabels[c]->setEnabled(!checked);
  }
  // The box is already ticked when clicked arrives, so Edits accepts every channel and trk_Change
  // copies the slider values to all three.
  if (checked) trk_Change();
}

void Tfrm_OverlayColorDLG::btn_ResetClick() {
  Adjustments.fill(ChannelAdjustment{});
  // Loading is silent, so the graph and the report have to follow explicitly; the handler is
  // called once for the whole reset.
  LoadSliders();
  DrawTransferGraph();
  ReportChange();
}

void Tfrm_OverlayColorDLG::ReportChange() {
  if (OnAdjustmentsChange) OnAdjustmentsChange(Adjustments[0], Adjustments[1], Adjustments[2]);
}

void ShowColourOverlayDialog(QWidget* Owner, const TOverlayChangeHandler& OnChange) {
  QPointer<Tfrm_OverlayColorDLG>& dialog = Instance();
  // Owner counts only when an instance is created; a later call with another owner keeps the first
  // one.
  if (dialog.isNull()) dialog = new Tfrm_OverlayColorDLG(Owner);
  dialog->OnAdjustmentsChange = OnChange;
  dialog->LoadSliders();
  dialog->DrawTransferGraph();
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

Tfrm_OverlayColorDLG* ColourOverlayDialog() { return Instance().data(); }

}  // namespace orvista
