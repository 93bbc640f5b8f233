#include "platform/avicap/v4l2_controls.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>

#include "platform/avicap/v4l2_syscalls.h"

namespace orvista::avicap {
namespace {

constexpr uint32_t kMaxControls = 1024;
constexpr int64_t kMaxMenuItems = 256;

// The control type of a kernel type; false for kinds a dialog cannot show (strings, arrays,
// compound values).
bool TypeOf(uint32_t type, TV4L2ControlType& out) {
  switch (type) {
    case V4L2_CTRL_TYPE_INTEGER:
      out = TV4L2ControlType::Integer;
      return true;
    case V4L2_CTRL_TYPE_BOOLEAN:
      out = TV4L2ControlType::Boolean;
      return true;
    case V4L2_CTRL_TYPE_MENU:
      out = TV4L2ControlType::Menu;
      return true;
    case V4L2_CTRL_TYPE_INTEGER_MENU:
      out = TV4L2ControlType::IntegerMenu;
      return true;
    case V4L2_CTRL_TYPE_BUTTON:
      out = TV4L2ControlType::Button;
      return true;
    case V4L2_CTRL_TYPE_INTEGER64:
      out = TV4L2ControlType::Integer64;
      return true;
    case V4L2_CTRL_TYPE_CTRL_CLASS:
      out = TV4L2ControlType::Class;
      return true;
    case V4L2_CTRL_TYPE_BITMASK:
      out = TV4L2ControlType::Bitmask;
      return true;
    default:
      return false;
  }
}

uint32_t FlagsOf(uint32_t flags) {
  return ((flags & V4L2_CTRL_FLAG_READ_ONLY) ? kControlReadOnly : 0u) |
         ((flags & V4L2_CTRL_FLAG_INACTIVE) ? kControlInactive : 0u) |
         ((flags & V4L2_CTRL_FLAG_GRABBED) ? kControlGrabbed : 0u);
}

std::string FixedText(const char* text, size_t size) {
  return std::string(text, strnlen(text, size));
}

// The current value, or false when the device does not let it be read (write-only, busy).
bool ReadValue(int fd, const TV4L2Control& c, int64_t& value) {
  if (c.Type == TV4L2ControlType::Button || c.Type == TV4L2ControlType::Class) return false;
  v4l2_ext_control ctrl{};
  ctrl.id = c.Id;
  v4l2_ext_controls list{};
  list.which = V4L2_CTRL_WHICH_CUR_VAL;
  list.count = 1;
  list.controls = &ctrl;
  if (XIoctl(fd, VIDIOC_G_EXT_CTRLS, &list) != 0) return false;
  value = c.Type == TV4L2ControlType::Integer64 ? ctrl.value64 : ctrl.value;
  return true;
}

void ReadMenu(int fd, TV4L2Control& c) {
  c.Menu.clear();
  if (c.Minimum < 0 || c.Maximum < c.Minimum || c.Maximum - c.Minimum >= kMaxMenuItems) return;
  for (int64_t i = c.Minimum; i <= c.Maximum; ++i) {
    v4l2_querymenu m{};
    m.id = c.Id;
    m.index = static_cast<uint32_t>(i);
    if (XIoctl(fd, VIDIOC_QUERYMENU, &m) != 0) continue;  // a gap in the menu
    if (c.Type == TV4L2ControlType::IntegerMenu)
      c.Menu.push_back({i, std::to_string(m.value)});
    else
      c.Menu.push_back({i, FixedText(reinterpret_cast<const char*>(m.name), sizeof m.name)});
  }
}

void Fill(TV4L2Control& c, const v4l2_query_ext_ctrl& q, TV4L2ControlType type) {
  c.Id = q.id;
  c.Type = type;
  c.Name = FixedText(q.name, sizeof q.name);
  c.Minimum = q.minimum;
  c.Maximum = q.maximum;
  c.Step = q.step ? static_cast<int64_t>(q.step) : 1;
  c.Default = q.default_value;
  c.Flags = FlagsOf(q.flags);
}

}  // namespace

bool TV4L2Control::IsClass() const { return Type == TV4L2ControlType::Class; }
bool TV4L2Control::Inactive() const { return (Flags & (kControlInactive | kControlGrabbed)) != 0; }
bool TV4L2Control::ReadOnly() const { return (Flags & kControlReadOnly) != 0; }

std::vector<TV4L2Control> QueryControls(int fd) {
  std::vector<TV4L2Control> controls;
  uint32_t next = V4L2_CTRL_FLAG_NEXT_CTRL;
  for (uint32_t n = 0; n < kMaxControls; ++n) {
    v4l2_query_ext_ctrl q{};
    q.id = next;
    if (XIoctl(fd, VIDIOC_QUERY_EXT_CTRL, &q) != 0) break;
    // Guard against a device that answers with the same id again.
    const uint32_t id = q.id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
    if (!controls.empty() && id <= controls.back().Id) break;
    next = id | V4L2_CTRL_FLAG_NEXT_CTRL;
    TV4L2ControlType type;
    if ((q.flags & V4L2_CTRL_FLAG_DISABLED) || !TypeOf(q.type, type) || q.elems > 1) continue;
    TV4L2Control c;
    Fill(c, q, type);
    c.Value = c.Default;
    ReadValue(fd, c, c.Value);
    if (c.Type == TV4L2ControlType::Menu || c.Type == TV4L2ControlType::IntegerMenu)
      ReadMenu(fd, c);
    controls.push_back(std::move(c));
  }
  return controls;
}

bool RefreshControl(int fd, TV4L2Control& control) {
  v4l2_query_ext_ctrl q{};
  q.id = control.Id;
  if (XIoctl(fd, VIDIOC_QUERY_EXT_CTRL, &q) != 0) return false;
  control.Flags = FlagsOf(q.flags);
  control.Minimum = q.minimum;
  control.Maximum = q.maximum;
  ReadValue(fd, control, control.Value);
  return true;
}

std::string SetControl(int fd, const TV4L2Control& control, int64_t value) {
  if (control.IsClass()) return std::strerror(EACCES);
  v4l2_ext_control ctrl{};
  ctrl.id = control.Id;
  if (control.Type == TV4L2ControlType::Integer64)
    ctrl.value64 = value;
  else
    ctrl.value = static_cast<int32_t>(value);
  v4l2_ext_controls list{};
  list.which = V4L2_CTRL_WHICH_CUR_VAL;
  list.count = 1;
  list.controls = &ctrl;
  if (XIoctl(fd, VIDIOC_S_EXT_CTRLS, &list) != 0) return std::strerror(errno);
  return {};
}

}  // namespace orvista::avicap
