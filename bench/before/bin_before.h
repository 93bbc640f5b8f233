// The 2 x 2 grouping as it was before its Highway body: hand-written SSE2, AVX2 and AVX-512
// routines chosen from CpuFlags(). Kept in the benchmarks only, as the side-by-side row the
// Highway body is measured against, until every stage has moved.
#pragma once

#include <cstdint>

namespace orvista::bench {

void BinPixels2x2Before(uint32_t* pixels, int32_t width, int32_t height);

}  // namespace orvista::bench
