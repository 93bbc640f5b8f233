// Where a window is on the screen.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/x11/bitmap_ops.h"
#include "platform/x11/x11_display.h"

namespace orvista::x11 {

// The window's inside area (without its X border) in root coordinates. nullopt when the window
// does not exist (any more) or is not viewable (unmapped, or a parent is unmapped), since the
// screen then holds none of its pixels.
std::optional<TRect> GetWindowRect(TX11Display& display, uint32_t window);

// The size of the root window (the whole screen); nullopt when it cannot be read.
std::optional<TRect> GetScreenRect(TX11Display& display);

}  // namespace orvista::x11
