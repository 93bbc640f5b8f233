// The options dialog of the desktop source: output resolution, fitting method, mouse cursor.
// Modal, created for one call.
//
// Layout (themed frame, 371 x 150 outer size, caption "Desktop Image Acquisition Options"; client
// coordinates, the client area is 365 x 110):
//   "Select Output Resolution:" (8, 9)   cb_CaptureResolution (152, 6, 100 x 20)
//   "Scaling method:" (8, 32)            rb_Crop (20, 48), rb_Scale (20, 66)
//   ckb_CaptureMouse (8, 88)             btn_OK (201, 84), btn_Cancel (282, 84), 75 x 22 each
// Controls carry their names as object names.
//
// Threads: main (GUI) thread only.
#pragma once

#include "capture/desktop_source_options.h"
#include "theme/themed_window.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace orvista {

class Tfrm_zelDesktopVideoAquisitionSRCDLG : public TzelThemedDialog {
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
// false (the frame's close button and Escape count as Cancel). Install it in the source with
//   source.SetOptionsDialog([w](auto& o) { return RunDesktopOptionsDialog(o, w); });
bool RunDesktopOptionsDialog(TzelDesktopVideoAquisitionOptions& options, QWidget* parent = nullptr);

}  // namespace orvista
