// The target tracking marks over the screen image: what the tracker tells the window. The main
// window implements it (the tracking part of it). Every call comes on the main thread, from the
// tracking stage inside ProcessFrame or from a target selection between frames.
#pragma once

#include <cstdint>
#include <vector>

namespace orvista {

class TTrackingView {
 public:
  virtual ~TTrackingView() = default;

  // Positions are img_screen coordinates of the top-left corner of the 64 x 64 mark:
  // img_target (where the drift keeps the target) and img_tracker (where it was last found).
  virtual void TargetMarkerMoved(int32_t x, int32_t y) = 0;
  virtual void TrackerMarkerMoved(int32_t x, int32_t y) = 0;
  // A target was selected at (x, y): both marks move there and become visible; img_targetview
  // shows the template, given as the bytes of a BMP file, and lbl_TargetView becomes visible.
  virtual void TargetSelected(int32_t x, int32_t y, const std::vector<uint8_t>& templateBitmap) = 0;
};

}  // namespace orvista
