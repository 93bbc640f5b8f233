#include "image/cpu_flags.h"

#include <gtest/gtest.h>
#include <hwy/highway.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace orvista {
namespace {

// The baseline flag of this processor family: SSE2 on x86, NEON on 64-bit ARM.
uint32_t BaselineFlag() { return DetectedCpuFlags() & kCpuSSE2 ? kCpuSSE2 : kCpuNEON; }

TEST(CpuFlags, ScopesNestAndRestore) {
  const uint32_t all = CpuFlags();
  EXPECT_EQ(all, DetectedCpuFlags());
  EXPECT_NE(all & BaselineFlag(), 0u);
  {
    TCpuFlagScope baseline(BaselineFlag());
    EXPECT_EQ(CpuFlags(), BaselineFlag());
    {
      TCpuFlagScope none(0);
      EXPECT_EQ(CpuFlags(), 0u);
    }
    EXPECT_EQ(CpuFlags(), BaselineFlag());
  }
  EXPECT_EQ(CpuFlags(), all);
}

// Every flag stands for a Highway target this processor runs (kCpuSSE2: x86-64 itself;
// kCpuAVX512VBMI: AVX3 with byte permutes), so no flag combination exists that no processor has
// (AVX2 without FMA, VBMI without AVX-512 DQ).
TEST(CpuFlags, EachFlagIsAHighwayTargetThisProcessorRuns) {
  const int64_t targets = hwy::SupportedTargets();
  const uint32_t have = DetectedCpuFlags();
  const struct {
    uint32_t Flag;
    int64_t Target;
  } kFlags[] = {{kCpuSSSE3, HWY_SSSE3}, {kCpuSSE4, HWY_SSE4},       {kCpuAVX2, HWY_AVX2},
                {kCpuAVX3, HWY_AVX3},   {kCpuNEON, HWY_NEON},       {kCpuSVE, HWY_SVE},
                {kCpuSVE2, HWY_SVE2},   {kCpuSVE_256, HWY_SVE_256}, {kCpuSVE2_128, HWY_SVE2_128}};
  for (const auto& f : kFlags)
    EXPECT_EQ((have & f.Flag) != 0, (targets & f.Target) != 0) << hwy::TargetName(f.Target);
  if (have & kCpuAVX512VBMI) {
    EXPECT_NE(have & kCpuAVX3, 0u);
  }
  if (have & kCpuAVX2) {
    EXPECT_NE(have & kCpuSSE4, 0u);
  }
}

// The target Highway dispatches to when the override admits these compiled targets: the best of
// them, or its baseline when there is none (64-bit ARM compiles no scalar target: NEON is the
// baseline, and the mask 0 runs it).
int64_t DispatchedTarget() {
  const int64_t compiled = hwy::SupportedTargets() & HWY_TARGETS;
  return compiled != 0 ? compiled & -compiled : HWY_STATIC_TARGET;
}

// The mask restricts Highway's dispatch too: each listed level makes its target the best one
// Highway may choose, the widest this processor has is listed, and lifting the mask gives
// Highway back every target.
TEST(CpuFlags, EachHighwayLevelIsTheBestTargetHighwayMayChoose) {
  const std::vector<THighwayTargetLevel> levels = HighwayTargetLevels();
  ASSERT_FALSE(levels.empty());
  std::string names;  // in the log: which targets the kernel tests run at on this processor
  for (const THighwayTargetLevel& level : levels) names += std::string(" ") + level.Name;
  std::printf("Highway levels:%s\n", names.c_str());
  const int64_t unmasked = hwy::SupportedTargets();
  EXPECT_EQ(levels.front().Target, unmasked & HWY_TARGETS & -(unmasked & HWY_TARGETS));
  if (DetectedCpuFlags() & kCpuAVX3) {
    EXPECT_STREQ(levels.front().Name, "AVX3");
  }
  EXPECT_EQ(levels.back().Target & (HWY_SCALAR | HWY_EMU128 | HWY_STATIC_TARGET),
            levels.back().Target);
  for (const THighwayTargetLevel& level : levels) {
    TCpuFlagScope scope(level.Flags);
    EXPECT_EQ(DispatchedTarget(), level.Target) << level.Name;
  }
  {
    TCpuFlagScope none(0);
    EXPECT_EQ(DispatchedTarget(), levels.back().Target);
  }
  EXPECT_EQ(hwy::SupportedTargets(), unmasked);
}

// A second thread (a camera's streaming thread) picks kernels while the main thread changes the
// mask: every read sees one of the masks, never a torn value. Under ThreadSanitizer this also
// proves the accesses are free of data races.
TEST(CpuFlags, ReadableFromAnotherThreadWhileTheMaskChanges) {
  const uint32_t all = DetectedCpuFlags();
  const uint32_t masked = BaselineFlag();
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
    TCpuFlagScope scope(masked);
    MaskCpuFlags(masked);
  }
  stop.store(true);
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(CpuFlags(), all);
}

}  // namespace
}  // namespace orvista
