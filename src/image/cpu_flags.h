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
//   - Kernels written over Highway (one body for every width, chosen by HWY_DYNAMIC_DISPATCH) are
//     restricted by the same mask: kCpuSSSE3, kCpuSSE4, kCpuAVX2 and kCpuAVX3 admit Highway's
//     targets of those names, the scalar target is always admitted (a mask without SSSE3 runs
//     it). Highway picks the best admitted target this processor has.
//   - Tests and benchmarks restrict the mask with TCpuFlagScope to compare every level with the
//     reference; MaskCpuFlags(0) forces the reference routines everywhere (and Highway's scalar
//     target). HighwayTargetLevels() lists one mask per Highway target this machine runs.
//
// Threads: CpuFlags() and DetectedCpuFlags() may be called from any thread at any time (the
// queue's main thread and a camera's streaming thread at once). The mask is an atomic value; a
// change is seen by the next call that picks a routine, never in the middle of one. Change the
// mask from one thread at a time (scopes nest by saving and restoring).
//
// Highway's half of a change is not that safe: the mask is handed to Highway's test override of
// its supported targets (a plain variable in libhwy) and Highway's chosen target is reset, so the
// next dispatch on any thread re-reads that variable. Changing the mask while another thread runs
// a Highway kernel is therefore a data race (in practice that dispatch takes the old or the new
// target; the word it finally reads is atomic). The program never masks; tests and benchmarks
// change the mask only while no other thread runs kernels.
#pragma once

#include <cstdint>
#include <vector>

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
  // Highway's SSE4 target (SSE4.1, SSE4.2, CLMUL, AES).
  kCpuSSE4 = 1u << 4,
  // Highway's AVX3 target (AVX-512 F, VL, DQ, BW).
  kCpuAVX3 = 1u << 5,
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

// One Highway target this machine runs and the mask that makes it the best one admitted.
struct THighwayTargetLevel {
  const char* Name;  // Highway's name of the target: "SCALAR", "SSSE3", "SSE4", "AVX2", "AVX3"
  int64_t Target;    // its Highway target bit
  uint32_t Flags;    // the mask for TCpuFlagScope
};

// Every Highway target compiled into the program that this processor runs, widest first.
std::vector<THighwayTargetLevel> HighwayTargetLevels();

}  // namespace orvista
