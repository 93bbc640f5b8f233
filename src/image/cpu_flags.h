// The processor features the pixel kernels may use, detected once and cached.
//
// Every optimised kernel has a plain reference routine beside it (suffix _C) and either one
// Highway body for every target or (families not yet moved) variants with the suffix of the
// instruction set they need (_SSE2, _AVX2). A caller picks the routine once per call, never per
// pixel. The same mask serves dispatch, tests and benchmarks: every flag below is one Highway
// target (kCpuSSE2 and kCpuAVX512VBMI excepted), so a test can force each target it runs.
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
//     restricted by the same mask: kCpuSSSE3, kCpuSSE4, kCpuAVX2, kCpuAVX3, kCpuNEON, kCpuSVE,
//     kCpuSVE2, kCpuSVE_256 and kCpuSVE2_128 admit Highway's targets of those names, the scalar
//     target is always admitted (a mask without any of them runs it). Highway picks the best
//     admitted target this processor has.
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
  // x86. Routines written for one instruction set (not yet on Highway) test these three:
  kCpuSSE2 = 1u << 0,  // part of x86-64
  // Highway's AVX2 target: AVX2 with FMA, BMI2 and F16C (every processor with AVX2 has them, so
  // a routine gated on this flag may use FMA).
  kCpuAVX2 = 1u << 1,
  // Highway's AVX3 target (AVX-512 F, VL, DQ, BW) plus byte permutes (VBMI): 64-entry byte
  // tables in one instruction. It is the one AVX-512 level of the hand-written routines, so
  // they may use DQ too.
  kCpuAVX512VBMI = 1u << 2,
  // Highway's other x86 targets: SSSE3 (byte shuffles), SSE4 (SSE4.1, SSE4.2, CLMUL, AES) and
  // AVX3 (AVX-512 F, VL, DQ, BW).
  kCpuSSSE3 = 1u << 3,
  kCpuSSE4 = 1u << 4,
  kCpuAVX3 = 1u << 5,
  // 64-bit ARM: Highway's targets of those names. SVE_256 is SVE with 256-bit vectors and
  // SVE2_128 SVE2 with 128-bit vectors (Highway's specialised targets for those lengths).
  kCpuNEON = 1u << 6,
  kCpuSVE = 1u << 7,
  kCpuSVE2 = 1u << 8,
  kCpuSVE_256 = 1u << 9,
  kCpuSVE2_128 = 1u << 10,
};

// The detected features, restricted by the current mask. SSE2 is part of x86-64; every other
// flag is set exactly when Highway reports its target as supported (processor and operating
// system), kCpuAVX512VBMI when AVX3 is and the processor has VBMI.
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
  const char* Name;  // Highway's name of the target: "AVX3", "AVX2", ..., "NEON", "SCALAR"
  int64_t Target;    // its Highway target bit
  uint32_t Flags;    // the mask for TCpuFlagScope
};

// Every Highway target compiled into the program that this processor runs, best first (x86:
// AVX3, AVX2, SSE4, SSSE3; 64-bit ARM: SVE2_128 or SVE_256, SVE2, SVE, NEON), the scalar target
// last. Each mask keeps the flags of the hand-written routines of the same width (kCpuSSE2 at
// every x86 level, kCpuAVX512VBMI at AVX3 where the processor has it), so those run their
// matching routine beside it; the scalar level's mask is kCpuSSE2 on x86 and 0 elsewhere.
std::vector<THighwayTargetLevel> HighwayTargetLevels();

}  // namespace orvista
