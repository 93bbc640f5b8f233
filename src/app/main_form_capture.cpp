// The tool column: still capture, sequence recording with the record indicator, the capture
// settings and overlay texts dialogs.
#include <QCheckBox>
#include <QLabel>

#include "app/main_form.h"
#include "app/screen_widgets.h"
#include "controls/capture_settings_dlg.h"
#include "controls/capture_texts_dlg.h"
#include "theme/image_button.h"

namespace orvista {

void Tfrm_MainForm::ConnectCaptureButtons() {
  connect(btn_Capture, &QAbstractButton::clicked, this, &Tfrm_MainForm::btn_CaptureClick);
  connect(btn_MotionCapturePlay, &QAbstractButton::clicked, this,
          &Tfrm_MainForm::btn_MotionCapturePlayClick);
  connect(btn_MotionCaptureStop, &QAbstractButton::clicked, this,
          &Tfrm_MainForm::btn_MotionCaptureStopClick);
  connect(btn_CaptureSettings, &QAbstractButton::clicked, this,
          &Tfrm_MainForm::btn_CaptureSettingsClick);
  connect(btn_CaptureTexts, &QAbstractButton::clicked, this, &Tfrm_MainForm::btn_CaptureTextsClick);
}

// The controller turns the indicator red at once and keeps it so while a request waits for a
// frame; a refusal is told in the status line until a start succeeds.
void Tfrm_MainForm::btn_CaptureClick() {
  StatusLine.Raise(TStatusKind::CaptureRefusal, CaptureControl.CaptureClick().value_or(""));
}

void Tfrm_MainForm::btn_MotionCapturePlayClick() {
  StatusLine.Raise(TStatusKind::CaptureRefusal,
                   CaptureControl.MotionCapturePlayClick().value_or(""));
}

void Tfrm_MainForm::btn_MotionCaptureStopClick() { CaptureControl.MotionCaptureStopClick(); }

void Tfrm_MainForm::btn_CaptureSettingsClick() {
  if (ExecuteCaptureSettings(CaptureSettings, this))
    lbl_CapturePath->setText(QString::fromStdString(CaptureSettings.CapturePath));
}

void Tfrm_MainForm::btn_CaptureTextsClick() {
  ExecuteCaptureTexts(CaptureSettings.ObjectName, CaptureSettings.ScopeName,
                      CaptureSettings.KAMName, CaptureSettings.AquisitionMethod,
                      CaptureSettings.Author, this);
}

void Tfrm_MainForm::RecordIndicatorChanged(bool red) {
  shp_Record->SetFill(red ? TRecordIndicator::kRecording : TRecordIndicator::kIdle);
}

void Tfrm_MainForm::SequenceRecordingChanged(bool recording) {
  btn_MotionCapturePlay->setVisible(!recording);
  btn_MotionCaptureStop->setVisible(recording);
}

}  // namespace orvista
