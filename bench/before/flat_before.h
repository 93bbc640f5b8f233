// The flat correction's pixel routine as it was before its Highway body: hand-written SSE2, AVX2
// and AVX-512 routines chosen from CpuFlags(). Kept in the benchmarks only, as the side-by-side
// row the Highway body is measured against, until every stage has moved.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvista::bench {

void FlatCorrectPixelsBefore(uint32_t* pixels, const float* factors, size_t count);

}  // namespace orvista::bench
