// The processor features the pixel kernels may use, detected once and cached.
//
// Every optimised kernel has a plain reference routine beside it (suffix _C) and variants with
// the suffix of the instruction set they need (_SSE2, _AVX2). A caller picks the routine once per
// call from CpuFlags(), never per pixel.
//
// Which switch selects which routines:
//   - The program's SIMD switch (the performance window's button) acts only on the filter graph:
//     it hands the graph's CPUID set (pipeline/cpu_features, leaf 1: MMX, SSE, SSE2, SSE3) to the
//     subtraction filters, which then choose between their plain and their MMX routine. It never
//     changes the mask below; the mask only decides how wide the registers are inside whichever
//     of the two routines the switch chose.
//   - The maskable flag set here chooses every other kernel: decoders, stacking, flat correction
//     and grouping, colour overlay, convolution, channel shift, focus and target search. The
//     program never masks it, so those kernels always run the best routine the processor has.
//   - Tests and benchmarks restrict the mask with TCpuFlagScope to compare every level with the
//     reference; MaskCpuFlags(0) forces the reference routines everywhere.
//
// Threads: CpuFlags() and DetectedCpuFlags() may be called from any thread at any time (the
// queue's main thread and a camera's streaming thread at once). The mask is an atomic value; a
// change is seen by the next call that picks a routine, never in the middle of one. Change the
// mask from one thread at a time (scopes nest by saving and restoring).
#pragma once

#include <cstdint>

namespace orvista {

enum TCpuFlag : uint32_t {
  kCpuSSE2 = 1u << 0,
  kCpuAVX2 = 1u << 1,
  // AVX-512 with byte permutes (AVX512BW + AVX512VBMI): 64-entry byte tables in one instruction,
  // which makes per-channel table lookups as cheap as a copy. It is the one AVX-512 level: every
  // 512-bit kernel is gated on it (kernels that also need FMA or DQ check those themselves).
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

// Restricts CpuFlags() to the given set (kAllCpuFlags lifts the restriction).
inline constexpr uint32_t kAllCpuFlags = 0xFFFFFFFFu;
void MaskCpuFlags(uint32_t enabled);

// Sets the mask and restores the previous one when it leaves scope; for tests and benchmarks.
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
