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
#include "pipeline/frame_processor.h"
#include "pipeline/frame_view.h"

namespace orvista {

class TScreenWidget;

class TPreviewWindow : public QWidget, public TFrameView {
 public:
  // Takes the sources in list order; the first device of the first source starts at once.
  explicit TPreviewWindow(std::vector<std::unique_ptr<TzelAbstractVideoAquisitionLayer>> sources);
  ~TPreviewWindow() override;

  TFrameProcessor& Processor() { return Queue; }

  // TFrameView
  void FrameCountChanged(int32_t count) override;
  void ScreenResized(int32_t width, int32_t height) override;
  void ScreenUpdated() override;
  void ShowCaptureError(const std::string& text) override;
  void HideCaptureError() override;
  void StopSources() override;
  void ReportError(const std::string& message) override;

 private:
  void FillDeviceList();
  void cb_DevicesChange(int index);
  void btn_SelectFormatClick();
  // The open device's description (DeviceInfo) under the preview panel, unless an error shows.
  void ShowSourceInfo(const TzelAbstractVideoAquisitionLayer& source);
  // A source's error event: shown under the preview panel until another device is picked.
  void ShowSourceError(const std::string& message);

  TFrameProcessor Queue;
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
