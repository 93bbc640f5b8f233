// A bounded ring of preallocated, equally sized frame slots between any number of producer
// threads and one consumer thread (the recording's writer). Lock-free: a producer claims the next
// free slot with one compare-and-swap on the write position (bounded MPMC sequence scheme, used
// here with a single consumer), fills it and publishes it; the consumer takes published slots in
// order and hands them back after writing them. Nothing allocates or blocks after construction.
//
// Closing sets a flag in the write position itself, so after Close no claim can succeed and the
// value Close returns is exactly the number of slots ever claimed: the consumer drains up to it
// and knows no frame is missed or counted twice.
//
// Threads: TryClaim/Publish from any producer thread; Close from any thread; the consumer calls
// (PublishedRun, SlotData, SlotTime, Release, ReadPosition) from one thread only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvista::record {

class TFrameRing {
 public:
  // slotBytes >= 1, slotCount >= 1. The slots are one anonymous mapping with every page touched
  // now, so producers never take a page fault that allocates. Throws std::bad_alloc when the
  // memory cannot be had.
  TFrameRing(size_t slotBytes, size_t slotCount);
  ~TFrameRing();
  TFrameRing(const TFrameRing&) = delete;
  TFrameRing& operator=(const TFrameRing&) = delete;

  enum class TClaim { Ok, Full, Closed };
  struct TTicket {
    uint64_t Position = 0;
    uint8_t* Data = nullptr;  // SlotBytes() bytes, the producer's until Publish
  };

  // Producer side.
  TClaim TryClaim(TTicket& ticket);
  void Publish(const TTicket& ticket, int64_t utcTicks);

  // Any thread. Returns the number of slots ever claimed (the same value on every call).
  uint64_t Close();
  bool IsClosed() const;
  // Slots claimed so far (after Close: all of them).
  uint64_t ClaimedCount() const;

  // Consumer side. Number of consecutive published slots from the read position, at most max.
  size_t PublishedRun(size_t max) const;
  // Whether the slot at the read position is published, read sequentially consistent (Publish
  // stores so), for a consumer that announces its sleep on another atomic just before.
  bool HasPublished() const;
  // The slot i places after the read position (i < what PublishedRun returned).
  const uint8_t* SlotData(size_t i) const;
  int64_t SlotTime(size_t i) const;
  // Hands the first count published slots back to the producers and advances the read position.
  void Release(size_t count);
  uint64_t ReadPosition() const { return read_; }

  size_t SlotBytes() const { return slot_bytes_; }
  size_t SlotCount() const { return count_; }

 private:
  struct alignas(64) TSlot {
    std::atomic<uint64_t> Sequence{0};
    int64_t UtcTicks = 0;
  };
  static constexpr uint64_t kClosedBit = uint64_t{1} << 63;

  size_t slot_bytes_;
  size_t stride_;
  size_t count_;
  size_t map_bytes_ = 0;
  uint8_t* memory_ = nullptr;
  std::unique_ptr<TSlot[]> slots_;
  alignas(64) std::atomic<uint64_t> write_{0};
  alignas(64) uint64_t read_ = 0;
};

}  // namespace orvista::record
