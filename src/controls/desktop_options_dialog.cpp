/*
 * Builds a fixed-size modal form and carries the capture options through its controls.
 * RunDesktopOptionsDialog fills them with LoadOptions, blocks in exec and calls StoreOptions only
 * once the dialog is accepted, so until then the caller's options are only read. The resolution
 * travels as a combo box index, which both methods translate on their own.
 */
#include "controls/desktop_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "theme/placement.h"
#include "theme/theme_labels.h"

namespace orvista {

Tfrm_zelDesktopVideoAquisitionSRCDLG::Tfrm_zelDesktopVideoAquisitionSRCDLG(QWidget* parent)
    : TzelThemedDialog(parent) {
  setObjectName(QStringLiteral("frm_zelDesktopVideoAquisitionSRCDLG"));
  setWindowTitle(QStringLiteral("Desktop Image Acquisition Options"));
  setModal(true);
  setFixedSize(371, 150);
  QWidget* client = Client();  // 365 x 110

  Place(new TzelFieldLabel(QStringLiteral("Select Output Resolution:"), client),
        "lbl_CaptureResolution", 8, 9, 142, 14);
  cb_CaptureResolution = Place(new QComboBox(client), "cb_CaptureResolution", 152, 6, 100, 20);
  // The order counts: LoadOptions and StoreOptions address these items by position, so a new or
  // moved item needs both changed.
  cb_CaptureResolution->addItems({QStringLiteral("320x240"), QStringLiteral("640x480")});

  Place(new TzelFieldLabel(QStringLiteral("Scaling method:"), client), "lbl_ScalingMethod", 8, 32,
        142, 14);
  // Both radio buttons are created on the same parent, which makes them exclusive in Qt: checking
  // one unchecks the other.
  rb_Crop =
      Place(new QRadioButton(QStringLiteral("Crop / Center Capture on Black Background"), client),
            "rb_Crop", 20, 48, 330, 16);
  rb_Scale =
      Place(new QRadioButton(QStringLiteral("Stretch Proportional with Black Background"), client),
            "rb_Scale", 20, 66, 330, 16);

  ckb_CaptureMouse = Place(new QCheckBox(QStringLiteral("Capture Mouse Cursor"), client),
                           "ckb_CaptureMouse", 8, 88, 180, 16);

  btn_OK = Place(new QPushButton(QStringLiteral("&OK"), client), "btn_OK", 201, 84, 75, 22);
  btn_OK->setDefault(true);
  btn_Cancel =
      Place(new QPushButton(QStringLiteral("Cancel"), client), "btn_Cancel", 282, 84, 75, 22);
  connect(btn_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrm_zelDesktopVideoAquisitionSRCDLG::LoadOptions(
    const TzelDesktopVideoAquisitionOptions& options) {
  // Only the width is compared. A width of 800 stays at -1, which clears the selection, and
  // StoreOptions then leaves width and height alone.
  int index = -1;
  if (options.OutputWidth == 320) index = 0;
  if (options.OutputWidth == 640) index = 1;
  cb_CaptureResolution->setCurrentIndex(index);
  // Qt ignores unchecking the checked button of an exclusive pair, so both are set: whichever call
  // passes true moves the mark.
  rb_Crop->setChecked(!options.ScaleCapturedFrame);
  rb_Scale->setChecked(options.ScaleCapturedFrame);
  ckb_CaptureMouse->setChecked(options.CaptureMouseCursor);
}

void Tfrm_zelDesktopVideoAquisitionSRCDLG::StoreOptions(
    TzelDesktopVideoAquisitionOptions& options) const {
  switch (cb_CaptureResolution->currentIndex()) {
    case 0:
      options.OutputWidth = 320;
      options.OutputHeight = 240;
      break;
    case 1:
      options.OutputWidth = 640;
      options.OutputHeight = 480;
      break;
    default:
      break;  // no selection keeps the size
  }
  options.ScaleCapturedFrame = rb_Scale->isChecked();
  options.CaptureMouseCursor = ckb_CaptureMouse->isChecked();
}

bool RunDesktopOptionsDialog(TzelDesktopVideoAquisitionOptions& options, QWidget* parent) {
  Tfrm_zelDesktopVideoAquisitionSRCDLG dialog(parent);
  dialog.LoadOptions(options);
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.StoreOptions(options);
  return true;
}

}  // namespace orvista
