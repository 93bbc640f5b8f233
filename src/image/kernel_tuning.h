// Tuning constants of the pixel kernels, measured on this project's benchmark machine; each line
// says how. Constants that decide correctness (vector widths, exact ranges) stay in the kernels.
#pragma once

namespace orvista {

// ---- Convolution (convolution_integer-inl.h, convolution_bounded-inl.h) ----
// Rows ahead of the last source row read whose cache lines the integer convolution requests
// while it filters a row (a 4K frame is larger than the caches). Measured with the Highway body
// (bench_convolution, Convolve_vs_before/Gauss5x5 at 4K): 1, 3 and 6 rows alike within the noise
// of the shared machine (1.01-1.06 times the old routine), no prefetch about 5% slower.
inline constexpr int kConvolutionPrefetchRows = 3;
// The same for the bounded general form, rows ahead of the source row being converted. Carried
// over from the hand-written routines (chosen there with bench_convolution's Gaussian5x5 at
// 4K); not measured again with the Highway body.
inline constexpr int kBoundedPrefetchRows = 2;

}  // namespace orvista
