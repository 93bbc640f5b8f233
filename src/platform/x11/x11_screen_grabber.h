// Copies what the screen shows under a rectangle, through MIT-SHM (XShmGetImage) when the server
// offers it to this client, else through XGetImage.
#pragma once

#include <memory>

#include "platform/x11/bitmap_ops.h"
#include "platform/x11/x11_display.h"

namespace orvista::x11 {

class TX11ScreenGrabber {
 public:
  // allowSharedMemory false forces XGetImage (used to compare the two paths).
  explicit TX11ScreenGrabber(TX11Display& display, bool allowSharedMemory = true);
  ~TX11ScreenGrabber();
  TX11ScreenGrabber(const TX11ScreenGrabber&) = delete;
  TX11ScreenGrabber& operator=(const TX11ScreenGrabber&) = delete;

  // Resizes out to rect's size and fills it with the screen's pixels under rect (root
  // coordinates); the parts of rect outside the screen are black. Returns false and leaves out
  // untouched when rect is empty or the server refuses the copy. Throws std::bad_alloc (out
  // untouched) when a bitmap of rect's size cannot be allocated.
  bool Grab(const TRect& rect, TBitmap32& out);

  // True once a shared-memory segment is attached and in use.
  bool UsingSharedMemory() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> P;
};

}  // namespace orvista::x11
