// The sky's behaviour over time: atmospheric seeing (a blur that changes from frame to frame,
// sharp in a few frames and soft in most, and a small image motion) and the slow drift of a
// poorly aligned mount. Every value is a pure function of the settings and the frame number,
// so the same seed gives the same frames however fast they are pulled. Any thread.
#pragma once

#include <cstdint>

#include "platform/skysim/sky_settings.h"

namespace orvista::skysim {

// Number of seeing blur levels; level k is a tent blur of radius BlurRadius(k, height).
inline constexpr int32_t kBlurLevels = 6;

struct TFrameMotion {
  int32_t BlurLevel = 0;  // 0 = as sharp as the optics allow
  int32_t DriftX = 0;     // the mount's drift, frame pixels (rounded)
  int32_t DriftY = 0;
  int32_t JitterX = 0;  // image motion from the seeing, frame pixels
  int32_t JitterY = 0;
  // Where the scene is drawn relative to its rest position: drift plus image motion.
  int32_t OffsetX() const { return DriftX + JitterX; }
  int32_t OffsetY() const { return DriftY + JitterY; }
};

// The box radius of a blur level at a frame height (the blur scales with the frame).
int32_t BlurRadius(int32_t level, int32_t height);

// How far (frame pixels) the scene can move from rest for any seeing and drift setting, plus the
// reach of the widest blur: the margin the scene layers need.
int32_t MaxDisplacement(int32_t width, int32_t height);

// Seeing and drift of one frame. Time is frame / FramesPerSecond. The mount drifts back and
// forth at Drift pixels per second (at 480 lines) over a span of a quarter of the frame height,
// as a periodic error would; the seeing keys follow from Seed.
TFrameMotion MotionForFrame(const TSkySettings& settings, uint64_t frame);

}  // namespace orvista::skysim
