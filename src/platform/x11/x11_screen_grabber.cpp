#include "platform/x11/x11_screen_grabber.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

#include "platform/x11/x11_window_geometry.h"
#include "platform/x11/zpixmap_convert.h"

namespace orvista::x11 {
namespace {

TZPixmapLayout LayoutOf(const XImage& image) {
  return {image.width,
          image.height,
          image.bytes_per_line,
          image.bits_per_pixel,
          image.byte_order == MSBFirst,
          static_cast<uint32_t>(image.red_mask),
          static_cast<uint32_t>(image.green_mask),
          static_cast<uint32_t>(image.blue_mask)};
}

// Converts a grabbed image into out at (x, y); false when its pixel layout is not understood.
bool ConvertInto(const XImage& image, TBitmap32& out, int32_t x, int32_t y) {
  uint32_t* dst = out.Pixels.data() + static_cast<size_t>(y) * out.Width + x;
  return ConvertZPixmap(LayoutOf(image), reinterpret_cast<const uint8_t*>(image.data), dst,
                        out.Width);
}

}  // namespace

struct TX11ScreenGrabber::Impl {
  TX11Display& D;
  bool ShmAllowed;
  bool ShmFailed = false;
  XShmSegmentInfo Shm{};
  size_t ShmBytes = 0;
  bool ShmAttached = false;
  TBitmap32 Scratch;  // the next grab lands here; swapped with the caller's bitmap on success

  Impl(TX11Display& d, bool allowed) : D(d), ShmAllowed(allowed) {}

  // Detaches and removes the segment; safe to call twice.
  void ReleaseSegment() {
    if (ShmAttached) {
      XShmDetach(D.Native(), &Shm);
      XSync(D.Native(), False);
      ShmAttached = false;
    }
    if (Shm.shmaddr && Shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(Shm.shmaddr);
    Shm = XShmSegmentInfo{};
    ShmBytes = 0;
  }

  // Makes sure an attached segment holds at least bytes; false (and shared memory given up for
  // this connection) when the server cannot attach it, as for a remote display.
  bool EnsureSegment(size_t bytes) {
    if (ShmAttached && ShmBytes >= bytes) return true;
    ReleaseSegment();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    Shm.shmid = id;
    Shm.shmaddr = static_cast<char*>(shmat(id, nullptr, 0));
    Shm.readOnly = False;
    // Marked for removal at once: the segment disappears when both sides detach, even if the
    // process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (Shm.shmaddr == reinterpret_cast<char*>(-1)) {
      Shm = XShmSegmentInfo{};
      return false;
    }
    D.ClearError();
    if (!XShmAttach(D.Native(), &Shm) || D.ErrorSince() != 0) {
      shmdt(Shm.shmaddr);
      Shm = XShmSegmentInfo{};
      ShmFailed = true;
      return false;
    }
    ShmAttached = true;
    ShmBytes = bytes;
    return true;
  }

  // XShmGetImage of area into out at (x, y); false when shared memory is not usable.
  bool GrabShm(const TRect& area, TBitmap32& out, int32_t x, int32_t y, const TRect& screen) {
    Display* dpy = D.Native();
    const int screenNo = DefaultScreen(dpy);
    XImage* image = XShmCreateImage(dpy, DefaultVisual(dpy, screenNo), DefaultDepth(dpy, screenNo),
                                    ZPixmap, nullptr, &Shm, area.Width, area.Height);
    if (!image) return false;
    const size_t needed = static_cast<size_t>(image->bytes_per_line) * area.Height;
    // One segment the size of the screen serves every rectangle clipped to it.
    const size_t screenLine =
        (static_cast<size_t>(screen.Width) * image->bits_per_pixel + 31) / 32 * 4;
    const size_t screenBytes = screenLine * static_cast<size_t>(screen.Height);
    bool ok = EnsureSegment(std::max(needed, screenBytes));
    if (ok) {
      image->data = Shm.shmaddr;
      image->obdata = reinterpret_cast<char*>(&Shm);
      D.ClearError();
      ok = XShmGetImage(dpy, DefaultRootWindow(dpy), image, area.Left, area.Top, AllPlanes) &&
           D.ErrorSince() == 0 && ConvertInto(*image, out, x, y);
    }
    image->data = nullptr;  // the segment is ours, not the image's
    XDestroyImage(image);
    return ok;
  }

  // XGetImage of area into out at (x, y); false when the server refuses.
  bool GrabPlain(const TRect& area, TBitmap32& out, int32_t x, int32_t y) {
    Display* dpy = D.Native();
    D.ClearError();
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), area.Left, area.Top,
                              static_cast<unsigned>(area.Width), static_cast<unsigned>(area.Height),
                              AllPlanes, ZPixmap);
    if (!image) return false;
    const bool ok = ConvertInto(*image, out, x, y);
    XDestroyImage(image);
    return ok;
  }
};

TX11ScreenGrabber::TX11ScreenGrabber(TX11Display& display, bool allowSharedMemory)
    : P(std::make_unique<Impl>(display, allowSharedMemory)) {}

TX11ScreenGrabber::~TX11ScreenGrabber() { P->ReleaseSegment(); }

bool TX11ScreenGrabber::UsingSharedMemory() const { return P->ShmAttached; }

bool TX11ScreenGrabber::Grab(const TRect& rect, TBitmap32& out) {
  if (rect.Empty()) return false;
  const std::optional<TRect> screen = GetScreenRect(P->D);
  if (!screen) return false;
  const TRect area = Intersect(rect, *screen);
  // Grab into the scratch bitmap first, so that a refused copy leaves out as it was.
  TBitmap32& result = P->Scratch;
  result.Resize(rect.Width, rect.Height);
  if (area.Width != rect.Width || area.Height != rect.Height) result.Fill(0);
  if (!area.Empty()) {
    const int32_t x = area.Left - rect.Left;
    const int32_t y = area.Top - rect.Top;
    bool ok = false;
    if (P->ShmAllowed && !P->ShmFailed && P->D.HasSharedMemory())
      ok = P->GrabShm(area, result, x, y, *screen);
    if (!ok) ok = P->GrabPlain(area, result, x, y);
    if (!ok) return false;
  }
  std::swap(out, result);
  return true;
}

}  // namespace orvista::x11
