// The hand-off of frames from the INDI client library's network thread to the main thread: one
// buffer, reused from frame to frame, guarded by a try-lock that neither side ever waits for, as
// the camera graph's sample hand-off (dx_sample_handoff.h).
//
//   OnFrame (network thread): when the main thread holds the buffer, the frame is dropped and
//     counted. Otherwise it is copied into the buffer, replacing a frame not yet delivered (also
//     counted), and marked not consumed.
//   OnError (network thread): a frame that could not be read leaves its message instead (under
//     the same try-lock; dropped when the buffer is held). A message waits beside a frame: the
//     next Deliver hands out both, the message first.
//   Deliver (main thread, the delivery tick): when nothing waits or the network thread holds the
//     buffer, nothing happens. Otherwise the waiting message and frame are handed out, holding
//     the buffer, and marked consumed.
// So each tick delivers at most one frame, only the newest, and each at most once. The buffer
// grows when a frame is larger than any before and is never reallocated otherwise.
//
// Threads: OnFrame and OnError on one thread at a time; Deliver and Discard on the main thread;
// the counters from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvista {

class TzelIndiFrameHandOff {
 public:
  // False when the frame was dropped (buffer busy, or no memory for it).
  bool OnFrame(int32_t width, int32_t height, uint32_t fourcc, const uint8_t* data,
               uint32_t size) noexcept;
  // False when the message was dropped (buffer busy).
  bool OnError(std::string_view message) noexcept;

  // Calls error(message) when a message waits, then deliver(width, height, fourcc, data, size)
  // when a frame waits, while holding the buffer; both are consumed first (also when a call
  // throws; the exception goes on to the caller). True when anything was handed out.
  template <class F, class E>
  bool Deliver(F&& deliver, E&& error);

  // Forgets what waits (a closed device's last frame is never delivered later); a frame that
  // waited counts as replaced.
  void Discard() noexcept;

  // Frames copied; frames dropped because the buffer was busy; frames replaced before they were
  // delivered; buffer allocations.
  uint64_t StoredCount() const { return Stored.load(std::memory_order_relaxed); }
  uint64_t DroppedCount() const { return Dropped.load(std::memory_order_relaxed); }
  uint64_t ReplacedCount() const { return Replaced.load(std::memory_order_relaxed); }
  uint64_t AllocationCount() const { return Allocations.load(std::memory_order_relaxed); }

 private:
  struct THold {
    std::atomic_flag& Flag;
    ~THold() { Flag.clear(std::memory_order_release); }
  };

  std::atomic_flag Busy = ATOMIC_FLAG_INIT;
  // Guarded by Busy:
  std::unique_ptr<uint8_t[]> Buffer;
  uint32_t Capacity = 0;
  uint32_t Size = 0;
  bool Consumed = true;
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t FourCC = 0;
  std::string Message;  // capacity kept: a message of the usual length allocates once
  bool MessageWaiting = false;

  std::atomic<uint64_t> Stored{0};
  std::atomic<uint64_t> Dropped{0};
  std::atomic<uint64_t> Replaced{0};
  std::atomic<uint64_t> Allocations{0};
};

template <class F, class E>
bool TzelIndiFrameHandOff::Deliver(F&& deliver, E&& error) {
  if (Busy.test_and_set(std::memory_order_acquire)) return false;
  THold hold{Busy};
  const bool message = MessageWaiting;
  const bool frame = !Consumed && Size != 0;
  MessageWaiting = false;
  Consumed = true;  // before the calls: a handler that throws does not get the same frame again
  if (message) error(std::string_view(Message));
  if (frame) deliver(Width, Height, FourCC, static_cast<const uint8_t*>(Buffer.get()), Size);
  return message || frame;
}

}  // namespace orvista
