// The processor features the pixel kernels may use, detected once and cached.
//
// Every optimised kernel has a plain reference routine beside it (suffix _C) and variants with
// the suffix of the instruction set they need (_SSE2, _AVX2). A caller picks the routine once per
// call from CpuFlags(), never per pixel. The mask lets tests, benchmarks and the program's SIMD
// switch force a lower level; MaskCpuFlags(0) forces the reference routines everywhere.
#pragma once

#include <cstdint>

namespace orvista {

enum TCpuFlag : uint32_t {
  kCpuSSE2 = 1u << 0,
  kCpuAVX2 = 1u << 1,
  // AVX-512 with byte permutes (AVX512BW + AVX512VBMI): 64-entry byte tables in one instruction,
  // which makes per-channel table lookups as cheap as a copy. Used where AVX2 has no fast
  // equivalent (the colour overlay).
  kCpuAVX512VBMI = 1u << 2,
  // Byte shuffles (pshufb): packed 24-bit rows to 32-bit pixels.
  kCpuSSSE3 = 1u << 3,
};

// The detected features, restricted by the current mask. SSE2 is part of x86-64; AVX2 and
// AVX-512 are reported only when both the processor and the operating system support them. On other
// processors no flag is set.
uint32_t CpuFlags();

// The features the processor has, ignoring the mask.
uint32_t DetectedCpuFlags();

// Restricts CpuFlags() to the given set (kAllCpuFlags lifts the restriction). Main thread only.
inline constexpr uint32_t kAllCpuFlags = 0xFFFFFFFFu;
void MaskCpuFlags(uint32_t enabled);

// Restores the previous mask when it leaves scope; for tests and benchmarks.
class TCpuFlagScope {
 public:
  explicit TCpuFlagScope(uint32_t enabled);
  ~TCpuFlagScope();
  TCpuFlagScope(const TCpuFlagScope&) = delete;
  TCpuFlagScope& operator=(const TCpuFlagScope&) = delete;

 private:
  uint32_t Saved;
};

}  // namespace orvista
