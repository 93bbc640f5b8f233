/*
 * Carries a target's position from frame to frame. SelectTarget sets the template, position and
 * reference; TrackStep then searches around the position and stores what it finds as the next
 * start. The view is told after the state has changed.
 */
#include "pipeline/target_tracker.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "image/bmp_writer.h"
#include "pipeline/drift.h"
#include "pipeline/target_search.h"

namespace orvista {

TTargetTracker::TTargetTracker(TTrackingView& view) : View(view) {}

void TTargetTracker::TrackStep(TRGBTexture& Frame, bool DriftImage) {
  const int64_t x = TargetX, y = TargetY;
  // Also stops the step before any selection, since 0 - 32 is negative.
  if (x - kSearchRadius < 0 || y - kSearchRadius < 0 || x + 96 >= Frame.Width() ||
      y + 96 >= Frame.Height())
    return;
  int32_t nx = 0, ny = 0;
  SearchTarget(Frame, TargetTemplate, TargetX - kSearchRadius, TargetY - kSearchRadius, nx, ny,
               Candidate);
  if (DriftImage) {
    // Found at 110 with the reference at 100, the offset is 10; the reference itself stays.
    DriftFrame(Frame, nx - ReferenceX, ny - ReferenceY);
  } else {
    ReferenceX = nx;
    ReferenceY = ny;
  }
  TargetX = nx;
  TargetY = ny;
  View.TrackerMarkerMoved(nx, ny);
  if (!DriftImage) View.TargetMarkerMoved(nx, ny);
}

bool TTargetTracker::SelectTarget(int32_t MarkerX, int32_t MarkerY,
                                  const TRGBTexture& DisplayFrame) {
  const int32_t w = DisplayFrame.Width(), h = DisplayFrame.Height();
  // Must precede the clamps, whose upper bound would otherwise be negative.
  if (w < kTemplateSize || h < kTemplateSize) return false;
  const int32_t x = std::clamp(MarkerX, 0, w - kTemplateSize);
  const int32_t y = std::clamp(MarkerY, 0, h - kTemplateSize);
  TargetX = ReferenceX = x;
  TargetY = ReferenceY = y;
  ExtractTemplate(DisplayFrame, TargetTemplate, x, y);

  std::stringstream stream;
  WriteBitmap(TargetTemplate.Image, stream);
  const std::string bytes = stream.str();
  View.TargetSelected(x, y, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return true;
}

std::pair<int32_t, int32_t> TTargetTracker::MarkerPositionForCursor(int32_t X, int32_t Y) {
  const int32_t half = kTemplateSize / 2;
  // X = 31 stays 31, while X = 32 gives 0.
  return {X < half ? X : X - half, Y < half ? Y : Y - half};
}

}  // namespace orvista
