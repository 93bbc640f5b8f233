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

// Shifts Frame in place with the same result as the reference, in one pass over the rows.
// Rows are written top to bottom or bottom to top. A channel moving against the walk reads rows
// not yet written, straight from the frame; a channel moving along it reads the rows already
// written from Ring, where each row is saved as it is merged: that channel's byte of the row at
// the AVX2 and AVX-512 levels, whole pixels below them. The AVX-512 level walks along the
// channels' moves, the AVX2 level too on frames larger than the last-level cache, the others
// against them (with opposite moves see the .cpp; there a frame larger than the cache may take
// the AVX2 rows at the AVX-512 level). A channel that stays in its row and reads
// to the left takes the columns already written from the previous vector (AVX-512, up to 16
// columns); otherwise the row is merged from its right end, or copied first when the other
// channel stays in its row and reads to the right. Ring is reused between calls. A channel with
// offset (0, 0) is left alone.
// Called on the processing queue's thread (or any one thread that owns Frame and Ring).
void ShiftChannelsInPlace(TRGBTexture& Frame, const TChannelShift& shift, uint32_t cpuFlags,
                          std::vector<uint32_t>& Ring);

}  // namespace orvista
