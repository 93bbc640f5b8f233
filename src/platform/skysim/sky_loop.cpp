/*
 * Renders the first frames of a scene and stores them packed in one buffer, as many as a byte
 * budget and a frame limit allow.
 */
#include "platform/skysim/sky_loop.h"

#include <algorithm>

namespace orvista::skysim {

// At least one frame is kept even when it exceeds the budget.
int32_t SkyLoopFrameCount(size_t frameBytes) {
  if (frameBytes == 0) return kSkyLoopMaxFrames;
  const size_t fit = kSkyLoopBudgetBytes / frameBytes;
  return static_cast<int32_t>(std::clamp<size_t>(fit, 1, static_cast<size_t>(kSkyLoopMaxFrames)));
}

bool SkyLoopNeeded(int32_t width, int32_t height, double framesPerSecond) {
  // Exactly 1920 x 1080 at 60 frames per second gives false.
  return framesPerSecond > 60.0 || int64_t{width} * height > int64_t{1920} * 1080;
}

bool TSkyLoop::Matches(const TSkySettings& settings, TSkyFormat format) const {
  return FrameCount > 0 && format == Format && settings == Settings;
}

void TSkyLoop::Clear() {
  FrameCount = 0;
  // Assigning a new vector releases the memory, which clear() would keep.
  Bytes = std::vector<uint8_t>();
  Sizes = std::vector<size_t>();
}

void TSkyLoop::Build(TSkyRenderer& renderer, const TSkySettings& settings, TSkyFormat format) {
  Clear();
  const TPackedLayout layout = PackedLayout(format, settings.Width, settings.Height);
  const int32_t count = SkyLoopFrameCount(layout.FrameBytes);
  Bytes.resize(layout.FrameBytes * static_cast<size_t>(count));
  Sizes.resize(static_cast<size_t>(count));
  TSkyFrame frame;
  for (int32_t k = 0; k < count; ++k) {
    renderer.Render(settings, static_cast<uint64_t>(k), frame);
    // Slots are FrameBytes apart; Sizes records how much of each is used.
    Sizes[static_cast<size_t>(k)] =
        PackFrame(frame, format, Bytes.data() + static_cast<size_t>(k) * layout.FrameBytes);
  }
  Settings = settings;
  Format = format;
  FrameLayout = layout;
  // Set last, so Matches stays false until every frame is stored.
  FrameCount = count;
}

}  // namespace orvista::skysim
