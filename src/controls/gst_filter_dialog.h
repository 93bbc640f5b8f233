// The "Video Capture Filter" dialog of the camera-graph source: one row per control of the
// device's element (a track bar for a range, a floating-point property's in fixed steps shown
// with their decimals, a check box for a switch, a combo box for a choice), each change applied
// to the running device at once. "Default" puts every control back
// to its default; "Close" closes. There is no OK or Cancel: like the device's own property page,
// what was changed stays changed. Holds no graph logic: it reads and sets the controls object.
//
// Layout (themed frame, 420 wide, 20-pixel top bar; height grows with the rows, up to 12 rows
// visible, the rest scroll): per row a field label (150 wide), the control at x 156 (138 wide)
// and a range's value at x 300 (84 wide); btn_Default and btn_Close at the bottom right.
// Control object names: "trk_", "ckb_" or "cb_" followed by the control's id with every
// character other than a letter or digit replaced by '_' ("trk_balance_BRIGHTNESS").
//
// Threads: main (GUI) thread only.
#pragma once

#include <QPoint>
#include <QString>
#include <optional>
#include <vector>

#include "platform/gstgraph/gst_element_controls.h"
#include "theme/themed_window.h"

class QLabel;
class QWidget;

namespace orvista {

class TzelFlatButton;

class Tfrm_VideoCaptureFilterDLG : public TzelThemedDialog {
 public:
  explicit Tfrm_VideoCaptureFilterDLG(gstgraph::TGstElementControls& controls,
                                      QWidget* parent = nullptr);

  // The object name of the widget that edits the control with this id.
  static QString ControlName(const char* prefix, const std::string& id);

  // Puts every control back to its default value (applied at once).
  void btn_DefaultClick();

  TzelFlatButton* btn_Default;
  TzelFlatButton* btn_Close;

 private:
  struct TRow {
    gstgraph::TGstControl Control;
    QWidget* Editor = nullptr;
    QLabel* Value = nullptr;
  };
  void Apply(TRow& row, int64_t value);
  void Show(TRow& row, int64_t value);

  gstgraph::TGstElementControls& Controls;
  std::vector<TRow> Rows;
  bool Filling = false;  // setting widgets from values is not a user change
};

// Shows the dialog modally on controls and frees it: owned by parent, with its top left corner at
// at in parent's coordinates when given (moved inside the screen when it would leave it; otherwise
// where Qt places a dialog). Install it in the source with
//   source.SetFilterDialog([w](auto& c) { RunGstFilterDialog(c, w); });
void RunGstFilterDialog(gstgraph::TGstElementControls& controls, QWidget* parent = nullptr,
                        std::optional<QPoint> at = std::nullopt);

}  // namespace orvista
