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

// Shifts Frame in place with the same result as the reference, in one pass over the rows, through
// the vector body of the best Highway target the CPU mask admits (chosen once per call; the
// mask 0 runs Highway's scalar target, the same body one pixel wide).
// The rows are written top to bottom or bottom to top, along the channels' moves (with opposite
// moves along the channel that moves further), so the frame is read in one stream: a channel
// moving along the walk reads the rows already written from its ring in Ring, where that
// channel's byte of each row is saved as the row is merged; a channel moving against it reads
// rows not yet written, straight from the frame. A channel that stays in its row and reads to
// the left gets the row merged from its right end (a walk up merges that way too wherever it
// can); when the other one reads its own row to the right, the row is merged left to right with
// each vector stored one step late where both offsets are under a vector, and otherwise copied
// into Ring first. Ring is reused between calls (it grows to at most the ring rows and one row
// copy). A channel with offset (0, 0) is left alone. Called on the processing queue's thread (or
// any one thread that owns Frame and Ring).
void ShiftChannelsInPlace(TRGBTexture& Frame, const TChannelShift& shift,
                          std::vector<uint32_t>& Ring);

}  // namespace orvista
