// Target tracking: the user selects a 64 x 64 area of the displayed picture; its grey template is
// searched for in every following frame within +-32 pixels of its last position. With image
// drift on, the frame is shifted so that the target stays where it was selected.
//
// Positions are the top-left pixel of the 64 x 64 window, in frame (= img_screen) coordinates.
// Main thread only; a selection made between two frames applies from the next frame.
#pragma once

#include <cstdint>
#include <utility>

#include "image/rgb_texture.h"
#include "pipeline/tracking_view.h"

namespace orvista {

class TTargetTracker {
 public:
  explicit TTargetTracker(TTrackingView& View);

  int32_t TargetX = 0;  // where the target was last found; 0, 0 until a target is selected
  int32_t TargetY = 0;
  int32_t ReferenceX = 0;  // where the drift keeps the target
  int32_t ReferenceY = 0;
  TRGBTexture TargetTemplate;  // 64 x 64 grey; empty until the first selection

  // The tracking stage. Does nothing while the search area (from TargetX - 32 to TargetX + 95,
  // likewise in y) would reach an edge: TargetX - 32 < 0, TargetY - 32 < 0,
  // TargetX + 96 >= width or TargetY + 96 >= height. Otherwise finds the target; with DriftImage
  // the frame is shifted by the target's offset from the reference, without it the reference
  // follows the target. The search always sees the frame before it is shifted.
  void TrackStep(TRGBTexture& Frame, bool DriftImage);

  // The click on the selection mark at (MarkerX, MarkerY): selects the window there in
  // DisplayFrame. A window that reaches past the right or bottom edge (the mark is not held back
  // there) is moved into the frame; a frame smaller than 64 x 64 has no window, and the click is
  // ignored. Returns whether a target was selected.
  bool SelectTarget(int32_t MarkerX, int32_t MarkerY, const TRGBTexture& DisplayFrame);

  // Where the selection mark goes for the cursor at (X, Y) over the picture: centred on the
  // cursor, but with its corner at the cursor within 32 pixels of the left or top edge.
  static std::pair<int32_t, int32_t> MarkerPositionForCursor(int32_t X, int32_t Y);

 private:
  TTrackingView& View;
  TRGBTexture Candidate;  // the reference search's window, kept between frames
};

}  // namespace orvista
