// The tuning constants of the pixel kernels: the few figures that depend on a processor's caches
// and prefetchers rather than on the arithmetic. Each line says how it was measured (bench/, on
// the development machine: AMD EPYC, 32 MiB L3, 1 MiB L2 per core, AVX-512). Everything else a
// kernel needs follows from its arithmetic and lives with it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvista {

// ---- Stacking combination, progressive stacking (pipeline/combine_kernels-inl.h,
// ---- pipeline/progressive_kernels-inl.h) --------------------------------------------------------

// Pixels per chunk of the combination: the chunk's 16-bit sums (8 bytes a pixel, 256 KiB) stay in
// the second-level cache while the frames are added to them (bench_stages BM_CombineAverage20:
// 16384 and 65536 were no faster at any size).
inline constexpr size_t kCombineChunk = 32768;
// Frames added per pass over a chunk: four read streams and the sums (BM_CombineAverage20 at
// 640 x 480: 2 and 8 frames per pass were slower).
inline constexpr int32_t kCombineFramesPerPass = 4;
// How far ahead (pixels) the combination fetches every frame's lines, on into the next pass's
// frames near a run's end: the hardware prefetcher restarts slowly at every new run
// (BM_CombineAverage20: 20 frames read 1.3-1.5 times slower without it).
inline constexpr size_t kCombinePrefetch = 768;
// How far ahead (pixels) the progressive blend fetches both arrays (BM_Progressive at 4K: about
// 8% faster than without; either array alone is slower than neither).
inline constexpr size_t kAccumulatePrefetch = 1536;

}  // namespace orvista
