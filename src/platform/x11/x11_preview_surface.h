// The preview seam over X11: a child window of our own inside the preview parent. Pictures are
// scaled into a buffer of the window's size and put with XPutImage; a window sink can take
// NativeWindow() instead. The parent belongs to someone else (a Qt widget): we never draw into it,
// and when it vanishes (the server then destroys our child with it) the X error is trapped by the
// display's handler, the surface forgets its window and a later Place creates a new one.
//
// Threads: main thread only, like the display connection the surfaces share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/preview/preview_surface.h"
#include "platform/x11/bitmap_ops.h"

namespace orvista::x11 {

class TX11Display;

class TX11PreviewSurface : public TPreviewSurface {
 public:
  // The surface talks to the server through display, which it keeps open as long as it lives.
  explicit TX11PreviewSurface(std::shared_ptr<TX11Display> display);
  // Destroys the child window (a window the server already destroyed with its parent is fine).
  ~TX11PreviewSurface() override;
  TX11PreviewSurface(const TX11PreviewSurface&) = delete;
  TX11PreviewSurface& operator=(const TX11PreviewSurface&) = delete;

  // The child window is black until the first Present. Placing it again at the same parent and
  // rectangle costs no request. Moving it to a parent of another depth recreates it, so
  // NativeWindow() can change after Place with a new parent.
  bool Place(TNativeWindow parent, int32_t left, int32_t top, int32_t width,
             int32_t height) override;
  void SetVisible(bool visible) override;
  // One round trip: a parent that vanished is noticed here (false; the window is forgotten).
  bool Present(const TPreviewImage& image, bool stretch) override;
  TNativeWindow NativeWindow() const override { return ChildWindow; }

 private:
  // Creates the window inside parent at rect; false (no window) when the parent is gone.
  bool MakeWindow(uint32_t parent, const TRect& rect);
  // Destroys the window, trapping the error of one that is already gone; safe to call twice.
  void DestroyWindow();
  // Maps the window when it is wanted visible and placed, else unmaps it; false when it is gone.
  bool UpdateMapping();

  std::shared_ptr<TX11Display> D;
  uint32_t ChildWindow = 0;
  uint32_t Parent = 0;
  TRect Rect;
  bool Placed = false;  // the last Place gave a parent and a non-empty rectangle
  bool Visible = true;  // as SetVisible asked
  bool Mapped = false;
  int Depth = 0;
  bool CanDraw = false;       // a 24/32-bit TrueColor visual with 8-bit R, G, B masks at 16, 8, 0
  void* VisualPtr = nullptr;  // Xlib's Visual of the window
  TBitmap32 Scaled;           // the picture at the window's size, reused between presents
};

// The factory the program hands to every source: surfaces on one shared connection to the display
// named displayName ($DISPLAY when empty), opened at the first call. Returns null surfaces when
// there is no X display to talk to.
TPreviewSurfaceFactory MakeX11PreviewSurfaceFactory(const std::string& displayName = {});

}  // namespace orvista::x11
