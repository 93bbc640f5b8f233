#include "record/slot_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/cpu_flags.h"

namespace orvista::record {
namespace {

// Every byte arrives and none around the slot is touched, at every Highway target: copies below
// and above the streaming threshold, destinations at every offset from a 64-byte boundary, and
// lengths that leave a head, whole steps and a tail.
TEST(SlotCopyTest, CopiesEveryByteAtEveryTarget) {
  constexpr size_t kGuard = 128;
  const size_t kLengths[] = {0, 1, 63, 65535, 65536, 65537, 65536 + 255, 3 * 65536 + 17};
  std::vector<uint8_t> src(kLengths[7] + kGuard);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
  for (const THighwayTargetLevel& level : HighwayTargetLevels()) {
    TCpuFlagScope scope(level.Flags);
    for (size_t n : kLengths) {
      for (size_t offset : {0u, 1u, 15u, 16u, 33u, 63u}) {
        std::vector<uint8_t> dst(n + 2 * kGuard + 64, 0xEE);
        uint8_t* base = dst.data() + kGuard;
        base += (64 - reinterpret_cast<uintptr_t>(base) % 64) % 64 + offset;
        CopyToSlot(base, src.data() + offset, n);
        ASSERT_TRUE(std::equal(base, base + n, src.data() + offset))
            << level.Name << ", n = " << n << ", offset = " << offset;
        EXPECT_EQ(base[-1], 0xEE) << level.Name;
        EXPECT_EQ(base[n], 0xEE) << level.Name << ", n = " << n << ", offset = " << offset;
      }
    }
  }
}

}  // namespace
}  // namespace orvista::record
