/*
 * Asks the server anew on each call and caches nothing, so a rectangle can be outdated as soon as
 * the window moves.
 */
#include "platform/x11/x11_window_geometry.h"

#include <X11/Xlib.h>

namespace orvista::x11 {

std::optional<TRect> GetWindowRect(TX11Display& d, uint32_t window) {
  if (window == 0) return std::nullopt;
  Display* dpy = d.Native();
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, window, &a)) return std::nullopt;  // BadWindow: trapped
  if (a.map_state != IsViewable) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  // XWindowAttributes gives x and y relative to the parent, so the window's own origin (0, 0) is
  // translated to its root instead.
  if (!XTranslateCoordinates(dpy, window, a.root, 0, 0, &x, &y, &child)) return std::nullopt;
  return TRect{x, y, a.width, a.height};
}

std::optional<TRect> GetScreenRect(TX11Display& d) {
  XWindowAttributes a;
  Display* dpy = d.Native();
  if (!XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &a)) return std::nullopt;
  return TRect{0, 0, a.width, a.height};
}

}  // namespace orvista::x11
