// The red/blue channel shift: realigns the red and/or blue channel of a frame against green by
// whole-pixel offsets. A positive X moves the channel right, a positive Y down. Where a shifted
// channel has no source (the strip it uncovers, or offsets larger than the frame) the pixel keeps
// its own value. Green and byte 3 never change, and every value is read from the frame as it was
// before the shift.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/rgb_texture.h"

namespace orvista {

struct TChannelShift {
  int32_t RedX = 0;
  int32_t RedY = 0;
  int32_t BlueX = 0;
  int32_t BlueY = 0;
  bool Red = false;   // whether red is shifted
  bool Blue = false;  // whether blue is shifted
};

// Reference: writes the shifted frame into Result (sized like Source). Source and Result must
// be different textures.
void ShiftChannels_C(const TRGBTexture& Source, const TChannelShift& shift, TRGBTexture& Result);

// Out[i] takes the bits of Source[i] selected by bits and keeps its other bits.
void CopyChannelBits_C(uint32_t* Out, const uint32_t* Source, size_t count, uint32_t bits);
void CopyChannelBits_SSE2(uint32_t* Out, const uint32_t* Source, size_t count, uint32_t bits);
void CopyChannelBits_AVX2(uint32_t* Out, const uint32_t* Source, size_t count, uint32_t bits);

// Shifts Frame in place with the same result as the reference. Rows are written top to bottom;
// a ring of copies keeps the rows above that a downward shift still reads. Ring is reused.
void ShiftChannelsInPlace(TRGBTexture& Frame, const TChannelShift& shift, uint32_t cpuFlags,
                          std::vector<uint32_t>& Ring);

}  // namespace orvista
