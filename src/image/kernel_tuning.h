// Tuning constants of the pixel kernels, measured on this project's benchmark machine; each line
// says how. Constants that decide correctness (vector widths, exact ranges) stay in the kernels.
#pragma once

namespace orvista {

// ---- Convolution (convolution_integer-inl.h, convolution_bounded-inl.h) ----
// Rows ahead of the last source row read whose cache lines the integer convolution requests
// while it filters a row: a 4K frame is larger than the caches and otherwise stalls on each row
// as it is first read. Carried over from the hand-written routines, where it was chosen with
// bench_convolution's Gauss5x5 row at 4K.
inline constexpr int kConvolutionPrefetchRows = 3;
// The same for the general forms, which convert each source row once (rows ahead of the row
// being converted). Carried over from the hand-written routines (bench_convolution's
// Gaussian5x5 row at 4K).
inline constexpr int kBoundedPrefetchRows = 2;

}  // namespace orvista
