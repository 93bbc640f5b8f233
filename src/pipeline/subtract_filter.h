// Subtraction of a reference frame (dark, bias, secondary dark): out = in - frame per channel,
// clamped at 0, fourth byte 0. Pins: inputs "PIN_IN" (0) and "PIN_FRAME" (1), output "PIN_OUT".
//
// Threads: everything here runs on the thread that runs the processing queue (the main thread).
// The routines keep no state; out may be in (the queue subtracts in place).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/image_filter.h"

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

// Filter routines: read the three pins and subtract over the smallest of the bound textures;
// nothing when a pin is unbound. SubtractScalar runs SubtractPixels, SubtractMMX
// SubtractPixels_MMX.
void SubtractScalar(TzelImageBaseFilter& filter);
void SubtractMMX(TzelImageBaseFilter& filter);

class TzelImageSubtractFilter : public TzelImageBaseFilter {
 public:
  TzelImageSubtractFilter();
  // Keeps UseMMX, clears the others, and picks SubtractMMX when UseMMX is set (and the
  // processor can run it), SubtractScalar otherwise.
  void SelectImplementation() override;

  // The queue's entry: when Enabled, Out := In - Frame over pixels [First, First + Count) of
  // the three textures (clipped to the smallest), with the routine SelectImplementation chose.
  // The textures are the arguments, not the pins, so a band costs no pin look-up. Answers the
  // elapsed time on Clock without recording it (see RecordRunTime). Out may be In.
  TMonotonicMs RunWindow(const TRGBTexture& In, const TRGBTexture& Frame, TRGBTexture& Out,
                         size_t First, size_t Count);

 private:
  using TPixelRoutine = void (*)(const uint32_t*, const uint32_t*, uint32_t*, size_t);
  TPixelRoutine PixelRoutine = SubtractPixels;
};

}  // namespace orvista
