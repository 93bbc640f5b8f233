#include "capture/indi_frame_handoff.h"

#include <cstring>
#include <new>

namespace orvista {

bool TzelIndiFrameHandOff::OnFrame(int32_t width, int32_t height, uint32_t fourcc,
                                   const uint8_t* data, uint32_t size) noexcept {
  if (Busy.test_and_set(std::memory_order_acquire)) {
    Dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  THold hold{Busy};
  if (size == 0 || data == nullptr) return false;
  if (size > Capacity) {
    Buffer.reset();
    Capacity = 0;
    Size = 0;
    Consumed = true;
    Buffer.reset(new (std::nothrow) uint8_t[size]);
    if (!Buffer) {  // no memory: this frame is lost, the next one tries again
      Dropped.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    Capacity = size;
    Allocations.fetch_add(1, std::memory_order_relaxed);
  }
  if (!Consumed) Replaced.fetch_add(1, std::memory_order_relaxed);
  std::memcpy(Buffer.get(), data, size);
  Size = size;
  Width = width;
  Height = height;
  FourCC = fourcc;
  Consumed = false;
  Stored.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool TzelIndiFrameHandOff::OnError(std::string_view message) noexcept {
  if (Busy.test_and_set(std::memory_order_acquire)) return false;
  THold hold{Busy};
  try {
    Message.assign(message);
  } catch (...) {
    return false;
  }
  MessageWaiting = true;
  return true;
}

void TzelIndiFrameHandOff::Discard() noexcept {
  // With no network thread left the flag is free, unless this thread holds it (a frame handler
  // that closed the device): either way nobody else touches the fields now.
  const bool took = !Busy.test_and_set(std::memory_order_acquire);
  // A frame that waited is one the frame event never gets: counted with the replaced ones.
  if (!Consumed && Size != 0) Replaced.fetch_add(1, std::memory_order_relaxed);
  Consumed = true;
  MessageWaiting = false;
  if (took) Busy.clear(std::memory_order_release);
}

}  // namespace orvista
