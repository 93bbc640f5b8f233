// The output amplification as it was before its Highway body: hand-written SSE2, AVX2 and
// AVX-512 routines chosen from CpuFlags(). Kept in the benchmarks only, as the side-by-side row
// the Highway body is measured against, until every stage has moved.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvista::bench {

void AmplifyPixelsBefore(uint32_t* pixels, size_t count, int32_t factor);

}  // namespace orvista::bench
