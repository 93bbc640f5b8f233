#include "platform/x11/x11_preview_surface.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

#include "platform/x11/x11_display.h"

namespace orvista::x11 {

TX11PreviewSurface::TX11PreviewSurface(std::shared_ptr<TX11Display> display)
    : D(std::move(display)) {}

TX11PreviewSurface::~TX11PreviewSurface() { DestroyWindow(); }

bool TX11PreviewSurface::MakeWindow(uint32_t parent, const TRect& rect) {
  Display* dpy = D->Native();
  D->ClearError();
  XWindowAttributes p;
  if (!XGetWindowAttributes(dpy, parent, &p) || D->ErrorSince() != 0) return false;
  if (p.c_class != InputOutput) return false;
  XSetWindowAttributes attrs{};
  // Opaque black until the first picture (a 32-bit visual would otherwise show through).
  attrs.background_pixel = p.depth == 32 ? 0xFF000000ul : 0ul;
  attrs.border_pixel = 0;
  attrs.colormap = p.colormap;
  attrs.event_mask = NoEventMask;  // pointer events go on to the parent
  const Window w =
      XCreateWindow(dpy, parent, rect.Left, rect.Top, static_cast<unsigned>(rect.Width),
                    static_cast<unsigned>(rect.Height), 0, p.depth, InputOutput, p.visual,
                    CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attrs);
  if (D->ErrorSince() != 0) {  // the parent vanished since the attributes were read
    if (w) XDestroyWindow(dpy, w);
    D->ErrorSince();
    return false;
  }
  ChildWindow = static_cast<uint32_t>(w);
  Parent = parent;
  Rect = rect;
  Mapped = false;
  Depth = p.depth;
  VisualPtr = p.visual;
  CanDraw = (p.depth == 24 || p.depth == 32) && p.visual->c_class == TrueColor &&
            p.visual->red_mask == 0xFF0000 && p.visual->green_mask == 0x00FF00 &&
            p.visual->blue_mask == 0x0000FF;
  return true;
}

void TX11PreviewSurface::DestroyWindow() {
  if (ChildWindow == 0) return;
  D->ClearError();
  XDestroyWindow(D->Native(), ChildWindow);
  D->ErrorSince();  // BadWindow when the server destroyed it with its parent: nothing to do
  ChildWindow = 0;
  Parent = 0;
  Mapped = false;
}

bool TX11PreviewSurface::UpdateMapping() {
  if (ChildWindow == 0) return false;
  const bool want = Visible && Placed;
  if (want == Mapped) return true;
  D->ClearError();
  if (want)
    XMapWindow(D->Native(), ChildWindow);
  else
    XUnmapWindow(D->Native(), ChildWindow);
  if (D->ErrorSince() != 0) {
    DestroyWindow();
    return false;
  }
  Mapped = want;
  return true;
}

bool TX11PreviewSurface::Place(TNativeWindow parent, int32_t left, int32_t top, int32_t width,
                               int32_t height) {
  const TRect rect{left, top, width, height};
  if (parent == 0 || rect.Empty()) {
    Placed = false;
    UpdateMapping();
    return ChildWindow != 0;
  }
  const auto parentId = static_cast<uint32_t>(parent);
  if (ChildWindow != 0 && Placed && parentId == Parent && rect == Rect) return true;
  Placed = true;
  if (ChildWindow != 0) {
    Display* dpy = D->Native();
    D->ClearError();
    // A mapped window stays mapped through a reparent.
    if (parentId != Parent) XReparentWindow(dpy, ChildWindow, parentId, rect.Left, rect.Top);
    XMoveResizeWindow(dpy, ChildWindow, rect.Left, rect.Top, static_cast<unsigned>(rect.Width),
                      static_cast<unsigned>(rect.Height));
    if (D->ErrorSince() == 0) {
      Parent = parentId;
      Rect = rect;
      return UpdateMapping();
    }
    // Our window or the new parent is gone, or the new parent has another depth: start afresh.
    DestroyWindow();
  }
  if (!MakeWindow(parentId, rect)) {
    Placed = false;
    return false;
  }
  return UpdateMapping();
}

void TX11PreviewSurface::SetVisible(bool visible) {
  Visible = visible;
  UpdateMapping();
}

bool TX11PreviewSurface::Present(const TPreviewImage& image, bool stretch) {
  const TPixelView src{image.Pixels, image.Width, image.Height, image.Stride};
  if (ChildWindow == 0 || !Mapped || !CanDraw || src.Empty()) return false;
  Scaled.Resize(Rect.Width, Rect.Height);
  if (stretch) {
    StretchDraw(src, Scaled, {0, 0, Rect.Width, Rect.Height});
  } else {
    Scaled.Fill(0);
    StretchDraw(src, Scaled, {0, 0, src.Width, src.Height});
  }
  // Byte 3 of the input means nothing: no alpha on depth 24, opaque on depth 32.
  const uint32_t mask = Depth == 32 ? 0xFF000000u : 0u;
  for (uint32_t& p : Scaled.Pixels) p = (p & 0x00FFFFFFu) | mask;

  Display* dpy = D->Native();
  XImage* x =
      XCreateImage(dpy, static_cast<Visual*>(VisualPtr), static_cast<unsigned>(Depth), ZPixmap, 0,
                   reinterpret_cast<char*>(Scaled.Pixels.data()), static_cast<unsigned>(Rect.Width),
                   static_cast<unsigned>(Rect.Height), 32, Rect.Width * 4);
  if (!x) return false;
  bool ok = x->bits_per_pixel == 32;  // a server that packs depth 24 into 3 bytes is not served
  if (ok) {
    // Our pixels are 32-bit values in the machine's own byte order.
    x->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    D->ClearError();
    GC gc = XCreateGC(dpy, ChildWindow, 0, nullptr);
    XPutImage(dpy, ChildWindow, gc, x, 0, 0, 0, 0, static_cast<unsigned>(Rect.Width),
              static_cast<unsigned>(Rect.Height));
    XFreeGC(dpy, gc);
    ok = D->ErrorSince() == 0;
    if (!ok) DestroyWindow();  // gone with its parent: the next Place makes a new one
  }
  x->data = nullptr;  // the pixels belong to Scaled
  XDestroyImage(x);
  return ok;
}

TPreviewSurfaceFactory MakeX11PreviewSurfaceFactory(const std::string& displayName) {
  struct Shared {
    std::string Name;
    bool Tried = false;
    std::shared_ptr<TX11Display> Display;
  };
  auto shared = std::make_shared<Shared>();
  shared->Name = displayName;
  return [shared]() -> std::unique_ptr<TPreviewSurface> {
    if (!shared->Tried) {  // one attempt: a refused connection can take long to refuse
      shared->Tried = true;
      shared->Display = TX11Display::Open(shared->Name);
    }
    if (!shared->Display) return nullptr;
    return std::make_unique<TX11PreviewSurface>(shared->Display);
  };
}

}  // namespace orvista::x11
