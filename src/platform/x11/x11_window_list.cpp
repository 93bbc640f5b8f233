/*
 * Collects candidate window ids from the root, then reads the class and title of each with
 * separate requests. Windows can vanish between these requests, so the readers turn a failure into
 * an empty string and the entry stays in the list. The client list and the UTF-8 title share one
 * property helper, which checks type and format before it copies the bytes out of Xlib's buffer.
 */
#include "platform/x11/x11_window_list.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <climits>

namespace orvista::x11 {
namespace {

// Reads a whole property of the given type; false when it is missing, of another type or the
// window is gone.
bool ReadProperty(Display* dpy, Window window, ::Atom property, ::Atom type, int wantedFormat,
                  std::vector<unsigned char>& bytes, unsigned long& items) {
  ::Atom actualType = None;
  int format = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  items = 0;
  // The length is counted in 32-bit units, so LONG_MAX / 4 asks for the whole property without
  // overflowing when turned into bytes.
  if (XGetWindowProperty(dpy, window, property, 0, LONG_MAX / 4, False, type, &actualType, &format,
                         &items, &after, &data) != Success)
    return false;
  // A missing property, or one of another type, still returns Success, so only these checks tell
  // it from a good read.
  const bool ok = data != nullptr && actualType == type && format == wantedFormat;
  if (ok) {
    // Format 32 items are longs in Xlib's memory, whatever their size on the wire.
    const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    // With 64-bit longs, 3 window ids take 3 * 8 = 24 bytes here, although they were 12 on the
    // wire.
    bytes.assign(data, data + items * unit);
  }
  if (data) XFree(data);
  return ok;
}

// _NET_CLIENT_LIST of the root; false when no window manager set it.
bool ReadClientList(TX11Display& d, std::vector<Window>& out) {
  const ::Atom atom = d.Atom("_NET_CLIENT_LIST", true);
  if (atom == None) return false;
  std::vector<unsigned char> bytes;
  unsigned long items = 0;
  Display* dpy = d.Native();
  if (!ReadProperty(dpy, DefaultRootWindow(dpy), atom, XA_WINDOW, 32, bytes, items)) return false;
  // The cast fits because ReadProperty keeps format 32 items as longs. A list that is present but
  // empty still returns true, so the caller does not fall back to the root's children.
  const auto* ids = reinterpret_cast<const unsigned long*>(bytes.data());
  out.assign(ids, ids + items);
  return true;
}

// Children of the root that are viewable, InputOutput and not override-redirect.
std::vector<Window> ViewableRootChildren(Display* dpy) {
  std::vector<Window> result;
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &rootReturn, &parent, &children, &count)) return {};
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, children[i], &a)) continue;  // vanished meanwhile
    // Override-redirect windows are typically menus and tooltips that bypass the window manager,
    // and InputOnly windows have no pixels.
    if (a.map_state == IsViewable && a.c_class == InputOutput && !a.override_redirect)
      result.push_back(children[i]);
  }
  if (children) XFree(children);
  return result;
}

std::string Latin1ToUtf8(const unsigned char* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length && text[i] != 0; ++i) {
    const unsigned char c = text[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Latin-1 codes equal Unicode code points, so two bytes are enough: 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

std::string ReadWindowClass(TX11Display& d, uint32_t window) {
  XClassHint hint{nullptr, nullptr};
  if (!XGetClassHint(d.Native(), window, &hint)) return {};
  std::string result = hint.res_class ? hint.res_class : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return result;
}

std::string ReadWindowTitle(TX11Display& d, uint32_t window) {
  Display* dpy = d.Native();
  const ::Atom utf8 = d.Atom("UTF8_STRING");
  std::vector<unsigned char> bytes;
  unsigned long items = 0;
  // An empty _NET_WM_NAME counts as missing, so WM_NAME gets its turn.
  if (ReadProperty(dpy, window, d.Atom("_NET_WM_NAME"), utf8, 8, bytes, items) && items > 0)
    return std::string(bytes.begin(), bytes.end());

  XTextProperty prop{nullptr, None, 0, 0};
  if (!XGetWMName(dpy, window, &prop) || !prop.value) return {};
  std::string title;
  if (prop.format == 8 && prop.encoding == utf8) {
    title.assign(reinterpret_cast<const char*>(prop.value), prop.nitems);
  } else if (prop.format == 8 && prop.encoding == XA_STRING) {
    title = Latin1ToUtf8(prop.value, prop.nitems);
  } else {
    // COMPOUND_TEXT and other encodings: let Xlib convert.
    char** list = nullptr;
    int count = 0;
    // A positive result is the number of characters that could not be converted and still comes
    // with a list; only negative values are errors.
    if (Xutf8TextPropertyToTextList(dpy, &prop, &list, &count) >= Success && list) {
      if (count > 0 && list[0]) title = list[0];
      XFreeStringList(list);
    }
  }
  XFree(prop.value);
  return title;
}

std::vector<TTopLevelWindow> ListTopLevelWindows(TX11Display& d) {
  std::vector<Window> candidates;
  if (!ReadClientList(d, candidates)) candidates = ViewableRootChildren(d.Native());
  std::vector<TTopLevelWindow> result;
  result.reserve(candidates.size());
  for (Window w : candidates) {
    // X resource ids fit in 29 bits, so the narrowing loses nothing.
    const auto id = static_cast<uint32_t>(w);
    result.push_back({id, ReadWindowClass(d, id), ReadWindowTitle(d, id)});
  }
  return result;
}

}  // namespace orvista::x11
