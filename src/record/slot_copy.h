// Copying a frame into a recording ring's slot. Any thread; dst and src must not overlap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvista::record {

// Copies n bytes from src to dst. Large copies (64 KB and more) use streaming stores where the
// target has them (the body of slot_copy-inl.h, Highway's best target for this processor): the
// slot is read next by the kernel's write, not by this thread, so the copy neither reads the
// old slot contents first nor pushes the producer's own data out of its caches. The stores are
// fenced before the call returns, so publishing the slot afterwards publishes its bytes.
void CopyToSlot(uint8_t* dst, const uint8_t* src, size_t n);

}  // namespace orvista::record
