// The program's window while the full main window is being built: it shows the processing
// queue's screen image fed by a video source, the frame counter and the capture error label.
#pragma once

#include <QLabel>
#include <QWidget>
#include <memory>

#include "capture/video_source.h"
#include "pipeline/frame_processor.h"
#include "pipeline/frame_view.h"

namespace orvista {

class TScreenWidget;

class TPreviewWindow : public QWidget, public TFrameView {
 public:
  explicit TPreviewWindow(std::unique_ptr<TzelAbstractVideoAquisitionLayer> source);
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
  TFrameProcessor Queue;
  std::unique_ptr<TzelAbstractVideoAquisitionLayer> Source;
  TScreenWidget* img_screen = nullptr;
  QLabel* lbl_FrameCount = nullptr;
  QLabel* lbl_CaptureError = nullptr;
  QLabel* lbl_Status = nullptr;
};

}  // namespace orvista
