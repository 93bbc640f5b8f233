#include "platform/avicap/avicap.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "platform/avicap/capture_window.h"
#include "platform/avicap/v4l2_device.h"

namespace orvista::avicap {
namespace {

// Live capture windows by handle. Handles are never reused, so a stale handle names nothing.
// Shared pointers: a window stays alive until a tick or message running on it has returned, even
// when it is destroyed from inside that call.
std::map<TCapWindow, std::shared_ptr<TCaptureWindow>>& Windows() {
  static std::map<TCapWindow, std::shared_ptr<TCaptureWindow>> windows;
  return windows;
}
TCapWindow NextHandle = 1;

std::shared_ptr<TCaptureWindow> Find(TCapWindow window) {
  const auto it = Windows().find(window);
  return it == Windows().end() ? nullptr : it->second;
}

// Copies text into buffer, cut to size - 1 bytes, with a terminating zero.
void CopyCut(const std::string& text, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

}  // namespace

bool capGetDriverDescription(uint32_t driverIndex, char* name, int32_t nameSize, char* version,
                             int32_t versionSize) {
  if (driverIndex >= static_cast<uint32_t>(kMaxDrivers)) return false;
  TV4L2Identity identity;
  if (!QueryCaptureNode(static_cast<int>(driverIndex), identity)) return false;
  CopyCut(identity.Card, name, nameSize);
  CopyCut(identity.Version, version, versionSize);
  return true;
}

TCapWindow capCreateCaptureWindow(const char* /*windowName*/, uint32_t style, int32_t x, int32_t y,
                                  int32_t width, int32_t height, TNativeWindow parent,
                                  int32_t /*id*/, const TCapWindowServices& services) {
  const TCapWindow handle = NextHandle++;
  auto window =
      std::make_shared<TCaptureWindow>(handle, style, x, y, width, height, parent, services);
  if (!window->Created()) return 0;
  Windows().emplace(handle, std::move(window));
  return handle;
}

bool IsCaptureWindow(TCapWindow window) { return Windows().count(window) != 0; }

bool DestroyCaptureWindow(TCapWindow window) {
  const auto it = Windows().find(window);
  if (it == Windows().end()) return false;
  const std::shared_ptr<TCaptureWindow> w = std::move(it->second);
  Windows().erase(it);
  w->Close();
  return true;
}

TCapResult SendCaptureMessage(TCapWindow window, uint32_t message, TCapWParam wParam,
                              TCapLParam lParam) {
  const std::shared_ptr<TCaptureWindow> w = Find(window);
  return w ? w->Message(message, wParam, lParam) : 0;
}

void RunCaptureWindowTick(TCapWindow handle) {
  if (const std::shared_ptr<TCaptureWindow> w = Find(handle)) w->Tick();
}

}  // namespace orvista::avicap
