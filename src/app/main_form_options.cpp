// The four option buttons with their re-enable timer (the preview, the frame information, the
// performance counters window and the SIMD switch), the help button and the alignment guides.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>

#include "app/alignment_guides.h"
#include "app/main_form.h"
#include "app/screen_widgets.h"
#include "diagnostics/perf_counters_dlg.h"
#include "product_info.h"
#include "theme/image_button.h"
#include "theme/option_button.h"
#include "theme/titled_panel.h"

namespace orvista {

QUrl Tfrm_MainForm::ManualUrl() {
  return QUrl::fromLocalFile(
      QDir(QCoreApplication::applicationDirPath()).filePath(product::kManualRelativePath));
}

void Tfrm_MainForm::ConnectOptionButtons() {
  tmr_optionbuttons.setObjectName(QStringLiteral("tmr_optionbuttons"));
  // Found by name like the controls; as a member it leaves its parent before the parent goes.
  tmr_optionbuttons.setParent(this);
  tmr_optionbuttons.setInterval(kOptionButtonDelayMs);
  connect(&tmr_optionbuttons, &QTimer::timeout, this, &Tfrm_MainForm::tmr_optionbuttonsTimer);
  connect(btn_ShowCaptureWindow, &QAbstractButton::clicked, this, [this] {
    OptionButtonClicked(btn_ShowCaptureWindow,
                        [this](bool down) { btn_ShowCaptureWindowClick(down); });
  });
  connect(btn_FrameInformation, &QAbstractButton::clicked, this, [this] {
    OptionButtonClicked(btn_FrameInformation,
                        [this](bool down) { btn_FrameInformationClick(down); });
  });
  connect(btn_PerformanceCounters, &QAbstractButton::clicked, this, [this] {
    OptionButtonClicked(btn_PerformanceCounters,
                        [this](bool down) { btn_PerformanceCountersClick(down); });
  });
  connect(btn_UseSIMD, &QAbstractButton::clicked, this, [this] {
    OptionButtonClicked(btn_UseSIMD, [this](bool down) { btn_UseSIMDClick(down); });
  });

  OpenDocument = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  connect(btn_help, &QAbstractButton::clicked, this, &Tfrm_MainForm::btn_helpClick);
  connect(Image12, &QAbstractButton::clicked, this, &Tfrm_MainForm::Image12Click);
  connect(ckb_Overlay, &QCheckBox::toggled, this, &Tfrm_MainForm::ckb_OverlayChange);
  connect(ckb_CaptureTexts, &QCheckBox::toggled, this, &Tfrm_MainForm::ckb_OverlayChange);
  connect(ckb_CaptureTexts, &QCheckBox::toggled, this,
          [this](bool checked) { Queue.SetCaptureTexts(checked); });
}

void Tfrm_MainForm::OptionButtonClicked(TzelOptionButton* button,
                                        const std::function<void(bool)>& act) {
  // The button takes its next click only after the timer's tick.
  button->setEnabled(false);
  act(button->isChecked());
  // Enabling a running timer leaves its tick where it was: a second button clicked meanwhile is
  // released with the first, never later.
  if (!tmr_optionbuttons.isActive()) tmr_optionbuttons.start();
}

void Tfrm_MainForm::tmr_optionbuttonsTimer() {
  for (TzelOptionButton* button :
       {btn_ShowCaptureWindow, btn_FrameInformation, btn_PerformanceCounters, btn_UseSIMD})
    if (!button->isEnabled()) button->setEnabled(true);
  tmr_optionbuttons.stop();
}

void Tfrm_MainForm::btn_ShowCaptureWindowClick(bool down) {
  // Up: only the title strip shows, below the status strip; the preview is cut off.
  pnl_Capture->setGeometry(down ? kPreviewShown : kPreviewStrip);
}

void Tfrm_MainForm::btn_FrameInformationClick(bool down) {
  lbl_FocusFactor_Caption->setVisible(down);
  lbl_FocusFactor->setVisible(down);
}

void Tfrm_MainForm::btn_PerformanceCountersClick(bool down) {
  if (!down) {
    ClosePerfCounters();
    return;
  }
  // The window's own close button puts the toggle up and clicks it, so the toggle and the
  // window never disagree; the window goes once that click has been handled.
  ShowPerfCounters(Queue.ProcessingGraph(), this, [this] {
    btn_PerformanceCounters->setChecked(false);
    OptionButtonClicked(btn_PerformanceCounters,
                        [this](bool down) { btn_PerformanceCountersClick(down); });
  });
}

void Tfrm_MainForm::btn_UseSIMDClick(bool down) { Queue.SetSIMD(down ? 1 : 0); }

void Tfrm_MainForm::btn_helpClick() {
  const QUrl manual = ManualUrl();
  if (OpenDocument && OpenDocument(manual)) {
    StatusLine.Clear(TStatusKind::Notice);
    return;
  }
  // Without a browser the click would show nothing at all: say where the manual is.
  StatusLine.Raise(TStatusKind::Notice,
                   "No web browser could be started to show the user manual; it is at " +
                       QDir::toNativeSeparators(manual.toLocalFile()).toStdString());
}

void Tfrm_MainForm::Image12Click() { ckb_Overlay->toggle(); }

void Tfrm_MainForm::ckb_OverlayChange() {
  if (!ckb_Overlay->isChecked()) {
    img_overlay->hide();
    return;
  }
  DrawAlignmentGuides(Queue.Overlay());
  img_overlay->show();
  img_overlay->update();
}

}  // namespace orvista
