// Per-pixel kernels of frame stacking and amplification. Each *_C routine is the definition; the
// *_SSE2 and *_AVX2 routines give the same bytes for any count (_AVX2 only where the processor
// has AVX2), and the dispatchers choose one of them once per call from CpuFlags(). All of them
// run on the thread of the processing queue and keep no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvista {

// Working memory of the AVX-512 combinations (the chunk sums and the frames' read positions),
// kept by the caller so that a combination allocates nothing once its scratch has held that
// many frames: Reserve sizes it ahead (the stacking ring does so when it is built), a
// combination given a smaller one grows it. Used by one thread at a time.
class TCombineScratch {
 public:
  TCombineScratch();
  ~TCombineScratch();
  TCombineScratch(const TCombineScratch&) = delete;
  TCombineScratch& operator=(const TCombineScratch&) = delete;

  // Room for combinations of up to n frames. Throws std::bad_alloc; the scratch is then as it
  // was.
  void Reserve(int32_t n);

  struct TBuffers;  // defined with the routines
  TBuffers& Buffers() { return *Memory; }

 private:
  std::unique_ptr<TBuffers> Memory;
};

// Average of n frames: per channel v = round(sum * f) ties to even (f = amplitude / n as a
// 32-bit float, product in double), clamped to 0..255; byte 3 of out is left as it was.
void CombineAverage_C(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                      size_t count);
void CombineAverage_SSE2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                         size_t count);
// Per-channel minimum of n frames times f (= amplitude), rounded and clamped the same way.
void CombineMinimum_C(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                      size_t count);
void CombineMinimum_SSE2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                         size_t count);
// Only where the processor has AVX2: eight pixels per step, the scaling in exact doubles.
void CombineAverage_AVX2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                         size_t count);
void CombineMinimum_AVX2(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                         size_t count);
// Only where the processor has AVX-512 (F, BW; without DQ they run the _AVX2 routines): sixteen
// pixels per step, the frames summed chunk by chunk a few at a time and fetched ahead, each frame
// read in whole cache lines whatever its alignment, the scaling in single precision with the
// rounding error recovered exactly.
void CombineAverage_AVX512(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                           size_t count);
void CombineMinimum_AVX512(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                           size_t count);

// Every colour channel times factor, clamped to 0..255; byte 3 unchanged. AmplifyPixels (in
// amplify_kernels.cpp) is one Highway body for every width, dispatched per call.
void AmplifyPixels_C(uint32_t* pixels, size_t count, int32_t factor);

// display = (display * n + frame) div (n + 1) per channel; byte 3 of display unchanged.
void AccumulatePixels_C(uint32_t* display, const uint32_t* frame, size_t count, int32_t n);
void AccumulatePixels_SSE2(uint32_t* display, const uint32_t* frame, size_t count, int32_t n);
void AccumulatePixels_AVX2(uint32_t* display, const uint32_t* frame, size_t count, int32_t n);
// Only where the processor has AVX-512 (F, BW): sixteen pixels per step, the frame read in whole
// cache lines whatever its alignment against display, both fetched ahead. Both vector routines
// divide exactly: a weighted byte sum and a reciprocal multiply up to n = 127, saturating byte
// differences from there on.
void AccumulatePixels_AVX512(uint32_t* display, const uint32_t* frame, size_t count, int32_t n);

// The AVX-512 combinations with their working memory in scratch (the forms above make their own).
void CombineAverage_AVX512(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                           size_t count, TCombineScratch& scratch);
void CombineMinimum_AVX512(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                           size_t count, TCombineScratch& scratch);

// Dispatchers: the fastest routine this processor runs (the reference when SIMD is off). With a
// scratch, no call allocates once the scratch holds n frames.
void CombineAverage(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count);
void CombineMinimum(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count);
void CombineAverage(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count,
                    TCombineScratch& scratch);
void CombineMinimum(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count,
                    TCombineScratch& scratch);
void AmplifyPixels(uint32_t* pixels, size_t count, int32_t factor);
void AccumulatePixels(uint32_t* display, const uint32_t* frame, size_t count, int32_t n);

}  // namespace orvista
