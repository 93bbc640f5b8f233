// One Xlib connection of our own, with an error trap: X errors on this connection (a window that
// vanished, a refused shared-memory attach) are recorded instead of ending the process. Errors on
// connections that are not ours go on to whatever handler was installed before.
//
// Main thread only. The public headers of this folder never include Xlib.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct _XDisplay;  // Xlib's Display

namespace orvista::x11 {

class TX11Display {
 public:
  // Connects to the display named name, or to $DISPLAY when name is empty. nullptr when there is
  // no X server to talk to (no DISPLAY, a Wayland-only session, a refused connection).
  static std::unique_ptr<TX11Display> Open(const std::string& name = {});
  ~TX11Display();
  TX11Display(const TX11Display&) = delete;
  TX11Display& operator=(const TX11Display&) = delete;

  _XDisplay* Native() const { return Dpy; }
  // The root window of the default screen (the "Desktop Window").
  uint32_t RootWindowId() const;

  // Error trap: ClearError, run requests, then ErrorSince() flushes the connection (a round trip)
  // and returns the X error code of the first failed request since ClearError, 0 when none.
  void ClearError() { FirstError = 0; }
  int ErrorSince();
  // Called by the process-wide handler for an error on this connection.
  void RecordError(int code) {
    if (FirstError == 0) FirstError = code;
  }

  // Interns an atom (cached); 0 when onlyIfExists and the server does not know the name.
  uint32_t Atom(const char* name, bool onlyIfExists = false);
  bool HasXFixes();
  bool HasSharedMemory();

 private:
  explicit TX11Display(_XDisplay* dpy);

  _XDisplay* Dpy;
  int FirstError = 0;
  int XFixesState = -1;  // -1 unknown, 0 absent, 1 present
  int ShmState = -1;
  struct AtomCache;
  std::unique_ptr<AtomCache> Atoms;
};

}  // namespace orvista::x11
