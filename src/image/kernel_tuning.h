// The tuning constants the pixel kernels and the queue around them keep, in one place: the
// numbers chosen by measurement on a particular machine rather than by the arithmetic. Each says
// how it was measured, so the next one can be measured again. Constants that follow from the
// arithmetic (vector widths, exact split factors) stay with their code.
//
// Families append their own section, in namespace orvista. Plain constants only (no Qt, no
// Highway), any thread. Measured on the development machine: AMD EPYC, 32 MiB L3, 1 MiB L2 per
// core, AVX-512.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvista {

// ---- The queue's bands of rows (pipeline/frame_processor.cpp) ----

// About the bytes of a band of rows the per-pixel stages (dark subtraction without stacking to
// the colour overlay) run through together, so a band stays in the second-level cache with the
// bands of the reference frames and flat factors they read. Measured with bench_queue
// (Queue/w:1920/h:1080/stack:1 and the 4K row, every stage on, Release, one idle core, medians
// of 3): 32 KB took 4.96 / 26.1 ms, 64 KB to 512 KB all lay within the noise (4.54-4.77 /
// 21.0-22.4 ms), so 128 KB sits in the middle of the flat range.
inline constexpr size_t kPixelStageBandBytes = 128 * 1024;

// ---- Stacking combination, progressive stacking (pipeline/combine_kernels-inl.h,
// ---- pipeline/progressive_kernels-inl.h) --------------------------------------------------------

// Pixels per chunk of the combination: the chunk's 16-bit sums (8 bytes a pixel, 256 KiB) stay in
// the second-level cache while the frames are added to them (bench_stacking
// BM_Combine_vs_before, 20 frames at 640 x 480 to 4K: 16384 and 65536 within the run-to-run
// spread of 32768).
inline constexpr size_t kCombineChunk = 32768;
// Frames added per pass over a chunk (at most 4): four read streams beside the sums (same rows:
// 2 frames per pass took 1.07-1.18 of the old routine, 3 up to 1.24 at 4K with 4 frames, 4 frames
// per pass 0.92-1.08).
inline constexpr int32_t kCombineFramesPerPass = 4;
// How far ahead (pixels) the combination fetches every frame's lines, on into the next pass's
// frames near a run's end: the hardware prefetcher restarts slowly at every new run (same rows:
// without the hints 1.10-1.18, 1536 ahead 1.01-1.14, 768 ahead 0.92-1.08).
inline constexpr size_t kCombinePrefetch = 768;
// How far ahead (pixels) the progressive blend fetches both arrays, with 64-byte vectors only
// (BM_Progressive_vs_before at AVX-512: 768 ahead 1.13-1.17 at 4K, 3072 ahead 1.12-1.33 at
// 640 x 480 and 1080p, 1536 ahead 0.98-1.07).
inline constexpr size_t kAccumulatePrefetch = 1536;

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

// ---- Red/blue shift, focus measure, target search (image/channel_shift-inl.h,
// ---- pipeline/focus_kernels-inl.h, pipeline/target_search-inl.h) ----
// Measured on the development machine (AMD EPYC, AVX-512, 48 KiB L1d, 1 MiB L2 per core, 32 MiB
// L3), Release, taskset on one core, medians of new / old over the iterations of each row.

// Rows beyond the one the next output row first reads from the frame that the shift fetches a
// cache line at a time as it merges a row (bench_shift BM_Shift_vs_before at 4K, AVX3, cases 0-5,
// under other engineers' load: without the hints 1.52-2.31 times the old routine, 1 row
// 0.84-1.29 over two runs, 2 rows 0.89-1.19: no better).
inline constexpr int64_t kShiftPrefetchRows = 1;

// Rows ahead that the focus body fetches, every cache line, while it makes a row's greys
// (bench_tracking Focus_vs_before at 4K, AVX3: without the hints 1.46 times the old routine, 1 row
// every line 0.80, 2 rows every other line 1.28; 640 x 480 and 1080p within the noise).
inline constexpr size_t kFocusPrefetchRows = 1;

// Candidates of a row whose sums the target search keeps in registers at once, each template
// vector loaded once for all (bench_tracking Search_vs_before, AVX3 / AVX2 / SSSE3 against the
// old AVX2 / AVX2 / SSE2 routines: 4 gave 0.75 / 1.11 / 1.05, 8 gave 0.71 / 1.28 / 1.20, 16 gave
// 0.70 / 1.44 / 0.95; 4 is the best for every width but AVX3, where 8 is 5% faster). The body
// keeps four named sums (SVE vectors cannot be array elements): a change needs its code too.
inline constexpr int kSearchCandidatesPerPass = 4;

// ---- YUV decoders (decoder_kernels-inl.h, semiplanar_decoders-inl.h) ----
// Output bytes above which a frame is decoded one row at a time (fewer memory streams, the chroma
// row read twice) instead of row pairs sharing it: the NV12/NV21 bodies at every target, the I420
// body at AVX3 only. Measured with bench_decoders BM_I420_vs_before and bench_raw_formats
// BM_NV12_vs_libyuv (AVX3, one idle core, medians of 3): I420 row by row 0.99-1.01 of the old
// routine at 4K against 1.24-1.33 for pairs, but 1.11-1.15 at 1080p against 0.98 for pairs; NV12
// row by row at 4K 8% faster, on frames that fit the caches 25% slower. 1080p (8 MiB) and 4K
// (32 MiB) lie on either side.
inline constexpr size_t kDecoderRowByRowBytes = size_t{16} << 20;

}  // namespace orvista
