// Test fixtures for code that needs X: a private X server of a chosen size, real top-level
// windows made with Xlib (known class, title, colours and children), and counters of what the
// process holds (X resources on a server, live heap bytes, attached shared-memory segments).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace orvista::test {

// Xvfb with one screen of width x height x 24, started for the test and ended with it.
class TPrivateXServer {
 public:
  TPrivateXServer(int width, int height);
  ~TPrivateXServer();
  TPrivateXServer(const TPrivateXServer&) = delete;
  TPrivateXServer& operator=(const TPrivateXServer&) = delete;
  // ":N", empty when the server could not be started.
  const std::string& Name() const { return DisplayName; }

 private:
  pid_t Pid = -1;
  std::string DisplayName;
};

// An Xlib connection of the test's own.
class TXConnection {
 public:
  explicit TXConnection(const std::string& name);
  ~TXConnection();
  TXConnection(const TXConnection&) = delete;
  TXConnection& operator=(const TXConnection&) = delete;
  _XDisplay* Dpy() const { return D; }
  uint32_t Root() const;
  void Sync() const;
  // Pixel 0x00RRGGBB of the screen (root) at (x, y).
  uint32_t ScreenPixel(int x, int y) const;
  // Pixel 0x00RRGGBB of a window at (x, y) in its own coordinates.
  uint32_t WindowPixel(uint32_t window, int x, int y) const;
  // The child windows of window, bottom first; empty when it has none or is gone.
  std::vector<uint32_t> Children(uint32_t window) const;
  void WarpPointer(int x, int y) const;
  // Sets (or replaces) _NET_CLIENT_LIST on the root, as a window manager does; deletes it.
  void SetClientList(const std::vector<uint32_t>& windows) const;
  void DeleteClientList() const;
  // Sum of the resources of all clients of the server (X-Resource extension).
  long ServerResourceCount() const;

 private:
  _XDisplay* D = nullptr;
};

struct TWindowSpec {
  int X = 0, Y = 0, Width = 100, Height = 100;
  uint32_t Colour = 0;  // background 0x00RRGGBB
  std::string ClassName;
  std::string Title;
  bool NetWmName = true;  // title in _NET_WM_NAME (UTF-8), else only in WM_NAME (Latin-1)
  bool Map = true;
  bool OverrideRedirect = false;
};

// A plain window of one colour at (x, y), w x h, without class or title.
TWindowSpec SolidWindow(int x, int y, int w, int h, uint32_t colour);

// A top-level window of a solid colour, mapped and painted when the constructor returns.
class TTestWindow {
 public:
  TTestWindow(const TXConnection& c, const TWindowSpec& spec);
  ~TTestWindow();
  TTestWindow(const TTestWindow&) = delete;
  TTestWindow& operator=(const TTestWindow&) = delete;
  uint32_t Id() const { return W; }
  // Adds a mapped child window of a solid colour at (x, y) inside this one.
  void AddChild(int x, int y, int width, int height, uint32_t colour);
  // A 16 x 16 cursor of one colour with its hot spot at (hotX, hotY), shown over this window.
  void SetSolidCursor(uint32_t colour, int hotX, int hotY);
  void Raise();
  void Destroy();

 private:
  const TXConnection& C;
  uint32_t W = 0;
  uint32_t CursorId = 0;
};

// Bytes currently allocated on the heap (the sanitizer's count under AddressSanitizer).
size_t LiveHeapBytes();
// Shared-memory segments attached to this process.
int AttachedSharedMemorySegments();

}  // namespace orvista::test
