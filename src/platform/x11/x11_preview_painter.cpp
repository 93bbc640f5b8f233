#include "platform/x11/x11_preview_painter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvista::x11 {

bool TX11PreviewPainter::Paint(uint32_t window, const TRect& dst, const TBitmap32& src) {
  if (window == 0 || dst.Empty() || src.Empty()) return false;
  Display* dpy = D.Native();
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, window, &a)) return false;  // gone: error trapped
  if ((a.depth != 24 && a.depth != 32) || a.visual->red_mask != 0xFF0000 ||
      a.visual->green_mask != 0x00FF00 || a.visual->blue_mask != 0x0000FF)
    return false;

  Scaled.Resize(dst.Width, dst.Height);
  StretchDraw(src, Scaled, {0, 0, dst.Width, dst.Height});
  if (a.depth == 32)  // a window with an alpha channel: make the preview opaque
    for (uint32_t& p : Scaled.Pixels) p |= 0xFF000000u;

  XImage* image =
      XCreateImage(dpy, a.visual, static_cast<unsigned>(a.depth), ZPixmap, 0,
                   reinterpret_cast<char*>(Scaled.Pixels.data()), static_cast<unsigned>(dst.Width),
                   static_cast<unsigned>(dst.Height), 32, dst.Width * 4);
  if (!image) return false;
  if (image->bits_per_pixel != 32) {  // a server that packs depth 24 into 3 bytes
    image->data = nullptr;
    XDestroyImage(image);
    return false;
  }
  image->byte_order = LSBFirst;  // our pixels are little-endian 0xAARRGGBB values
  D.ClearError();
  GC gc = XCreateGC(dpy, window, 0, nullptr);
  XPutImage(dpy, window, gc, image, 0, 0, dst.Left, dst.Top, static_cast<unsigned>(dst.Width),
            static_cast<unsigned>(dst.Height));
  XFreeGC(dpy, gc);
  image->data = nullptr;  // the pixels belong to Scaled
  XDestroyImage(image);
  return D.ErrorSince() == 0;
}

}  // namespace orvista::x11
