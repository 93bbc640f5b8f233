// The tuning constants the pixel kernels and the queue around them keep, in one place: the
// numbers chosen by measurement on a particular machine rather than by the arithmetic. Each says
// how it was measured, so the next one can be measured again. Constants that follow from the
// arithmetic (vector widths, exact split factors) stay with their code.
//
// Families append their own section. Plain constants only (no Qt, no Highway), any thread.
#pragma once

#include <cstddef>

namespace orvista::tuning {

// ---- The queue's bands of rows (pipeline/frame_processor.cpp) ----

// About the bytes of a band of rows the per-pixel stages (dark subtraction without stacking to
// the colour overlay) run through together, so a band stays in the second-level cache with the
// bands of the reference frames and flat factors they read. Measured with bench_queue
// (Queue/w:1920/h:1080/stack:1 and the 4K row, every stage on, Release, one idle core, medians
// of 3): 32 KB took 4.96 / 26.1 ms, 64 KB to 512 KB all lay within the noise (4.54-4.77 /
// 21.0-22.4 ms), so 128 KB sits in the middle of the flat range.
inline constexpr size_t kPixelStageBandBytes = 128 * 1024;

}  // namespace orvista::tuning
