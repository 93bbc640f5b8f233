#include "image/cpu_flags.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvista {
namespace {

TEST(CpuFlags, ScopesNestAndRestore) {
  const uint32_t all = CpuFlags();
  EXPECT_EQ(all, DetectedCpuFlags());
  {
    TCpuFlagScope sse2(kCpuSSE2);
    EXPECT_EQ(CpuFlags(), DetectedCpuFlags() & kCpuSSE2);
    {
      TCpuFlagScope none(0);
      EXPECT_EQ(CpuFlags(), 0u);
    }
    EXPECT_EQ(CpuFlags(), DetectedCpuFlags() & kCpuSSE2);
  }
  EXPECT_EQ(CpuFlags(), all);
}

// A second thread (a camera's streaming thread) picks kernels while the main thread changes the
// mask: every read sees one of the masks, never a torn value. Under ThreadSanitizer this also
// proves the accesses are free of data races.
TEST(CpuFlags, ReadableFromAnotherThreadWhileTheMaskChanges) {
  const uint32_t all = DetectedCpuFlags();
  const uint32_t masked = all & kCpuSSE2;
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0}, wrong{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const uint32_t f = CpuFlags();
      if (f != all && f != masked) wrong.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  for (int i = 0; i < 20000 || reads.load() < 1000; ++i) {
    TCpuFlagScope scope(kCpuSSE2);
    MaskCpuFlags(kCpuSSE2);
  }
  stop.store(true);
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(CpuFlags(), all);
}

}  // namespace
}  // namespace orvista
