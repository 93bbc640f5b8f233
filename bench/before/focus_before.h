// The focus sums as they were before their Highway body (focus_before.cpp).
#pragma once

#include <cstdint>

#include "pipeline/focus_kernels.h"

namespace orvista::bench {

TFocusSums FocusSumsBefore(const uint32_t* pixels, int32_t width, int32_t height,
                           TFocusScratch& scratch);

}  // namespace orvista::bench
