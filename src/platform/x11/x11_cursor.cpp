/*
 * Asks the server for the current cursor through XFixes and copies the reply into a TCursorImage
 * that owns its pixels.
 */
#include "platform/x11/x11_cursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace orvista::x11 {

std::optional<TCursorImage> GetCursorImage(TX11Display& d) {
  if (!d.HasXFixes()) return std::nullopt;
  XFixesCursorImage* image = XFixesGetCursorImage(d.Native());
  if (!image) return std::nullopt;
  TCursorImage cursor;
  cursor.X = image->x;
  cursor.Y = image->y;
  cursor.HotX = image->xhot;
  cursor.HotY = image->yhot;
  cursor.Width = image->width;
  cursor.Height = image->height;
  // The pixels are unsigned longs (64 bits here) holding 32-bit premultiplied ARGB values.
  const size_t count = static_cast<size_t>(image->width) * image->height;
  cursor.Pixels.resize(count);
  for (size_t i = 0; i < count; ++i) cursor.Pixels[i] = static_cast<uint32_t>(image->pixels[i]);
  // Xlib returns the structure and its pixels as one block, so this single call frees both and
  // must follow the copy.
  XFree(image);
  return cursor;
}

}  // namespace orvista::x11
