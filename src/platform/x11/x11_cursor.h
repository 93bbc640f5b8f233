// The mouse cursor's current image and position, through XFixes.
#pragma once

#include <optional>

#include "platform/x11/bitmap_ops.h"
#include "platform/x11/x11_display.h"

namespace orvista::x11 {

// The cursor as the server shows it now; nullopt when the server lacks XFixes or returns no image.
std::optional<TCursorImage> GetCursorImage(TX11Display& display);

}  // namespace orvista::x11
