// A TFrameView for tests: records everything the queue tells the window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pipeline/frame_view.h"

namespace orvista::test {

class TRecordingFrameView : public TFrameView {
 public:
  void FrameCountChanged(int32_t count) override { FrameCounts.push_back(count); }
  void ScreenResized(int32_t width, int32_t height) override {
    Resizes.push_back({width, height});
  }
  void ScreenUpdated() override {
    ++ScreenUpdates;
    if (OnScreenUpdated) OnScreenUpdated();
  }
  void ShowCaptureError(const std::string& text) override {
    CaptureError = text;
    CaptureErrorShown = true;
  }
  void HideCaptureError() override { CaptureErrorShown = false; }
  void StopSources() override { ++StopSourcesCalls; }
  void ReportError(const std::string& message) override { Errors.push_back(message); }
  bool CaptureTextsChecked() const override { return CaptureTexts; }
  void ProgressiveCountChanged(int32_t count) override { ProgressiveCounts.push_back(count); }

  std::vector<int32_t> FrameCounts;
  std::vector<std::pair<int32_t, int32_t>> Resizes;
  int ScreenUpdates = 0;
  std::string CaptureError;
  bool CaptureErrorShown = false;
  int StopSourcesCalls = 0;
  std::vector<std::string> Errors;
  bool CaptureTexts = false;
  std::vector<int32_t> ProgressiveCounts;
  // Runs inside ScreenUpdated, i.e. while the queue is busy with a frame.
  std::function<void()> OnScreenUpdated;
};

}  // namespace orvista::test
