// What the processing queue tells the window that shows its screen image: the frame counter, the
// screen's size and repaints, the frame information labels, stage errors, and the request to stop
// the sources after a rendering failure. The main window implements it (the screen and status
// part of it). Every call comes on the main thread from inside ProcessFrame or one of the
// queue's handlers.
//
// lbl_CaptureError is not here: the queue reports into TCaptureErrorLabel, the label's one owner.
// The tracking marks are in TTrackingView.
#pragma once

#include <cstdint>
#include <string>

namespace orvista {

class TScreenView {
 public:
  virtual ~TScreenView() = default;

  // lbl_FrameCount shows the decimal count.
  virtual void FrameCountChanged(uint64_t count) = 0;
  // The screen images took a new frame size (they are already resized and black); the window
  // shows them at that size through its view mapping.
  virtual void ScreenResized(int32_t width, int32_t height) = 0;
  // img_screen's image changed and should be repainted.
  virtual void ScreenUpdated() = 0;
  // Stop every source with an open device.
  virtual void StopSources() = 0;
  // An error raised inside a stage ended the frame (or a switch could not be applied); show it
  // to the user in the window.
  virtual void ReportError(const std::string& message) = 0;
  // A frame ran through every stage after a stage error was reported: the error's cause has
  // ended, and the window may take the message down. Called once per reported error.
  virtual void ClearError() = 0;
  // Switch code 18: the panels show the progressive stacking count.
  virtual void ProgressiveCountChanged(int32_t count) = 0;
  // lbl_FocusFactor shows the smoothed focus factor ("12.35").
  virtual void FocusFactorChanged(const std::string& text) = 0;
};

}  // namespace orvista
