// The tap on a source's frames: every frame the open device delivers, handed on from the thread
// that received it, before the hand-off to the main thread and before the queue. A recording of
// camera frames listens here; the display and the queue keep their own rates and rules.
//
// TAP CONTRACT
//   TakeFrame(frame)
//   - Thread: the thread that received the frame from the device (the camera graph's streaming
//     thread, the capture-driver thread while a tap is set, the main thread for the desktop grab).
//     Several threads may call it at once only if several sources are open, which the window
//     never does; an implementation still must be safe for it.
//   - It returns at once: it copies the frame or drops it (and counts the drop), never blocks,
//     never waits for another thread, never throws.
//   - frame.Data is valid only during the call; the bytes are as the frame event's (see
//     video_source.h): code 0 is bottom-up BGR24, "YUY2" and "I420" as there, other codes as the
//     device produced them, rows without padding.
//   - A source calls the tap set last; after SetFrameTap (any value) has returned on the main
//     thread, no thread of the source calls the tap set before it any more, so the old tap may be
//     destroyed then.
//   Setting it: TzelAbstractVideoAquisitionLayer::SetFrameTap(TzelFrameTap*) on the main thread
//   (null removes it; the caller owns the tap). Frames the device delivered but the source lost
//   before the tap while it was set: TapDroppedCount(), any thread (see video_source.h).
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>

namespace orvista {

struct TzelTapFrame {
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t FourCC = 0;        // as the frame event's code
  int32_t BitsPerSample = 8;  // 8, or up to 16 for 16-bit mono and raw formats (little-endian)
  const uint8_t* Data = nullptr;
  size_t Size = 0;            // valid bytes at Data, at least the frame's
  int64_t UtcTicks = 0;       // arrival time: 100 ns ticks since 0001-01-01 UTC
};

// The current UTC time (CLOCK_REALTIME) in the tap's ticks; any thread.
inline int64_t TapTicksNowUtc() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  constexpr int64_t kTicksAtUnixEpoch = 621355968000000000;  // 0001-01-01 to 1970-01-01
  return kTicksAtUnixEpoch + static_cast<int64_t>(t.tv_sec) * 10000000 + t.tv_nsec / 100;
}

class TzelFrameTap {
 public:
  virtual ~TzelFrameTap() = default;
  // See the contract above.
  virtual void TakeFrame(const TzelTapFrame& frame) noexcept = 0;
};

}  // namespace orvista
