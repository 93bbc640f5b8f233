// What the stacking combination's vector body (combine_kernels-inl.h) shares with its dispatcher
// and with the stacking ring: the working memory of the chunk sums and the limits of the 16-bit
// sums. Used by one thread at a time, like the scratch that holds it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pipeline/stack_kernels.h"

namespace orvista {

// Frames whose channel sums fit 16-bit lanes (257 * 255 < 2^16).
inline constexpr int32_t kMaxVectorSumFrames = 257;

// The combination's factor for the vector body: f limited to 0..255, which gives the same bytes
// (a negative product is 0 either way, and any product from a factor above 255 and a non-zero
// sum is above 255 either way).
inline double VectorScaleFactor(float f) { return std::clamp(static_cast<double>(f), 0.0, 255.0); }

struct TCombineScratch::TBuffers {
  // One cache line of sums, aligned like one.
  struct alignas(64) TLine {
    uint32_t Words[16];
  };
  std::vector<TLine> Lines;

  // Room for words 32-bit words of sums, 64-byte aligned; grows only when it is too small.
  uint32_t* Sums(size_t words) {
    const size_t lines = (words + 15) / 16;
    if (Lines.size() < lines) Lines.resize(lines);
    return Lines.data()->Words;
  }
};

}  // namespace orvista
