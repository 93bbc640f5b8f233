// The in-place red/blue shift's plan: everything about a frame's shift that is decided once per
// call in plain scalar code (channel_shift.cpp) and then walked by the one vector body
// (channel_shift-inl.h), which is compiled once per Highway target.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvista {

// One shifted channel. Its value at column x of row y comes from column x - Dx of row y - Dy as
// it was before the shift; with no such pixel the pixel keeps its own value.
struct TShiftChannelPlan {
  bool On = false;  // off: the channel keeps its values (Dx = Dy = 0)
  int64_t Dx = 0, Dy = 0;
  // Rows already written by the walk are read from this ring of the channel's bytes: Slots rows
  // of Stride bytes, row r in slot r % Slots, each row saved as it is merged. Null when the
  // channel reads rows not yet written (or its own), straight from the frame.
  uint8_t* Ring = nullptr;
  int64_t Slots = 0;
  int64_t Stride = 0;
};

// The columns [First, Last) of a row where each channel either has its source throughout
// (Red, Blue) or nowhere.
struct TShiftPiece {
  int64_t First = 0, Last = 0;
  bool Red = false, Blue = false;
};

// At most five pieces between the six cuts 0, the channels' first and last columns and the width.
struct TShiftPieces {
  std::array<TShiftPiece, 5> Items;
  size_t Count = 0;
};

struct TShiftPlan {
  uint32_t* Frame = nullptr;
  int64_t Width = 0, Height = 0;
  int64_t Step = 1;       // +1: rows are written top to bottom, -1: bottom to top
  bool Leftward = false;  // each row is merged from its right end to its left
  // Both channels read their own row, one to the left and one to the right: the body copies
  // each row here before it merges it and reads the left-reading channel from the copy,
  // unless both offsets are under one of its vectors (then it stores each vector one step late
  // and needs no copy). Null otherwise.
  uint32_t* Copy = nullptr;
  int64_t Look = 0;  // how many rows ahead of the walk a channel reads from the frame
  TShiftChannelPlan Red, Blue;
  // The pieces of every row, by whether red's and blue's source rows lie inside the frame.
  TShiftPieces Pieces[2][2];
};

}  // namespace orvista
