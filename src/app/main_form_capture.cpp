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

// The recording kind of the capture settings picks an image sequence or a SER recording.
void Tfrm_MainForm::btn_MotionCapturePlayClick() {
  const bool sequence = CaptureSettings.RecordingKind != kRecordingSerCameraFrames &&
                        CaptureSettings.RecordingKind != kRecordingSerProcessedFrames;
  if (!sequence) StatusLine.Clear(TStatusKind::Notice);
  StatusLine.Raise(
      TStatusKind::CaptureRefusal,
      (sequence ? CaptureControl.MotionCapturePlayClick() : StartSerRecording()).value_or(""));
}

void Tfrm_MainForm::btn_MotionCaptureStopClick() {
  if (SerSession) {
    EndSerRecording();
    return;
  }
  CaptureControl.MotionCaptureStopClick();
}

void Tfrm_MainForm::btn_CaptureSettingsClick() {
  if (ExecuteCaptureSettings(CaptureSettings, this))
    lbl_CapturePath->setText(QString::fromStdString(CaptureSettings.CapturePath));
}

void Tfrm_MainForm::btn_CaptureTextsClick() {
  ExecuteCaptureTexts(CaptureSettings.ObjectName, CaptureSettings.ScopeName,
                      CaptureSettings.KAMName, CaptureSettings.AquisitionMethod,
                      CaptureSettings.Author, this);
}

// A SER recording lights the indicator and shows the stop button as a sequence does.
void Tfrm_MainForm::RecordIndicatorChanged(bool red) {
  ControllerIndicatorRed = red;
  ShowRecordingState();
}

void Tfrm_MainForm::SequenceRecordingChanged(bool recording) {
  SequenceRunning = recording;
  ShowRecordingState();
}

}  // namespace orvista
