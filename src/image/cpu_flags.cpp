#include "image/cpu_flags.h"

#include <atomic>

namespace orvista {
namespace {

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
#endif
  return flags;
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

void MaskCpuFlags(uint32_t enabled) { gMask.store(enabled, std::memory_order_relaxed); }

TCpuFlagScope::TCpuFlagScope(uint32_t enabled)
    : Saved(gMask.exchange(enabled, std::memory_order_relaxed)) {}
TCpuFlagScope::~TCpuFlagScope() { gMask.store(Saved, std::memory_order_relaxed); }

}  // namespace orvista
