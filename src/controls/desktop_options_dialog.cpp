/*
 * Edits capture options through controls that act as a working copy. RunDesktopOptionsDialog is
 * the whole path: load the options, run the dialog, and store them back only after acceptance.
 * Loading picks the resolution by width alone, while storing writes width and height as a pair.
 */
#include "controls/desktop_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace orvista {
namespace {

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(x, y, 150, 21);
  return label;
}

}  // namespace

Tfrm_zelDesktopVideoAquisitionSRCDLG::Tfrm_zelDesktopVideoAquisitionSRCDLG(QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("frm_zelDesktopVideoAquisitionSRCDLG"));
  setWindowTitle(QStringLiteral("Desktop Image Acquisition Options"));
  setModal(true);
  setFixedSize(371, 150);

  AddLabel(this, "lbl_CaptureResolution", QStringLiteral("Select Output Resolution:"), 8, 8);
  cb_CaptureResolution = new QComboBox(this);
  cb_CaptureResolution->setObjectName(QStringLiteral("cb_CaptureResolution"));
  // The order is a contract: LoadOptions and StoreOptions refer to these entries by index, 0 and
  // 1.
  cb_CaptureResolution->addItems({QStringLiteral("320x240"), QStringLiteral("640x480")});
  cb_CaptureResolution->setGeometry(160, 8, 100, 21);

  AddLabel(this, "lbl_ScalingMethod", QStringLiteral("Scaling method:"), 8, 36);
  // Radio buttons with the same parent exclude each other by default, so these two need no button
  // group.
  rb_Crop = new QRadioButton(QStringLiteral("Crop / Center Capture on Black Background"), this);
  rb_Crop->setObjectName(QStringLiteral("rb_Crop"));
  rb_Crop->setGeometry(24, 56, 330, 19);
  rb_Scale = new QRadioButton(QStringLiteral("Stretch Proportional with Black Background"), this);
  rb_Scale->setObjectName(QStringLiteral("rb_Scale"));
  rb_Scale->setGeometry(24, 76, 330, 19);

  ckb_CaptureMouse = new QCheckBox(QStringLiteral("Capture Mouse Cursor"), this);
  ckb_CaptureMouse->setObjectName(QStringLiteral("ckb_CaptureMouse"));
  ckb_CaptureMouse->setGeometry(8, 100, 200, 19);

  btn_OK = new QPushButton(QStringLiteral("&OK"), this);
  btn_OK->setObjectName(QStringLiteral("btn_OK"));
  btn_OK->setGeometry(206, 120, 75, 25);
  btn_OK->setDefault(true);
  btn_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
  btn_Cancel->setGeometry(288, 120, 75, 25);
  connect(btn_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrm_zelDesktopVideoAquisitionSRCDLG::LoadOptions(
    const TzelDesktopVideoAquisitionOptions& options) {
  // Index -1 clears the selection. A width of 800 therefore shows no entry, and StoreOptions then
  // leaves 800 and its height alone unless the user picks one.
  int index = -1;
  if (options.OutputWidth == 320) index = 0;
  if (options.OutputWidth == 640) index = 1;
  cb_CaptureResolution->setCurrentIndex(index);
  // Qt ignores unchecking the checked button of an exclusive pair, so when rb_Crop was checked it
  // is the next line that clears it.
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
  // Reading one button is enough, as checking rb_Crop unchecks rb_Scale.
  options.ScaleCapturedFrame = rb_Scale->isChecked();
  options.CaptureMouseCursor = ckb_CaptureMouse->isChecked();
}

bool RunDesktopOptionsDialog(TzelDesktopVideoAquisitionOptions& options, QWidget* parent) {
  // Lives on the stack, so it is destroyed on both returns; its destructor also detaches it from
  // parent, which will not delete it again.
  Tfrm_zelDesktopVideoAquisitionSRCDLG dialog(parent);
  dialog.LoadOptions(options);
  // Escape and the window's close button end in a rejection too, so options is written only after
  // this test.
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.StoreOptions(options);
  return true;
}

}  // namespace orvista
