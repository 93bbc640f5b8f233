// The fast camera's frames: a loop of frames rendered once and then cycled, for rates no live
// render keeps up with (1000 frames/s at 640 x 480, 200 at 1920 x 1080). The loop holds frames
// 0 .. Count() - 1 exactly as the renderer makes them, packed in the output format; frame k of
// the stream shows loop frame k % Count(). It is rebuilt when any setting or the format changes.
//
// Memory: at most kSkyLoopBudgetBytes (256 MiB) of frames and at most kSkyLoopMaxFrames of them,
// never fewer than one: 64 frames up to 1280 x 720 in any format and of 1920 x 1080 in all but
// BGR, 43 of 1920 x 1080 BGR, 10 of 3840 x 2160 BGR (16 in GRAY16 and YUY2, 21 in I420, 32 in
// GRAY8).
//
// Threads: one loop is used by one thread at a time (the element's streaming thread, or a test
// or benchmark thread); it holds no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/skysim/sky_formats.h"
#include "platform/skysim/sky_renderer.h"
#include "platform/skysim/sky_settings.h"

namespace orvista::skysim {

inline constexpr size_t kSkyLoopBudgetBytes = size_t{256} << 20;
inline constexpr int32_t kSkyLoopMaxFrames = 64;

// How many frames of this many bytes a loop holds.
int32_t SkyLoopFrameCount(size_t frameBytes);

// Whether the element serves this rate and size from a loop rather than rendering every frame:
// above 60 frames per second, or above 1920 x 1080 pixels.
bool SkyLoopNeeded(int32_t width, int32_t height, double framesPerSecond);

class TSkyLoop {
 public:
  // True when the loop holds these settings' frames in this format.
  bool Matches(const TSkySettings& settings, TSkyFormat format) const;
  // Renders the loop with the renderer (a few hundred milliseconds to seconds at large sizes).
  // Throws std::bad_alloc when the memory cannot be had; the loop is then empty.
  void Build(TSkyRenderer& renderer, const TSkySettings& settings, TSkyFormat format);
  void Clear();

  int32_t Count() const { return FrameCount; }
  const TPackedLayout& Layout() const { return FrameLayout; }
  // Frame `frame` of the stream (loop frame frame % Count()); Count() must be above 0.
  const uint8_t* Frame(uint64_t frame) const {
    return Bytes.data() +
           static_cast<size_t>(frame % static_cast<uint64_t>(FrameCount)) * FrameLayout.FrameBytes;
  }
  // Its bytes: the layout's FrameBytes, or what a compressed frame took (each frame is stored in
  // a slot of the most it can take).
  size_t FrameSize(uint64_t frame) const {
    return Sizes[static_cast<size_t>(frame % static_cast<uint64_t>(FrameCount))];
  }

 private:
  TSkySettings Settings;
  TSkyFormat Format = TSkyFormat::BGR;
  TPackedLayout FrameLayout;
  int32_t FrameCount = 0;
  std::vector<uint8_t> Bytes;
  std::vector<size_t> Sizes;
};

}  // namespace orvista::skysim
