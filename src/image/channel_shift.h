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

// Out[i] = green and byte 3 of Own[i], red of Red[i], blue of Blue[i]; Save[i] = Own[i] unless
// Save is null. All reads of an element come before its writes and Save is written before Out,
// so Own, Red and Blue may be Out itself (at the same index), and Save may be Own or Out.
// Ahead, unless null, is a stretch of count elements that is only pulled into the cache as the
// merge goes (the row the next call reads first): a hint that never changes the result.
void MergeChannels_C(uint32_t* Out, const uint32_t* Own, const uint32_t* Red, const uint32_t* Blue,
                     uint32_t* Save, size_t count, const uint32_t* Ahead);
void MergeChannels_SSE2(uint32_t* Out, const uint32_t* Own, const uint32_t* Red,
                        const uint32_t* Blue, uint32_t* Save, size_t count, const uint32_t* Ahead);
void MergeChannels_AVX2(uint32_t* Out, const uint32_t* Own, const uint32_t* Red,
                        const uint32_t* Blue, uint32_t* Save, size_t count, const uint32_t* Ahead);
// Only where the processor has AVX-512 (kCpuAVX512VBMI).
void MergeChannels_AVX512(uint32_t* Out, const uint32_t* Own, const uint32_t* Red,
                          const uint32_t* Blue, uint32_t* Save, size_t count,
                          const uint32_t* Ahead);

// Shifts Frame in place with the same result as the reference, in one pass over the rows. They
// are walked top to bottom or bottom to top so that the rows a channel reads are still unwritten;
// only when the two channels move opposite ways vertically, or one moves within its row, a ring
// of copies keeps the rows already written that are still read. While a row is merged, the row
// the next one reads first from the frame is fetched into the cache. Ring is reused between
// calls.
// Called on the processing queue's thread (or any one thread that owns Frame and Ring).
void ShiftChannelsInPlace(TRGBTexture& Frame, const TChannelShift& shift, uint32_t cpuFlags,
                          std::vector<uint32_t>& Ring);

}  // namespace orvista
