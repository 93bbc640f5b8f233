// The target search as it was before its Highway body (target_search_before.cpp).
#pragma once

#include <cstdint>

#include "pipeline/target_search.h"

namespace orvista::bench {

void SearchTargetBefore(const TRGBTexture& Frame, const TRGBTexture& Template, int32_t X0,
                        int32_t Y0, int32_t& NewX, int32_t& NewY);

}  // namespace orvista::bench
