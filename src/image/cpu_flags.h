// The processor features the pixel kernels may use, detected once and cached.
//
// Every optimised kernel has a plain reference routine beside it (suffix _C) and one Highway body
// for every target (HWY_DYNAMIC_DISPATCH, once per call, never per pixel). The same mask serves
// dispatch, tests and benchmarks: every flag below is one Highway target (kCpuSSE2 and
// kCpuAVX512VBMI excepted, the two facts the hand-written x86 routines read), so a test can force
// each target it runs.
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
//   - kCpuSSSE3, kCpuSSE4, kCpuAVX2, kCpuAVX3, kCpuNEON, kCpuSVE, kCpuSVE2, kCpuSVE_256 and
//     kCpuSVE2_128 admit Highway's targets of those names; Highway's baseline is always admitted
//     and Highway picks the best admitted target this processor has. The mask 0 therefore runs
//     the baseline: on x86 Highway's scalar target (which most families leave to their
//     reference), on 64-bit ARM NEON (Highway compiles no scalar target there).
//   - The hand-written x86 routines read the two other flags: the subtraction's MMX routine takes
//     its SSE2 width from kCpuSSE2 (its AVX2 and AVX-512 widths from kCpuAVX2 and kCpuAVX3), the
//     colour overlay's byte-permute exception needs kCpuAVX512VBMI.
//   - Tests and benchmarks restrict the mask with TCpuFlagScope; HighwayTargetLevels() lists one
//     mask per Highway target this machine runs, and the exactness tests compare each with the
//     reference.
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
  // x86-64 itself: the SSE2 width of the subtraction's MMX routine.
  kCpuSSE2 = 1u << 0,
  // Highway's AVX2 target: AVX2 with FMA, BMI2 and F16C (every processor with AVX2 has them).
  kCpuAVX2 = 1u << 1,
  // Highway's AVX3 target (AVX-512 F, VL, DQ, BW) plus byte permutes (VBMI): the colour
  // overlay's two-table byte permutes, which Highway 1.0.3 does not offer below AVX3_DL.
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
// AVX3, AVX2, SSE4, SSSE3, then the scalar target; 64-bit ARM: SVE2_128 or SVE_256, SVE2, SVE,
// NEON). Each mask keeps the flags of the hand-written routines of the same width (kCpuSSE2 at
// every x86 level but the scalar one, kCpuAVX512VBMI at AVX3 where the processor has it), so
// those run their matching width beside it. The scalar level's mask is 0: there the MMX
// subtraction runs its 8-byte MMX steps.
std::vector<THighwayTargetLevel> HighwayTargetLevels();

}  // namespace orvista
