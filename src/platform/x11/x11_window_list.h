// The top-level windows a user can pick as a video source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/x11/x11_display.h"

namespace orvista::x11 {

struct TTopLevelWindow {
  uint32_t Window = 0;
  std::string ClassName;  // class part of WM_CLASS, as read
  std::string Title;      // _NET_WM_NAME, else WM_NAME, in UTF-8, as read
};

// The windows a window manager lists in _NET_CLIENT_LIST (its order) when it sets that property;
// otherwise the children of the root window (bottom-to-top stacking order) that are viewable,
// InputOutput and not override-redirect. A window that vanishes while being read comes with an
// empty class and title; an empty list when nothing can be read.
std::vector<TTopLevelWindow> ListTopLevelWindows(TX11Display& display);

// The class part of WM_CLASS; empty when the window has none or is gone.
std::string ReadWindowClass(TX11Display& display, uint32_t window);
// _NET_WM_NAME (UTF-8), else WM_NAME converted to UTF-8; empty when neither is readable.
std::string ReadWindowTitle(TX11Display& display, uint32_t window);

}  // namespace orvista::x11
