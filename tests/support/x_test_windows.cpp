/*
 * Gives tests a virtual X server, a connection to it and real windows to look at. TPrivateXServer
 * starts Xvfb and learns its display name, which a TXConnection can open; a TTestWindow then works
 * through that connection, which must outlive it. Calls that change the server's state end with
 * XSync, so the change has been processed before a test looks through another connection. Two
 * helpers at the end measure heap use and shared memory for leak checks.
 */
#include "x_test_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// From the AddressSanitizer runtime (its header is not installed with GCC 12).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

extern char** environ;

namespace orvista::test {

TPrivateXServer::TPrivateXServer(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return;
  // The child inherits the write end under the same number, so the number can be passed as an
  // argument.
  const std::string fd = std::to_string(fds[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                        screen.c_str(), "-nolisten",  "tcp",      nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&Pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy closed, a server that dies early ends the pipe, and the read below
  // returns at once instead of waiting for the timeout.
  close(fds[1]);
  if (rc != 0) {
    // Marks that there is no child, so the destructor sends no signal.
    Pid = -1;
    close(fds[0]);
    return;
  }
  // Xvfb writes its display number followed by a newline once it accepts connections.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The limit of 20 seconds applies to each byte. The text "99" and a newline give the display
  // name ":99".
  while (poll(&p, 1, 20000) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) DisplayName = ":" + number;
}

TPrivateXServer::~TPrivateXServer() {
  if (Pid <= 0) return;
  kill(Pid, SIGTERM);
  int status = 0;
  // Waiting reaps the child and ensures that the server has ended before the test goes on.
  waitpid(Pid, &status, 0);
}

TXConnection::TXConnection(const std::string& name) {
  D = XOpenDisplay(name.c_str());
  if (!D) throw std::runtime_error("cannot open display " + name);
}

TXConnection::~TXConnection() { XCloseDisplay(D); }

uint32_t TXConnection::Root() const { return static_cast<uint32_t>(DefaultRootWindow(D)); }

void TXConnection::Sync() const { XSync(D, False); }

uint32_t TXConnection::WindowPixel(uint32_t window, int x, int y) const {
  XImage* image = XGetImage(D, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) throw std::runtime_error("XGetImage failed");
  // Keeps the 24 colour bits, so the result compares directly with 0x00RRGGBB values.
  const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
  XDestroyImage(image);
  return pixel;
}

uint32_t TXConnection::ScreenPixel(int x, int y) const { return WindowPixel(Root(), x, y); }

std::vector<uint32_t> TXConnection::Children(uint32_t window) const {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  std::vector<uint32_t> result;
  // The server lists children from bottom to top, so the last entry is the topmost window. A
  // failed query gives an empty list.
  if (!XQueryTree(D, window, &root, &parent, &children, &count)) return result;
  for (unsigned i = 0; i < count; ++i) result.push_back(static_cast<uint32_t>(children[i]));
  if (children) XFree(children);
  return result;
}

TWindowSpec SolidWindow(int x, int y, int w, int h, uint32_t colour) {
  TWindowSpec spec;
  spec.X = x;
  spec.Y = y;
  spec.Width = w;
  spec.Height = h;
  spec.Colour = colour;
  return spec;
}

void TXConnection::WarpPointer(int x, int y) const {
  XWarpPointer(D, None, DefaultRootWindow(D), 0, 0, 0, 0, x, y);
  XSync(D, False);
}

void TXConnection::SetClientList(const std::vector<uint32_t>& windows) const {
  // Xlib expects 32-bit property items as an array of long, even where long has 64 bits, so the
  // ids are widened first.
  const std::vector<unsigned long> ids(windows.begin(), windows.end());
  XChangeProperty(D, DefaultRootWindow(D), XInternAtom(D, "_NET_CLIENT_LIST", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(ids.data()),
                  static_cast<int>(ids.size()));
  XSync(D, False);
}

void TXConnection::DeleteClientList() const {
  XDeleteProperty(D, DefaultRootWindow(D), XInternAtom(D, "_NET_CLIENT_LIST", False));
  XSync(D, False);
}

// Adds up the resources of all clients, this connection included, so the difference between two
// readings tells more than one number.
long TXConnection::ServerResourceCount() const {
  XResClient* clients = nullptr;
  int clientCount = 0;
  if (!XResQueryClients(D, &clientCount, &clients))
    throw std::runtime_error("X-Resource extension missing");
  long total = 0;
  for (int i = 0; i < clientCount; ++i) {
    XResType* types = nullptr;
    int typeCount = 0;
    // A client that cannot be queried is left out of the total.
    if (!XResQueryClientResources(D, clients[i].resource_base, &typeCount, &types)) continue;
    for (int t = 0; t < typeCount; ++t) total += types[t].count;
    XFree(types);
  }
  XFree(clients);
  return total;
}

TTestWindow::TTestWindow(const TXConnection& c, const TWindowSpec& spec) : C(c) {
  Display* dpy = C.Dpy();
  XSetWindowAttributes attrs{};
  attrs.background_pixel = spec.Colour;
  // With this flag set, a window manager neither moves nor decorates the window.
  attrs.override_redirect = spec.OverrideRedirect ? True : False;
  const Window w =
      XCreateWindow(dpy, DefaultRootWindow(dpy), spec.X, spec.Y, static_cast<unsigned>(spec.Width),
                    static_cast<unsigned>(spec.Height), 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWBackPixel | CWOverrideRedirect, &attrs);
  W = static_cast<uint32_t>(w);
  if (!spec.ClassName.empty()) {
    std::string name = "orvista-test";
    XClassHint hint{name.data(), const_cast<char*>(spec.ClassName.c_str())};
    XSetClassHint(dpy, w, &hint);
  }
  // The title goes into exactly one of the two properties, so a test can cover readers of either
  // the UTF-8 name or the older one.
  if (spec.NetWmName) {
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False),
                    XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(spec.Title.data()),
                    static_cast<int>(spec.Title.size()));
  } else {
    XChangeProperty(dpy, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(spec.Title.data()),
                    static_cast<int>(spec.Title.size()));
  }
  if (spec.Map) XMapRaised(dpy, w);
  XSync(dpy, False);
}

TTestWindow::~TTestWindow() {
  // Does nothing if the test has already destroyed the window. The cursor is a separate resource
  // and is freed on its own.
  Destroy();
  if (CursorId) XFreeCursor(C.Dpy(), CursorId);
  C.Sync();
}

void TTestWindow::AddChild(int x, int y, int width, int height, uint32_t colour) {
  Display* dpy = C.Dpy();
  const Window child = XCreateSimpleWindow(dpy, W, x, y, static_cast<unsigned>(width),
                                           static_cast<unsigned>(height), 0, 0, colour);
  XMapWindow(dpy, child);
  XSync(dpy, False);
}

void TTestWindow::SetSolidCursor(uint32_t colour, int hotX, int hotY) {
  Display* dpy = C.Dpy();
  // 16 * 16 / 8 gives 32 bytes with every bit set. Used as both shape and mask, they make a solid
  // square in the foreground colour, and the background never shows.
  const std::vector<unsigned char> ones(16 * 16 / 8, 0xFF);
  const Pixmap shape =
      XCreateBitmapFromData(dpy, W, reinterpret_cast<const char*>(ones.data()), 16, 16);
  XColor fg{}, bg{};
  // Multiplying by 257 stretches 8 bits to 16 exactly: 0xFF becomes 0xFFFF and 0x80 becomes
  // 0x8080.
  fg.red = static_cast<unsigned short>(((colour >> 16) & 0xFF) * 257);
  fg.green = static_cast<unsigned short>(((colour >> 8) & 0xFF) * 257);
  fg.blue = static_cast<unsigned short>((colour & 0xFF) * 257);
  fg.flags = bg.flags = DoRed | DoGreen | DoBlue;
  CursorId = static_cast<uint32_t>(XCreatePixmapCursor(
      dpy, shape, shape, &fg, &bg, static_cast<unsigned>(hotX), static_cast<unsigned>(hotY)));
  XFreePixmap(dpy, shape);
  XDefineCursor(dpy, W, CursorId);
  XSync(dpy, False);
}

void TTestWindow::Raise() {
  XRaiseWindow(C.Dpy(), W);
  C.Sync();
}

void TTestWindow::Destroy() {
  if (!W) return;
  XDestroyWindow(C.Dpy(), W);
  // Zero marks the window as gone, which makes a second call harmless.
  W = 0;
  C.Sync();
}

size_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer replaces the allocator, so the C library's own statistics would miss its blocks.
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// System V segments appear in the process's memory map with SYSV in their name, so counting those
// lines counts the attachments.
int AttachedSharedMemorySegments() {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);)
    if (line.find("SYSV") != std::string::npos) ++count;
  return count;
}

}  // namespace orvista::test
