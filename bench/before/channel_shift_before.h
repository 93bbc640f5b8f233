// The in-place red/blue shift as it was before its Highway body (channel_shift_before.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "image/channel_shift.h"

namespace orvista::bench {

void ShiftChannelsInPlaceBefore(TRGBTexture& Frame, const TChannelShift& shift, uint32_t cpuFlags,
                                std::vector<uint32_t>& Ring);

}  // namespace orvista::bench
