// The slot copy's dispatcher: the streaming body of slot_copy-inl.h for every Highway target, the
// one this processor admits chosen once per call.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "record/slot_copy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "record/slot_copy-inl.h"

#if HWY_ONCE

#include <hwy/cache_control.h>

#include <cstring>

#include "record/slot_copy.h"

namespace orvista::record {

HWY_EXPORT(StreamBytes);

void CopyToSlot(uint8_t* dst, const uint8_t* src, size_t n) {
  // Below this a copy stays in the caches anyway. ThreadSanitizer does not see streaming stores
  // (they are not instrumented), so its builds copy plainly and check every byte.
#if !defined(__SANITIZE_THREAD__)
  constexpr size_t kStreamFrom = 64 * 1024;
  if (n >= kStreamFrom) {
    const size_t done = HWY_DYNAMIC_DISPATCH(StreamBytes)(dst, src, n);
    std::memcpy(dst + done, src + done, n - done);
    hwy::FlushStream();
    return;
  }
#endif
  std::memcpy(dst, src, n);
}

}  // namespace orvista::record

#endif  // HWY_ONCE
