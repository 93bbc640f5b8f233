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

uint32_t Detect() {
  uint32_t flags = 0;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) flags |= kCpuSSE2;
  if (__builtin_cpu_supports("ssse3")) flags |= kCpuSSSE3;
  // libgcc checks the OS-enabled register state (XCR0) before reporting AVX2 and AVX-512.
  if (__builtin_cpu_supports("avx2")) flags |= kCpuAVX2;
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi"))
    flags |= kCpuAVX512VBMI;
  const int64_t highway = DetectedHighwayTargets();
  if (highway & HWY_SSE4) flags |= kCpuSSE4;
  if (highway & HWY_AVX3) flags |= kCpuAVX3;
#endif
  return flags;
}

// The Highway targets a mask admits: the scalar ones always, the others by their flag.
int64_t AdmittedHighwayTargets(uint32_t enabled) {
  int64_t targets = HWY_SCALAR | HWY_EMU128;
#if defined(__x86_64__) || defined(__i386__)
  if (enabled & kCpuSSSE3) targets |= HWY_SSSE3;
  if (enabled & kCpuSSE4) targets |= HWY_SSE4;
  if (enabled & kCpuAVX2) targets |= HWY_AVX2;
  if (enabled & kCpuAVX3) targets |= HWY_AVX3 | HWY_AVX3_DL;
#else
  if (enabled != 0) targets = ~int64_t{0};  // no flags to tell the levels apart
#endif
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
  // Each level's mask keeps the non-Highway flags of the same width, so the other kernels run
  // their matching routines beside it.
  constexpr uint32_t kSSSE3 = kCpuSSE2 | kCpuSSSE3;
  constexpr uint32_t kSSE4 = kSSSE3 | kCpuSSE4;
  constexpr uint32_t kAVX2 = kSSE4 | kCpuAVX2;
  static constexpr TLevel kLevels[] = {
      {HWY_AVX3, kAVX2 | kCpuAVX3 | kCpuAVX512VBMI},
      {HWY_AVX2, kAVX2},
      {HWY_SSE4, kSSE4},
      {HWY_SSSE3, kSSSE3},
      {HWY_EMU128, kCpuSSE2},
      {HWY_SCALAR, kCpuSSE2},
  };
  std::vector<THighwayTargetLevel> levels;
  const int64_t runnable = DetectedHighwayTargets() & HWY_TARGETS;
  for (const TLevel& level : kLevels) {
    if ((runnable & level.Target) != 0)
      levels.push_back({hwy::TargetName(level.Target), level.Target, level.Flags});
  }
  return levels;
}

}  // namespace orvista
