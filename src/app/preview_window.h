// The program's window while the full main window is being built: a device list over every
// source, the processing queue's screen image, the frame counter and the capture error label.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <vector>

#include "capture/video_source.h"
#include "output/orvista_settings.h"
#include "pipeline/capture_error_label.h"
#include "pipeline/frame_processor.h"
#include "pipeline/screen_view.h"
#include "pipeline/tracking_view.h"

namespace orvista {

class TScreenWidget;

// Threads: everything, the frame event included, runs on the Qt main thread.
class TPreviewWindow : public QWidget,
                       public TScreenView,
                       public TTrackingView,
                       public TCaptureErrorLabelView {
 public:
  // Takes the sources in list order; the first device of the first source starts at once.
  explicit TPreviewWindow(std::vector<std::unique_ptr<TzelAbstractVideoAquisitionLayer>> sources);
  ~TPreviewWindow() override;

  TFrameProcessor& Processor() { return Queue; }

  // Start-up: fixes the settings folder and loads the capture settings from it (defaults when
  // there is no file); from then on closing the window saves them there. A file that cannot be
  // loaded is moved aside under a free name (or, failing that, kept and never overwritten this
  // session) and the window's status line says so. Without this call no settings file is read or
  // written.
  void UseSettingsFolder(const TFolderResolver& folders);
  const TOrvistaSettings& Settings() const { return CaptureSettings; }

  // TScreenView
  void FrameCountChanged(int32_t count) override;
  void ScreenResized(int32_t width, int32_t height) override;
  void ScreenUpdated() override;
  void StopSources() override;
  void ReportError(const std::string& message) override;
  bool CaptureTextsChecked() const override { return false; }
  // No control panels and no frame information labels in this window yet.
  void ProgressiveCountChanged(int32_t) override {}
  void FocusFactorChanged(const std::string&) override {}

  // TTrackingView: this window has no tracking marks yet.
  void TargetMarkerMoved(int32_t, int32_t) override {}
  void TrackerMarkerMoved(int32_t, int32_t) override {}
  void TargetSelected(int32_t, int32_t, const std::vector<uint8_t>&) override {}

  // TCaptureErrorLabelView: lbl_CaptureError, driven only by ErrorLabel.
  void ShowCaptureError(const std::string& text) override;
  void HideCaptureError() override;

 protected:
  // Saves the capture settings (see UseSettingsFolder).
  void closeEvent(QCloseEvent* event) override;

 private:
  void FillDeviceList();
  void cb_DevicesChange(int index);
  void btn_SelectFormatClick();
  // The open device's description (DeviceInfo) under the preview panel, unless an error shows.
  void ShowSourceInfo(const TzelAbstractVideoAquisitionLayer& source);
  // A source's error event: shown under the preview panel until another device is picked.
  void ShowSourceError(const std::string& message);

  // The one owner of lbl_CaptureError; the queue and the capture steps report into it.
  TCaptureErrorLabel ErrorLabel{*this};
  TFrameProcessor Queue;
  TOrvistaSettings CaptureSettings;
  std::string SettingsFile;
  bool SaveSettingsAtClose = false;
  std::vector<std::unique_ptr<TzelAbstractVideoAquisitionLayer>> Sources;
  // Each entry of cb_Devices: the owning source and the device's index in that source's list
  // (by index, because two windows may carry the same name).
  std::vector<std::pair<TzelAbstractVideoAquisitionLayer*, int32_t>> DeviceEntries;
  QComboBox* cb_Devices = nullptr;
  QPushButton* btn_SelectFormat = nullptr;
  TScreenWidget* img_screen = nullptr;
  QLabel* lbl_FrameCount = nullptr;
  QLabel* lbl_CaptureError = nullptr;
  QLabel* lbl_Status = nullptr;
  // The sources show their own live previews on windows of their own inside this panel, at the
  // rectangle (1, 16, 320, 240) under its "Captured Frame" title strip.
  QWidget* pnl_Capture = nullptr;
  QLabel* lbl_SourceStatus = nullptr;
  bool SourceErrorShown = false;
};

}  // namespace orvista
