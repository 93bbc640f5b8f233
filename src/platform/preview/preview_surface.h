// The preview seam: where a video source shows its own live preview without drawing into a
// window it does not own. A platform layer (X11 today) implements TPreviewSurface as a child
// window that it creates inside the preview parent and owns until the surface is destroyed.
// Sources that draw their preview themselves (desktop grab, capture driver) hand it pictures;
// sources whose platform draws the video itself (a GStreamer video sink) take NativeWindow().
//
// Threads: every call, construction and destruction on the main thread.
// No Qt widgets and no window-system headers here: sources and tests depend on this file only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace orvista {

// Native handle of a window (an X11 window id); 0 = none.
using TNativeWindow = uintptr_t;

// A picture for the preview: 32-bit pixels, bytes blue, green, red, unused; top row first.
struct TPreviewImage {
  const uint32_t* Pixels = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;  // pixels from one row to the next (>= Width)
};

class TPreviewSurface {
 public:
  virtual ~TPreviewSurface() = default;

  // Places the surface's child window at (left, top, width, height) of parent, creating it on
  // the first call and moving it to a new parent when parent changes. A parent of 0 or an empty
  // rectangle hides it. Returns false when no window exists afterwards (the parent is gone).
  virtual bool Place(TNativeWindow parent, int32_t left, int32_t top, int32_t width,
                     int32_t height) = 0;
  // Shows or hides the child window (a hidden surface ignores Present).
  virtual void SetVisible(bool visible) = 0;
  // Draws image into the child window: stretched over the whole window (nearest neighbour) when
  // stretch is true, else at its own size in the top-left corner with the rest black. Returns
  // false when nothing was drawn (no window, hidden, empty image, unsupported visual).
  virtual bool Present(const TPreviewImage& image, bool stretch) = 0;
  // The child window, for a platform video sink that draws by itself; 0 before Place.
  virtual TNativeWindow NativeWindow() const = 0;
};

// Makes a new surface for a source; may return null when no window system is available (no X
// display), in which case the source runs without a preview.
using TPreviewSurfaceFactory = std::function<std::unique_ptr<TPreviewSurface>()>;

}  // namespace orvista
