// The colour overlay as it was before its Highway body: three table loads per pixel for SSE2 and
// AVX2, AVX-512 VBMI byte permutes where present, chosen from CpuFlags(). Kept in the benchmarks
// only, as the side-by-side row the Highway body is measured against, until every stage has moved.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/overlay_kernels.h"

namespace orvista::bench {

void OverlayPixelsBefore(uint32_t* pixels, size_t count, const TOverlayTables& tables,
                         const TOverlayMaps& maps);

}  // namespace orvista::bench
