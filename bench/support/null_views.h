// Views of the queue that show nothing, for benchmarks that run the queue without a window.
// Main thread only, like the queue that calls them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/capture_error_label.h"
#include "pipeline/screen_view.h"
#include "pipeline/tracking_view.h"

namespace orvista::bench {

class TNullScreenView : public TScreenView {
 public:
  void FrameCountChanged(uint64_t) override {}
  void ScreenResized(int32_t, int32_t) override {}
  void ScreenUpdated() override {}
  void StopSources() override {}
  void ReportError(const std::string& message) override { Errors.push_back(message); }
  void ClearError() override {}
  void ProgressiveCountChanged(int32_t) override {}
  void FocusFactorChanged(const std::string&) override {}
  std::vector<std::string> Errors;  // every stage error reported
};

class TNullTrackingView : public TTrackingView {
 public:
  void TargetMarkerMoved(int32_t, int32_t) override {}
  void TrackerMarkerMoved(int32_t, int32_t) override {}
  void TargetSelected(int32_t, int32_t, const std::vector<uint8_t>&) override {}
};

class TNullErrorView : public TCaptureErrorLabelView {
 public:
  void ShowCaptureError(const std::string&) override { Shown = true; }
  void HideCaptureError() override {}
  bool Shown = false;  // the queue refused a frame's format at least once
};

}  // namespace orvista::bench
