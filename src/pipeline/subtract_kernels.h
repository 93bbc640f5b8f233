// The subtraction's pixel routines (dark, bias, secondary dark): out = in - frame per channel.
// Plain C++ (no Qt): part of the pipeline's kernel library.
//
// Threads: any thread; the routines keep no state. out may be in (the queue subtracts in place).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvista {

// The plain routine: per channel, v = in - frame, below 0 gives 0; byte 3 of out is 0.
// SubtractPixels_C is the definition (byte-wide "a > b ? a - b : 0" on blocks of 16 pixels, which
// the compiler vectorises for the baseline, the per-pixel rule for the rest). SubtractPixels runs
// the vector body (subtract_kernels-inl.h) of the best Highway target this processor and
// CpuFlags() admit, chosen once per call, and the definition for the pixels it leaves.
void SubtractPixels_C(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);
void SubtractPixels(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);

// The routine of the SIMD switch: every byte, byte 3 included, saturating in - frame, so both
// routines give the same frame when the fourth bytes are 0 (as in every frame the program makes).
// SubtractBytes_C is its plain definition. The switch promises MMX, so on x86 the routine stays
// hand-written: the _MMX variant uses 64-bit MMX registers, the others the register width in
// their name, and SubtractPixels_MMX picks the widest the kernel flags allow (CpuFlags():
// AVX-512, AVX2, SSE2) and runs the MMX body when none is allowed. Other processors have no MMX
// routine (the filter graph never selects it there).
void SubtractBytes_C(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);
#if defined(__x86_64__) || defined(__i386__)
#define ORVISTA_HAVE_SUBTRACT_MMX 1
void SubtractBytes_MMX(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);
void SubtractBytes_SSE2(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);
void SubtractBytes_AVX2(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);
void SubtractBytes_AVX512(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);
void SubtractPixels_MMX(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);
#else
#define ORVISTA_HAVE_SUBTRACT_MMX 0
#endif

}  // namespace orvista
