// The tuning constants the pixel kernels and the queue around them keep, in one place: the
// numbers chosen by measurement on a particular machine rather than by the arithmetic. Each says
// how it was measured, so the next one can be measured again. Constants that follow from the
// arithmetic (vector widths, exact split factors) stay with their code.
//
// Families append their own section. Plain constants only (no Qt, no Highway), any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvista::tuning {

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

}  // namespace orvista::tuning
