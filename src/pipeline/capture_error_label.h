// lbl_CaptureError, the one label over the screen image that shows frame-level problems, and its
// one owner. The queue (unknown format, rendering failure) and the capture step (a file that
// could not be written) report into the owner, each raising and clearing only its own kind of
// problem; the owner shows the highest-ranked problem that is raised and hides the label when
// none is. So a lower-ranked report, a success included, never hides or replaces a higher-ranked
// problem, whichever comes first within a frame.
//
// Main thread only. The main window owns one TCaptureErrorLabel over its label and hands it to
// the queue and to the capture controller.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace orvista {

// In ascending rank.
enum class TCaptureErrorKind {
  CaptureWrite,  // a still or sequence image could not be written
  Format,        // the frame's format code cannot be decoded
  Rendering,     // the screen image could not show the frame; the sources are stopped
};

// The label itself; only TCaptureErrorLabel calls it.
class TCaptureErrorLabelView {
 public:
  virtual ~TCaptureErrorLabelView() = default;
  // Show the label with this caption.
  virtual void ShowCaptureError(const std::string& text) = 0;
  virtual void HideCaptureError() = 0;
};

class TCaptureErrorLabel {
 public:
  explicit TCaptureErrorLabel(TCaptureErrorLabelView& view) : View(view) {}
  TCaptureErrorLabel(const TCaptureErrorLabel&) = delete;
  TCaptureErrorLabel& operator=(const TCaptureErrorLabel&) = delete;

  // Records the problem of this kind (replacing an earlier one of the same kind) and shows it
  // unless a higher-ranked one is raised.
  void Raise(TCaptureErrorKind kind, std::string text);
  // The problem of this kind is over; the label then shows the next raised one, or hides.
  void Clear(TCaptureErrorKind kind);

  bool IsRaised(TCaptureErrorKind kind) const;
  // The caption shown, or nothing while the label is hidden.
  const std::optional<std::string>& Shown() const { return ShownText; }

 private:
  void Update();

  TCaptureErrorLabelView& View;
  std::array<std::optional<std::string>, 3> Raised;
  std::optional<std::string> ShownText;
};

}  // namespace orvista
