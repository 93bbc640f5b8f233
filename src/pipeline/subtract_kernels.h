// The subtraction's pixel routines (dark, bias, secondary dark): out = in - frame per channel.
// Plain C++ (no Qt): part of the pipeline's kernel library.
//
// Threads: any thread; the routines keep no state. out may be in (the queue subtracts in place).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvista {

// The plain routine: per channel, v = in - frame, below 0 gives 0; byte 3 of out is 0. Its code
// is byte-wide "a > b ? a - b : 0" on blocks of 16 pixels, which the compiler turns into vector
// code: SubtractPixels_C (the definition) for the baseline instruction set, _AVX2 and _AVX512
// from the same source for those registers (only where the processor has them), the per-pixel
// rule for what is left. SubtractPixels picks the AVX2 body where the kernel flags (CpuFlags())
// allow it, the baseline otherwise; the AVX-512 body measures slower on frames larger than the
// caches and is kept for that comparison.
void SubtractPixels_C(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);
void SubtractPixels_AVX2(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);
void SubtractPixels_AVX512(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);
void SubtractPixels(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);

// The routine of the SIMD switch: every byte, byte 3 included, saturating in - frame, so both
// routines give the same frame when the fourth bytes are 0 (as in every frame the program makes).
// SubtractBytes_C is its plain definition; the _MMX variant uses 64-bit MMX registers, the others
// the register width in their name. SubtractPixels_MMX picks the widest the kernel flags allow
// (CpuFlags(): AVX-512, AVX2, SSE2) and runs the MMX body when none is allowed.
void SubtractBytes_C(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);
void SubtractBytes_MMX(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);
void SubtractBytes_SSE2(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);
void SubtractBytes_AVX2(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);
void SubtractBytes_AVX512(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);
void SubtractPixels_MMX(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);

}  // namespace orvista
