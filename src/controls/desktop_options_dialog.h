// The options dialog of the desktop source: output resolution, fitting method, mouse cursor.
// A plain modal Qt dialog (371 x 150, fixed size); controls carry their names as object names.
#pragma once

#include <QDialog>

#include "capture/desktop_source_options.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace orvista {

class Tfrm_zelDesktopVideoAquisitionSRCDLG : public QDialog {
 public:
  explicit Tfrm_zelDesktopVideoAquisitionSRCDLG(QWidget* parent = nullptr);

  // Sets the controls from options: item 0 for width 320, item 1 for 640 (no selection
  // otherwise), rb_Scale or rb_Crop, ckb_CaptureMouse.
  void LoadOptions(const TzelDesktopVideoAquisitionOptions& options);
  // Writes the controls into options: item 0 = 320 x 240, item 1 = 640 x 480, no selection leaves
  // the size; ScaleCapturedFrame = rb_Scale checked; CaptureMouseCursor = ckb_CaptureMouse checked.
  void StoreOptions(TzelDesktopVideoAquisitionOptions& options) const;

  QComboBox* cb_CaptureResolution;
  QRadioButton* rb_Crop;
  QRadioButton* rb_Scale;
  QCheckBox* ckb_CaptureMouse;
  QPushButton* btn_OK;
  QPushButton* btn_Cancel;
};

// Creates the dialog, shows it modally on options and frees it. OK stores the controls into
// options and returns true; Cancel (or closing the dialog) leaves options as they were and returns
// false. Install it in the source with
//   source.SetOptionsDialog([w](auto& o) { return RunDesktopOptionsDialog(o, w); });
bool RunDesktopOptionsDialog(TzelDesktopVideoAquisitionOptions& options, QWidget* parent = nullptr);

}  // namespace orvista
