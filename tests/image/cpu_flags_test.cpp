#include "image/cpu_flags.h"

#include <gtest/gtest.h>
#include <hwy/highway.h>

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

// The mask restricts Highway's dispatch too: each listed level makes its target the best one
// Highway may choose, the widest this processor has is listed, and lifting the mask gives
// Highway back every target.
TEST(CpuFlags, EachHighwayLevelIsTheBestTargetHighwayMayChoose) {
  const std::vector<THighwayTargetLevel> levels = HighwayTargetLevels();
  ASSERT_FALSE(levels.empty());
  const int64_t unmasked = hwy::SupportedTargets();
  EXPECT_EQ(levels.front().Target, unmasked & HWY_TARGETS & -(unmasked & HWY_TARGETS));
  if (DetectedCpuFlags() & kCpuAVX3) {
    EXPECT_STREQ(levels.front().Name, "AVX3");
  }
  EXPECT_EQ(levels.back().Target & (HWY_SCALAR | HWY_EMU128), levels.back().Target);
  for (const THighwayTargetLevel& level : levels) {
    TCpuFlagScope scope(level.Flags);
    const int64_t compiled = hwy::SupportedTargets() & HWY_TARGETS;
    EXPECT_EQ(compiled & -compiled, level.Target) << level.Name;
  }
  {
    TCpuFlagScope none(0);
    const int64_t compiled = hwy::SupportedTargets() & HWY_TARGETS;
    EXPECT_EQ(compiled & -compiled, levels.back().Target);
  }
  EXPECT_EQ(hwy::SupportedTargets(), unmasked);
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
