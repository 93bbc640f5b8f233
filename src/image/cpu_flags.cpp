#include "image/cpu_flags.h"

#include <hwy/highway.h>

#include <atomic>

namespace orvista {
namespace {

// The Highway targets this processor runs, read before any mask is handed to Highway.
int64_t DetectedHighwayTargets() {
  static const int64_t detected = hwy::SupportedTargets();
  return detected;
}

// Each flag that admits Highway targets, with those targets. The scalar targets need none.
struct TTargetFlag {
  uint32_t Flag;
  int64_t Targets;
};
constexpr TTargetFlag kTargetFlags[] = {
    {kCpuSSSE3, HWY_SSSE3},       {kCpuSSE4, HWY_SSE4},
    {kCpuAVX2, HWY_AVX2},         {kCpuAVX3, HWY_AVX3 | HWY_AVX3_DL},
    {kCpuNEON, HWY_NEON},         {kCpuSVE, HWY_SVE},
    {kCpuSVE2, HWY_SVE2},         {kCpuSVE_256, HWY_SVE_256},
    {kCpuSVE2_128, HWY_SVE2_128},
};

uint32_t Detect() {
  uint32_t flags = 0;
  const int64_t highway = DetectedHighwayTargets();
  for (const TTargetFlag& t : kTargetFlags)
    if (highway & t.Targets) flags |= t.Flag;
#if defined(__x86_64__)
  flags |= kCpuSSE2;
  // Detection only: Highway 1.0.3 reports VBMI only as part of AVX3_DL (with VBMI2 and others
  // this processor family may lack). AVX3 means F, VL, DQ and BW with the register state enabled
  // by the operating system, so VBMI is usable where both are set.
  __builtin_cpu_init();
  if ((flags & kCpuAVX3) && __builtin_cpu_supports("avx512vbmi")) flags |= kCpuAVX512VBMI;
#endif
  return flags;
}

// The Highway targets a mask admits: the scalar ones always, the others by their flag.
int64_t AdmittedHighwayTargets(uint32_t enabled) {
  int64_t targets = HWY_SCALAR | HWY_EMU128;
  for (const TTargetFlag& t : kTargetFlags)
    if (enabled & t.Flag) targets |= t.Targets;
  return targets;
}

// Hands the mask to Highway's dispatch (see the header on threads). Only the full mask lifts
// Highway's override: a restricted one that admits every target this processor has still sets it.
void RestrictHighway(uint32_t enabled) {
  const int64_t detected = DetectedHighwayTargets();
  hwy::SetSupportedTargetsForTest(
      enabled == kAllCpuFlags ? 0 : detected & AdmittedHighwayTargets(enabled));
}

// Only the value matters (it orders no other memory), so relaxed accesses are enough.
std::atomic<uint32_t> gMask{kAllCpuFlags};

}  // namespace

uint32_t DetectedCpuFlags() {
  // Initialised once, thread-safely, by the first caller.
  static const uint32_t detected = Detect();
  return detected;
}

uint32_t CpuFlags() { return DetectedCpuFlags() & gMask.load(std::memory_order_relaxed); }

void MaskCpuFlags(uint32_t enabled) {
  gMask.store(enabled, std::memory_order_relaxed);
  RestrictHighway(enabled);
}

TCpuFlagScope::TCpuFlagScope(uint32_t enabled)
    : Saved(gMask.exchange(enabled, std::memory_order_relaxed)) {
  RestrictHighway(enabled);
}
TCpuFlagScope::~TCpuFlagScope() {
  gMask.store(Saved, std::memory_order_relaxed);
  RestrictHighway(Saved);
}

std::vector<THighwayTargetLevel> HighwayTargetLevels() {
  struct TLevel {
    int64_t Target;
    uint32_t Flags;
  };
  // A level's mask admits its target and every worse one, never a better one.
  constexpr uint32_t kSSSE3 = kCpuSSE2 | kCpuSSSE3;
  constexpr uint32_t kSSE4 = kSSSE3 | kCpuSSE4;
  constexpr uint32_t kAVX2 = kSSE4 | kCpuAVX2;
  constexpr uint32_t kSVE = kCpuNEON | kCpuSVE;
  constexpr uint32_t kSVE2 = kSVE | kCpuSVE2;
  static constexpr TLevel kLevels[] = {
      {HWY_AVX3, kAVX2 | kCpuAVX3 | kCpuAVX512VBMI},
      {HWY_AVX2, kAVX2},
      {HWY_SSE4, kSSE4},
      {HWY_SSSE3, kSSSE3},
      {HWY_SVE2_128, kSVE2 | kCpuSVE_256 | kCpuSVE2_128},
      {HWY_SVE_256, kSVE2 | kCpuSVE_256},
      {HWY_SVE2, kSVE2},
      {HWY_SVE, kSVE},
      {HWY_NEON, kCpuNEON},
      {HWY_EMU128, 0},
      {HWY_SCALAR, 0},
  };
  std::vector<THighwayTargetLevel> levels;
  const int64_t runnable = DetectedHighwayTargets() & HWY_TARGETS;
  const uint32_t detected = DetectedCpuFlags();
  for (const TLevel& level : kLevels) {
    if ((runnable & level.Target) != 0)
      levels.push_back({hwy::TargetName(level.Target), level.Target, level.Flags & detected});
  }
  return levels;
}

}  // namespace orvista
