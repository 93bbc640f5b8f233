// Recorders for tests: everything the queue tells the window through its screen view, its
// tracking view and the capture error label.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/capture_error_label.h"
#include "pipeline/screen_view.h"
#include "pipeline/tracking_view.h"

namespace orvista::test {

// Implements the three view interfaces in one object, so a test can pass the same recorder
// wherever a view is wanted and then compare what arrived. Most callbacks append to a vector or
// raise a counter, which keeps the order within one kind of call but not between kinds. The
// vectors and counters grow until the test clears them, while Bitmap and CaptureError hold the
// latest value. No lock guards the fields.
class TRecordingFrameView : public TScreenView,
                            public TTrackingView,
                            public TCaptureErrorLabelView {
 public:
  using TPoint = std::pair<int32_t, int32_t>;

  // TScreenView
  void FrameCountChanged(uint64_t count) override { FrameCounts.push_back(count); }
  void ScreenResized(int32_t width, int32_t height) override { Resizes.push_back({width, height}); }
  void ScreenUpdated() override {
    // Counted before the hook runs, so a hook reading ScreenUpdates sees the current update
    // included. The hook is tested first because calling an empty std::function throws.
    ++ScreenUpdates;
    if (OnScreenUpdated) OnScreenUpdated();
  }
  void StopSources() override { ++StopSourcesCalls; }
  void ReportError(const std::string& message) override { Errors.push_back(message); }
  // Leaves Errors as it is, so messages reported earlier can still be checked.
  void ClearError() override { ++ErrorClears; }
  void ProgressiveCountChanged(int32_t count) override { ProgressiveCounts.push_back(count); }
  void FocusFactorChanged(const std::string& text) override { FocusLabels.push_back(text); }

  // TTrackingView
  void TargetMarkerMoved(int32_t x, int32_t y) override { Targets.push_back({x, y}); }
  void TrackerMarkerMoved(int32_t x, int32_t y) override { Trackers.push_back({x, y}); }
  void TargetSelected(int32_t x, int32_t y, const std::vector<uint8_t>& bitmap) override {
    // Selections gains an entry for each call but Bitmap is replaced, so Bitmap belongs to the
    // last entry.
    Selections.push_back({x, y});
    Bitmap = bitmap;
  }

  // TCaptureErrorLabelView
  void ShowCaptureError(const std::string& text) override {
    CaptureError = text;
    CaptureErrorShown = true;
  }
  // Keeps the text, so a test can still read the last caption after it was hidden.
  void HideCaptureError() override { CaptureErrorShown = false; }

  std::vector<uint64_t> FrameCounts;
  std::vector<std::pair<int32_t, int32_t>> Resizes;
  int ScreenUpdates = 0;
  int StopSourcesCalls = 0;
  std::vector<std::string> Errors;
  int ErrorClears = 0;
  std::vector<int32_t> ProgressiveCounts;
  std::vector<std::string> FocusLabels;
  // Runs inside ScreenUpdated, i.e. while the queue is busy with a frame.
  std::function<void()> OnScreenUpdated;

  std::vector<TPoint> Targets, Trackers, Selections;
  std::vector<uint8_t> Bitmap;

  std::string CaptureError;  // the last caption shown
  bool CaptureErrorShown = false;
};

}  // namespace orvista::test
