// Per-pixel kernels of frame stacking and amplification. Each *_C routine is the definition; the
// dispatchers run one Highway vector body for every target (combine_kernels-inl.h,
// progressive_kernels-inl.h, amplify_kernels-inl.h), the widest this processor and CpuFlags()
// admit, chosen once per call, and give the same bytes. All of them run on the thread of the
// processing queue and keep no state. No Qt: these kernels build for every processor on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvista {

// Working memory of the vector combinations (the chunk sums), kept by the caller so that a
// combination allocates nothing once its scratch has been reserved: Reserve sizes it ahead (the
// stacking ring does so when it is built), a combination given a smaller one grows it. Used by one
// thread at a time.
class TCombineScratch {
 public:
  TCombineScratch();
  ~TCombineScratch();
  TCombineScratch(const TCombineScratch&) = delete;
  TCombineScratch& operator=(const TCombineScratch&) = delete;

  // Room for combinations of up to n frames of any size. Throws std::bad_alloc; the scratch is
  // then as it was.
  void Reserve(int32_t n);

  struct TBuffers;  // defined in combine_scratch.h
  TBuffers& Buffers() { return *Memory; }

 private:
  std::unique_ptr<TBuffers> Memory;
};

// Average of n frames: per channel v = round(sum * f) ties to even (f = amplitude / n as a
// 32-bit float, product in double), clamped to 0..255; byte 3 of out is left as it was.
void CombineAverage_C(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                      size_t count);
// Per-channel minimum of n frames times f (= amplitude), rounded and clamped the same way.
void CombineMinimum_C(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                      size_t count);
// The same on pixels first..last-1 only (the dispatchers finish the vector bodies' work so).
void CombineAverageRange_C(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                           size_t first, size_t last);
void CombineMinimumRange_C(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                           size_t first, size_t last);

// Every colour channel times factor, clamped to 0..255; byte 3 unchanged. AmplifyPixels (in
// amplify_kernels.cpp) is one Highway body for every width, dispatched per call.
void AmplifyPixels_C(uint32_t* pixels, size_t count, int32_t factor);

// display = (display * n + frame) div (n + 1) per channel; byte 3 of display unchanged.
void AccumulatePixels_C(uint32_t* display, const uint32_t* frame, size_t count, int32_t n);

// Dispatchers (combine_kernels.cpp, amplify_kernels.cpp, progressive_kernels.cpp): the vector
// body of the widest admitted target (the reference's bytes; the scalar target is the reference).
// With a scratch, no call allocates once the scratch has been reserved.
void CombineAverage(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count);
void CombineMinimum(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count);
void CombineAverage(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count,
                    TCombineScratch& scratch);
void CombineMinimum(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t count,
                    TCombineScratch& scratch);
void AmplifyPixels(uint32_t* pixels, size_t count, int32_t factor);
void AccumulatePixels(uint32_t* display, const uint32_t* frame, size_t count, int32_t n);

}  // namespace orvista
