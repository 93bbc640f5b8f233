/*
 * Manages an Xlib connection whose errors are collected per object. Open connects and installs one
 * process-wide handler; the constructor then enters the object in a registry, where the handler
 * looks up the failing connection to record its error code. Atoms and extension checks are
 * remembered per connection to spare round trips.
 */
#include "platform/x11/x11_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace orvista::x11 {
namespace {

// Our connections, so the process-wide handler can tell our errors from everyone else's.
std::mutex gRegistryMutex;
std::vector<TX11Display*> gRegistry;
XErrorHandler gPreviousHandler = nullptr;

int HandleXError(Display* dpy, XErrorEvent* event) {
  {
    // Held for the lookup only, so the previous handler runs without the lock.
    std::lock_guard lock(gRegistryMutex);
    for (TX11Display* d : gRegistry) {
      if (d->Native() == dpy) {
        d->RecordError(event->error_code);
        return 0;
      }
    }
  }
  // Not ours: behave as if we had never installed a handler.
  return gPreviousHandler ? gPreviousHandler(dpy, event) : 0;
}

void InstallHandlerOnce() {
  static std::once_flag once;
  std::call_once(once, [] { gPreviousHandler = XSetErrorHandler(&HandleXError); });
}

}  // namespace

struct TX11Display::AtomCache {
  std::map<std::string, ::Atom> Known;
};

std::unique_ptr<TX11Display> TX11Display::Open(const std::string& name) {
  Display* dpy = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (!dpy) return nullptr;
  InstallHandlerOnce();
  return std::unique_ptr<TX11Display>(new TX11Display(dpy));
}

TX11Display::TX11Display(Display* dpy) : Dpy(dpy), Atoms(std::make_unique<AtomCache>()) {
  std::lock_guard lock(gRegistryMutex);
  gRegistry.push_back(this);
}

TX11Display::~TX11Display() {
  // Closing comes before unregistering because it syncs, and late errors must still find this
  // object. The mutex is not yet held, since the handler locks it too.
  XCloseDisplay(Dpy);
  std::lock_guard lock(gRegistryMutex);
  gRegistry.erase(std::remove(gRegistry.begin(), gRegistry.end(), this), gRegistry.end());
}

uint32_t TX11Display::RootWindowId() const { return static_cast<uint32_t>(DefaultRootWindow(Dpy)); }

int TX11Display::ErrorSince() {
  // Errors arrive asynchronously; the sync waits until the earlier requests are processed. False
  // keeps queued events.
  XSync(Dpy, False);
  return FirstError;
}

uint32_t TX11Display::Atom(const char* name, bool onlyIfExists) {
  auto it = Atoms->Known.find(name);
  if (it != Atoms->Known.end() && it->second != None) return static_cast<uint32_t>(it->second);
  const ::Atom atom = XInternAtom(Dpy, name, onlyIfExists ? True : False);
  // A missing name is not cached, as another client may intern it later.
  if (atom != None) Atoms->Known[name] = atom;
  return static_cast<uint32_t>(atom);
}

bool TX11Display::HasXFixes() {
  if (XFixesState < 0) {
    int eventBase = 0, errorBase = 0;
    XFixesState = XFixesQueryExtension(Dpy, &eventBase, &errorBase) ? 1 : 0;
  }
  return XFixesState == 1;
}

bool TX11Display::HasSharedMemory() {
  if (ShmState < 0) ShmState = XShmQueryExtension(Dpy) ? 1 : 0;
  return ShmState == 1;
}

}  // namespace orvista::x11
