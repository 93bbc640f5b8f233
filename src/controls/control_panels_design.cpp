// The design of the control panels: every widget with its name, caption, hint, range and place.
// Positions are panel coordinates; the 16-pixel caption bar is part of the panel.
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

#include "controls/control_panels_view.h"
#include "pipeline/processing_options.h"
#include "theme/image_button.h"
#include "theme/placement.h"
#include "theme/theme_labels.h"
#include "theme/titled_panel.h"

namespace orvista {

namespace {

// Column of the check boxes, of their caption labels, and the indentation of a box that refines
// the switch above it.
constexpr int kBoxX = 4;
// A box is 16 pixels wide at x 4 and therefore ends at 20, exactly where its caption begins.
constexpr int kCaptionX = 20;
constexpr int kIndent = 12;
constexpr int kRowHeight = 16;
// Right end of the track bars and value labels, and of the caption labels (inside the border).
constexpr int kRightEdge = Tfrm_ControlPanelsView::kPanelWidth - 6;
constexpr int kTextRight = Tfrm_ControlPanelsView::kPanelWidth - 2;

// Creates a panel of the common width with its open button. openButton is a reference to the
// caller's pointer, so the matching OpenButtons slot is filled directly. The button is a child of
// the panel and fills the height of the caption bar, 2 pixels short of the right edge.
TzelTitledPanel* MakePanel(QWidget* form, const char* name, const QString& title,
                           const char* openButtonName, int height, TzelImageButton*& openButton) {
  auto* panel = Place(new TzelTitledPanel(title, form), name, 0, 0,
                      Tfrm_ControlPanelsView::kPanelWidth, height);
  openButton = Place(new TzelImageButton(TzelGlyph::Open, panel), openButtonName,
                     Tfrm_ControlPanelsView::kPanelWidth - 18, 0, 16, 16);
  openButton->setToolTip(QStringLiteral("Open"));
  return panel;
}

}  // namespace

// Adds a check box with a separate caption label and enters the box in SwitchControls under its
// code. The code is used as an index without a check, and a second control with the same code
// would replace the first entry. The returned box lets a caller adjust it further.
QCheckBox* Tfrm_ControlPanelsView::AddSwitchBox(QWidget* panel, int32_t code, const char* name,
                                                const QString& caption, const QString& hint, int x,
                                                int y, int labelWidth) {
  auto* box = Place(new QCheckBox(panel), name, x, y, kRowHeight, kRowHeight);
  box->setToolTip(hint);
  // Drops the four characters "ckb_" and adds a new prefix, so "ckb_StackFrames" gives
  // "lbl_ckb_StackFrames"; names passed in must start with a four-character prefix. The array is a
  // named variable because constData() points into it and must stay valid during the call to
  // Place.
  const QByteArray labelName = "lbl_ckb_" + QByteArray(name).mid(4);
  // The caption keeps its 16-pixel distance from the box at any x. A box at x 4 has its caption at
  // 20, an indented one at 16 has it at 32.
  auto* label = Place(new TzelCaptionLabel(caption, box, panel), labelName.constData(),
                      x + (kCaptionX - kBoxX), y + 1, labelWidth, 14);
  label->setToolTip(hint);
  SwitchControls[static_cast<size_t>(code)] = box;
  return box;
}

// Adds a slider from 1 to 20 with a value label above its right end, and enters the slider in
// SwitchControls. The label member is chosen by code: kSwitchStackAmplitude fills
// lbl_StackAmplitude and any other code fills lbl_OutputAmplitude, so a third track bar would need
// a further case.
QSlider* Tfrm_ControlPanelsView::AddTrackBar(QWidget* panel, int32_t code, const char* name,
                                             const char* labelName, int x, int y, int width) {
  auto* track = Place(new QSlider(Qt::Horizontal, panel), name, x, y, width, 20);
  track->setRange(1, 20);
  track->setValue(1);
  // Qt's default page step of 10 would cross half the range with one click beside the handle.
  track->setPageStep(1);
  // The label lies 17 pixels above the slider, on the line of the field label the caller places: a
  // slider at y 111 gives 94, one at 279 gives 262. It starts without text.
  auto* value = Place(new QLabel(panel), labelName, kRightEdge - 36, y - 17, 36, 14);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SwitchControls[static_cast<size_t>(code)] = track;
  (code == kSwitchStackAmplitude ? lbl_StackAmplitude : lbl_OutputAmplitude) = value;
  return track;
}

// Adds a settings button at the right end of a switch row. y is the row's own y; the button is 20
// pixels high against the row's 16, so it starts 2 pixels higher to share its centre. An empty
// hint leaves the button without a tooltip.
TzelImageButton* Tfrm_ControlPanelsView::AddDialogButton(QWidget* panel, const char* name,
                                                         const QString& hint, int y) {
  auto* button =
      Place(new TzelImageButton(TzelGlyph::Settings, panel), name, kRightEdge - 20, y - 2, 20, 20);
  if (!hint.isEmpty()) button->setToolTip(hint);
  return button;
}

// Fills the panel with index 0. That index ties together Panels, OpenButtons and kDesignHeights,
// so the three must stay in step. The lowest control ends at y 279 + 20 = 299; anything added
// below it has to fit into kDesignHeights[0].
void Tfrm_ControlPanelsView::BuildSignalEnhancement() {
  auto* panel = MakePanel(this, "pnl_SignalEnhancement", QStringLiteral("Signal Enhancement"),
                          "btn_pnl_signalenhancement_open", kDesignHeights[0], OpenButtons[0]);
  Panels[0] = panel;
  // Caption widths are measured from the caption column to the text edge. An indented caption
  // starts 12 pixels further right and is 12 narrower, so both kinds end at the same x.
  const int wide = kTextRight - kCaptionX;
  const int indented = wide - kIndent;

  // The trailing setToolTip acts on the returned box alone; the caption label keeps the hint
  // passed as an argument.
  AddSwitchBox(
      panel, kSwitchSubtractDark, "ckb_SubstractDarkFrame", QStringLiteral("Subtract Dark Frame"),
      QStringLiteral("Noise reduction by subtracting the captured dark frame"), kBoxX, 24, wide)
      // The box carries its own wording of the hint.
      ->setToolTip(QStringLiteral("Noise reduction by substracting the captured dark frame"));
  AddSwitchBox(panel, kSwitchStackFrames, "ckb_StackFrames", QStringLiteral("Stack Frames"),
               QStringLiteral("Average n frames and treat it as one further on"), kBoxX, 46, wide);

  // The settings of stacking, indented under its switch.
  const QString countHint = QStringLiteral("Number of frames to be averaged");
  // The label is 14 pixels high at y 70 and the spin box 20 high at y 67, so both are centred on y
  // 77.
  Place(new TzelFieldLabel(QStringLiteral("Count:"), panel), "lbl_StackCount", kCaptionX, 70, 44,
        14)
      ->setToolTip(countHint);
  ed_StackCount = Place(new QSpinBox(panel), "ed_StackCount", kCaptionX + 46, 67, 52, 20);
  ed_StackCount->setRange(1, 20);
  ed_StackCount->setValue(1);
  // A typed count is taken when the user presses Enter or leaves the box, not digit by digit:
  // every count taken rebuilds the stacking ring.
  ed_StackCount->setKeyboardTracking(false);
  ed_StackCount->setToolTip(countHint);
  // The spin box is not made by one of the Add helpers, so it has to be entered under its code by
  // hand.
  SwitchControls[kSwitchStackCount] = ed_StackCount;

  const QString stackAmplitudeHint = QStringLiteral("Amplify the averaged frame");
  Place(new TzelFieldLabel(QStringLiteral("Amplification:"), panel), "lbl_StackAmplification",
        kCaptionX, 94, 100, 14)
      ->setToolTip(stackAmplitudeHint);
  // The slider starts at the caption column, because it belongs to stacking, and its width is the
  // distance from there to the right edge. The output slider further down starts at the box column
  // instead.
  trk_StackAmplitude = AddTrackBar(panel, kSwitchStackAmplitude, "trk_StackAmplitude",
                                   "lbl_StackAmplitude", kCaptionX, 111, kRightEdge - kCaptionX);
  trk_StackAmplitude->setToolTip(stackAmplitudeHint);
  // Refines stacking, so the box is shifted by kIndent and takes the narrower caption width.
  AddSwitchBox(panel, kSwitchStackMinimum, "ckb_StackMinimum",
               QStringLiteral("Use the Minimum Value "),
               QStringLiteral("Get only the minimal value of all averaged frames"), kBoxX + kIndent,
               136, indented);

  AddSwitchBox(panel, kSwitchSubtractBias, "ckb_SubstractBias",
               QStringLiteral("Subtract Bias Frame"),
               QStringLiteral("Eliminate the bias noise of the camera"), kBoxX, 164, wide);
  AddSwitchBox(panel, kSwitchFlatCorrection, "ckb_ApplyFlatCorrection",
               QStringLiteral("Apply Flat Frame Correction"),
               QStringLiteral("Make flat correction (capture a white frame first)"), kBoxX, 186,
               wide);
  AddSwitchBox(panel, kSwitchDownSample, "ckb_DownSample",
               QStringLiteral("Group Pixels 2x2 (downsample)"),
               QStringLiteral("Add near pixels in order to amplify image with true signal"), kBoxX,
               208, wide);
  AddSwitchBox(panel, kSwitchSubtractSecondaryDark, "ckb_SubstractSecondaryDarkFrame",
               QStringLiteral("Subtract Secondary Dark Frame"),
               QStringLiteral("Make a secondary dark frame noise reduction"), kBoxX, 230, wide);

  const QString outputHint = QStringLiteral("Amplify signal");
  Place(new TzelFieldLabel(QStringLiteral("Output Amplification:"), panel),
        "lbl_OutputAmplification", kBoxX, 262, 140, 14)
      ->setToolTip(outputHint);
  // Its code is not kSwitchStackAmplitude, so AddTrackBar stores the value label in
  // lbl_OutputAmplitude.
  trk_OutputAmplitude = AddTrackBar(panel, kSwitchOutputAmplitude, "trk_OutputAmplitude",
                                    "lbl_OutputAmplitude", kBoxX, 279, kRightEdge - kBoxX);
  trk_OutputAmplitude->setToolTip(outputHint);
}

// Fills the panel with index 1: three switches, each with a settings button on the same row. A
// button gets the y of its switch, so the two calls must be changed together when a row moves.
void Tfrm_ControlPanelsView::BuildSignalAlteration() {
  auto* panel = MakePanel(this, "pnl_SignalAlteration", QStringLiteral("Signal Alteration"),
                          "btn_pnl_signalalteration_open", kDesignHeights[1], OpenButtons[1]);
  Panels[1] = panel;
  // Captions stop 22 pixels before the right edge: 20 for the settings button and 2 as a gap.
  const int wide = kRightEdge - 22 - kCaptionX;
  AddSwitchBox(panel, kSwitchColorOverlay, "ckb_ColorOverlay", QStringLiteral("Do Color Overlay"),
               QStringLiteral("Apply overlay color corrections (brightness, contrast, gamma)"),
               kBoxX, 24, wide);
  btn_ColorOverlay =
      AddDialogButton(panel, "btn_ColorOverlay", QStringLiteral("Set color overlay settings"), 24);
  AddSwitchBox(panel, kSwitchApplyFilter, "ckb_ApplyFilter", QStringLiteral("Apply Filter"),
               QStringLiteral("Filter the image with a convolution matrix"), kBoxX, 48, wide);
  btn_Filters = AddDialogButton(panel, "btn_Filters", QStringLiteral("Make filter settings"), 48);
  AddSwitchBox(panel, kSwitchRedBlueShift, "ckb_RedBlueShift", QStringLiteral("Shift Red/Blue"),
               QStringLiteral("Shift color channels in order to minimize chromatic aberation"),
               kBoxX, 72, wide);
  // Passes an empty hint on purpose of the helper's test, so this button shows no tooltip of its
  // own.
  btn_RedBlueShift = AddDialogButton(panel, "btn_RedBlueShift", QString(), 72);
}

// Fills the panel with index 2. It has no settings buttons, so captions may run to the text edge
// again.
void Tfrm_ControlPanelsView::BuildSignalStacking() {
  auto* panel = MakePanel(this, "pnl_SignalStacking", QStringLiteral("Signal Stacking"),
                          "btn_pnl_signalstacking_open", kDesignHeights[2], OpenButtons[2]);
  Panels[2] = panel;
  const int wide = kTextRight - kCaptionX;
  AddSwitchBox(panel, kSwitchDiscardLowFocus, "ckb_DiscardLowFocus",
               QStringLiteral("Discard low focus frames"),
               QStringLiteral("Keep only frames with historical improvement of the focus factor"),
               kBoxX, 24, wide);
  AddSwitchBox(panel, kSwitchTrackTarget, "ckb_TrackTarget", QStringLiteral("Track Target"),
               QStringLiteral("Track selected area of the image (click on captured frame to change "
                              "the selection)"),
               kBoxX, 46, wide);
  // Depends on the target tracking switch above it and is therefore indented, with the caption
  // shortened by the same kIndent.
  AddSwitchBox(panel, kSwitchDriftImage, "ckb_DriftImage",
               QStringLiteral("Drift Image as the Target Moves"),
               QStringLiteral("Change image offset dinamically to preserve selected object's "
                              "initial position"),
               kBoxX + kIndent, 68, wide - kIndent);
  AddSwitchBox(panel, kSwitchProgressiveStack, "ckb_ProgressiveStack",
               QStringLiteral("Progressive Stacking (Still Frames)"),
               QStringLiteral("Stack frames progressively (average all frames)"), kBoxX, 96, wide);
  Place(new TzelFieldLabel(QStringLiteral("Stacked Frames:"), panel), "lbl_StackedFrames",
        kCaptionX, 124, 100, 14);
  // Starts without text, 2 pixels after the field label, which ends at x 120. The member is kept
  // so that the count can be written later without looking the label up by name.
  lbl_ProgressiveCount =
      Place(new QLabel(panel), "lbl_ProgressiveCount", kCaptionX + 102, 124, 80, 14);
}

}  // namespace orvista
