// The options of the desktop source that its settings dialog edits, and the seam through which the
// source runs that dialog: the capture library has no widgets, so the program installs a function
// that shows the real dialog (src/controls) and tests may install the same one.
#pragma once

#include <cstdint>
#include <functional>

namespace orvista {

struct TzelDesktopVideoAquisitionOptions {
  int32_t OutputWidth = 640;
  int32_t OutputHeight = 480;
  bool ScaleCapturedFrame = true;  // false: centre at own size and crop
  bool CaptureMouseCursor = true;
};

// Runs the modal options dialog on options; returns true for OK (options updated), false for
// Cancel (options unchanged).
using TzelDesktopOptionsDialog = std::function<bool(TzelDesktopVideoAquisitionOptions& options)>;

}  // namespace orvista
