// What the processing queue needs from the window that shows it: the labels it writes, the
// screen image's repaint, and the sources it stops after a rendering failure. The main window
// implements it; tests implement it with a recorder. Every call comes on the main thread from
// inside ProcessFrame or one of the queue's handlers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvista {

class TFrameView {
 public:
  virtual ~TFrameView() = default;

  // lbl_FrameCount shows the decimal count.
  virtual void FrameCountChanged(int32_t count) = 0;
  // img_screen and img_overlay took a new size (their images are already resized and black).
  virtual void ScreenResized(int32_t width, int32_t height) = 0;
  // img_screen's image changed and should be repainted.
  virtual void ScreenUpdated() = 0;
  // lbl_CaptureError: show with this caption, or hide.
  virtual void ShowCaptureError(const std::string& text) = 0;
  virtual void HideCaptureError() = 0;
  // Stop every source with an open device (video for windows, desktop, camera graph order).
  virtual void StopSources() = 0;
  // An error raised inside a stage ended the frame; show it to the user.
  virtual void ReportError(const std::string& message) = 0;
  // Whether ckb_CaptureTexts is checked.
  virtual bool CaptureTextsChecked() const { return false; }
  // Switch code 18: the panels show the progressive stacking count.
  virtual void ProgressiveCountChanged(int32_t count) { (void)count; }
  // shp_Record: red while a still capture is pending or a sequence is recording, else grey.
  virtual void RecordIndicatorChanged(bool red) { (void)red; }
  // A sequence recording started (stop button shown, start button hidden) or stopped.
  virtual void SequenceRecordingChanged(bool recording) { (void)recording; }
  // lbl_FocusFactor shows the smoothed focus factor ("12.35").
  virtual void FocusFactorChanged(const std::string& text) { (void)text; }
  // Target tracking marks, in img_screen coordinates (top-left corner of the 64 x 64 mark):
  // img_target (where the drift keeps the target) and img_tracker (where it was last found).
  virtual void TargetMarkerMoved(int32_t x, int32_t y) { (void)x, (void)y; }
  virtual void TrackerMarkerMoved(int32_t x, int32_t y) { (void)x, (void)y; }
  // A target was selected at (x, y): both marks move there and become visible; img_targetview
  // shows the template, given as the bytes of a BMP file, and lbl_TargetView becomes visible.
  virtual void TargetSelected(int32_t x, int32_t y, const std::vector<uint8_t>& templateBitmap) {
    (void)x, (void)y, (void)templateBitmap;
  }
};

}  // namespace orvista

namespace orvista {

// A view that shows nothing: for benchmarks and headless runs.
class TSilentFrameView : public TFrameView {
 public:
  void FrameCountChanged(int32_t) override {}
  void ScreenResized(int32_t, int32_t) override {}
  void ScreenUpdated() override {}
  void ShowCaptureError(const std::string&) override {}
  void HideCaptureError() override {}
  void StopSources() override {}
  void ReportError(const std::string&) override {}
};

}  // namespace orvista
