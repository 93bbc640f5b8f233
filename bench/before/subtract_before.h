// The subtraction's plain routine as it was before its Highway body: byte-wide C compiled for the
// baseline and for AVX2 (chosen from CpuFlags()). Kept in the benchmarks only, as the side-by-side
// row the Highway body is measured against, until every stage has moved.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvista::bench {

void SubtractPixelsBefore(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count);

}  // namespace orvista::bench
