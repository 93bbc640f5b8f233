// The colour overlay dialog, "Overlay Colour Controls": a modeless tool window in which the user
// edits contrast, brightness and gamma of the red, green and blue channels with three sliders,
// sees the transfer curves, and has every change reported at once to the handler the "Signal
// Alteration" panel hands over (the queue's SetOverlayAdjustments). There is no OK or Cancel. The
// dialog keeps its own copy of the nine values; nobody sends values back to it.
//
// Layout (themed frame, 436 x 190 outer size; client coordinates):
//   radio_Red "Red Channel", radio_Green "Green Channel", radio_Blue "Blue Channel" in a column
//     (each with its caption label lbl_radio_*); beside them ckb_AllColors "Apply to All
//     Channels" (lbl_ckb_AllColors) and btn_Reset "Reset Values"
//   "Contrast:" trk_Contrast lbl_Contrast, "Brightness:" trk_Brightness lbl_Brightness,
//     "Gamma:" trk_Gamma lbl_Gamma
//   img_graph (128 x 128) in a bevel at the right.
//
// Slider positions and values (32-bit floats):
//   contrast, brightness: value (p - 100) / 100 for p in 0..200; position round(100 + 100 v)
//   gamma:                value p / 33 + 0.5 for p in 0..100;   position round((v - 0.5) * 33)
// Rounding is to nearest, ties to even: gamma 1 stands at position 16.
//
// Threads: main (GUI) thread only; the change handler is called on it from the widgets' events.
#pragma once

#include <QImage>
#include <array>

#include "controls/control_panels_view.h"
#include "image/channel_adjustment.h"
#include "theme/themed_window.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QSlider;

namespace orvista {

class TzelFlatButton;

class Tfrm_OverlayColorDLG : public TzelThemedDialog {
 public:
  // A borderless tool window owned by Owner (destroyed with it), all channels at the identity,
  // red selected, sliders and labels loaded, the graph drawn. Nothing is reported.
  explicit Tfrm_OverlayColorDLG(QWidget* Owner);

  // The mappings between slider positions and values.
  static float ValueFromPosition(int position);  // contrast and brightness
  static int PositionFromValue(float value);
  static float GammaFromPosition(int position);
  static int PositionFromGamma(float gamma);

  // Sets the three sliders and their labels from the selected channel (from every channel while
  // ckb_AllColors is ticked, the last one winning). Not a change: nothing is stored or reported.
  void LoadSliders();
  // Redraws img_graph from Adjustments.
  void DrawTransferGraph();
  // A slider moved: the selected channel (all three while ckb_AllColors is ticked) takes the
  // three slider values, the labels and the graph follow, and the change is reported.
  void trk_Change();
  // ckb_AllColors clicked: ticked, it disables the channel choice and copies the slider values to
  // all three channels (a change); unticked, it enables the choice again and changes nothing.
  void ckb_AllColorsClick(bool checked);
  // "Reset Values": all channels back to the identity, sliders loaded, graph drawn, reported.
  void btn_ResetClick();

  // The picture img_graph shows.
  const QImage& Graph() const { return GraphImage; }

  // The values being edited: red, green, blue.
  std::array<ChannelAdjustment, 3> Adjustments;
  // Where every change is reported; unset, changes are only kept.
  TOverlayChangeHandler OnAdjustmentsChange;

  QRadioButton* radio_Red;
  QRadioButton* radio_Green;
  QRadioButton* radio_Blue;
  QCheckBox* ckb_AllColors;
  QSlider* trk_Contrast;
  QSlider* trk_Brightness;
  QSlider* trk_Gamma;
  QLabel* lbl_Contrast;
  QLabel* lbl_Brightness;
  QLabel* lbl_Gamma;
  TzelFlatButton* btn_Reset;
  QLabel* img_graph;

 protected:
  // A switch of the palette shows the transfer graph again in its colours.
  bool event(QEvent* event) override;

 private:
  // Whether channel c (0 red, 1 green, 2 blue) is the one the sliders edit.
  bool Edits(int c) const;
  void ShowValues(const ChannelAdjustment& a);
  void ReportChange();

  std::array<QRadioButton*, 3> Radios;
  std::array<QLabel*, 3> RadioLabels;
  QImage GraphImage;
};

// Opens the dialog: creates the single instance on first use (owned by Owner; a destroyed owner
// means a fresh instance next time), makes OnChange its change handler, loads the sliders from
// its values, redraws the graph and shows it modeless, raised and active. Its close button only
// hides it; the next opening shows the values as they were left. Nothing is reported on opening.
void ShowColourOverlayDialog(QWidget* Owner, const TOverlayChangeHandler& OnChange);
// The instance, or nullptr before the first opening and after its owner was destroyed.
Tfrm_OverlayColorDLG* ColourOverlayDialog();

}  // namespace orvista
