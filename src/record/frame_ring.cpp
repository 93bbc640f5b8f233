/*
 * Each slot's sequence number tells whose turn it is: equal to position p, the slot is free for
 * the producer that claims p; p + 1 means that frame is published; p + count_ frees it for the
 * next lap. Producers compete on write_, while read_ belongs to the consumer. Frame bytes and
 * times are plain memory, so the store in Publish and the acquiring load in PublishedRun are what
 * make them visible to the consumer.
 */
#include "record/frame_ring.h"

#include <sys/mman.h>

#include <new>

namespace orvista::record {
namespace {

constexpr size_t kPage = 4096;

size_t RoundUpToPage(size_t n) { return (n + kPage - 1) / kPage * kPage; }

}  // namespace

TFrameRing::TFrameRing(size_t slotBytes, size_t slotCount)
    : slot_bytes_(slotBytes < 1 ? 1 : slotBytes),
      stride_(RoundUpToPage(slot_bytes_)),
      count_(slotCount < 1 ? 1 : slotCount),
      slots_(new TSlot[count_]) {
  map_bytes_ = stride_ * count_;
  void* p = ::mmap(nullptr, map_bytes_, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  memory_ = static_cast<uint8_t*>(p);
  for (size_t i = 0; i < count_; ++i) slots_[i].Sequence.store(i, std::memory_order_relaxed);
}

TFrameRing::~TFrameRing() { ::munmap(memory_, map_bytes_); }

TFrameRing::TClaim TFrameRing::TryClaim(TTicket& ticket) {
  uint64_t pos = write_.load(std::memory_order_relaxed);
  for (;;) {
    if (pos & kClosedBit) return TClaim::Closed;
    TSlot& slot = slots_[pos % count_];
    const uint64_t seq = slot.Sequence.load(std::memory_order_acquire);
    // With 4 slots and pos 4, slot 0 still at 1 gives -3, so the ring is full; once Release has
    // stored 4 it gives 0. A positive value means pos is stale.
    const auto diff = static_cast<int64_t>(seq - pos);
    if (diff == 0) {
      // A failed exchange reloads pos, closed bit included, so the next turn of the loop notices a
      // Close.
      if (write_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
    } else if (diff < 0) {
      // The slot still holds a frame the consumer has not handed back: the ring is full.
      return (write_.load(std::memory_order_relaxed) & kClosedBit) ? TClaim::Closed : TClaim::Full;
    } else {
      pos = write_.load(std::memory_order_relaxed);
    }
  }
  ticket.Position = pos;
  ticket.Data = memory_ + (pos % count_) * stride_;
  return TClaim::Ok;
}

void TFrameRing::Publish(const TTicket& ticket, int64_t utcTicks) {
  TSlot& slot = slots_[ticket.Position % count_];
  slot.UtcTicks = utcTicks;
  slot.Sequence.store(ticket.Position + 1, std::memory_order_seq_cst);
}

uint64_t TFrameRing::Close() {
  return write_.fetch_or(kClosedBit, std::memory_order_acq_rel) & ~kClosedBit;
}

bool TFrameRing::IsClosed() const {
  return (write_.load(std::memory_order_acquire) & kClosedBit) != 0;
}

uint64_t TFrameRing::ClaimedCount() const {
  return write_.load(std::memory_order_acquire) & ~kClosedBit;
}

size_t TFrameRing::PublishedRun(size_t max) const {
  size_t n = 0;
  while (n < max && n < count_) {
    const uint64_t pos = read_ + n;
    // Stops at the first gap, even when later slots are published, so frames leave in claim order.
    if (slots_[pos % count_].Sequence.load(std::memory_order_acquire) != pos + 1) break;
    ++n;
  }
  return n;
}

bool TFrameRing::HasPublished() const {
  return slots_[read_ % count_].Sequence.load(std::memory_order_seq_cst) == read_ + 1;
}

const uint8_t* TFrameRing::SlotData(size_t i) const {
  return memory_ + ((read_ + i) % count_) * stride_;
}

int64_t TFrameRing::SlotTime(size_t i) const { return slots_[(read_ + i) % count_].UtcTicks; }

void TFrameRing::Release(size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint64_t pos = read_ + i;
    // pos + count_ is the position that claims this slot next.
    slots_[pos % count_].Sequence.store(pos + count_, std::memory_order_release);
  }
  read_ += count;
}

}  // namespace orvista::record
