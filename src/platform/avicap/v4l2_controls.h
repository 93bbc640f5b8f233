// The controls a V4L2 capture node offers (exposure, gain, white balance, ...), read and set
// through the extended-control ioctls. Class entries are kept in the list as group headings.
// Types and flags are our own, so that the dialogs need no kernel header.
//
// Threads: main thread (ioctls through the seam of v4l2_syscalls.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvista::avicap {

// The kind of value a control takes (the kernel's control types a dialog can show).
enum class TV4L2ControlType : uint8_t {
  Integer,
  Boolean,
  Menu,
  IntegerMenu,  // menu items are numbers
  Button,       // takes no value: setting it runs an action
  Integer64,
  Class,  // a group heading, not a control
  Bitmask,
};

// A control's state (TV4L2Control::Flags).
enum TV4L2ControlFlag : uint32_t {
  kControlReadOnly = 1u << 0,
  kControlInactive = 1u << 1,  // governed by an automatic control that is on
  kControlGrabbed = 1u << 2,   // held by a stream that is running
};

struct TV4L2MenuItem {
  int64_t Value = 0;  // the value to set (the item's index)
  std::string Name;   // the item's text, or the number of an integer menu
};

struct TV4L2Control {
  uint32_t Id = 0;
  TV4L2ControlType Type = TV4L2ControlType::Integer;
  std::string Name;
  int64_t Minimum = 0;
  int64_t Maximum = 0;
  int64_t Step = 1;
  int64_t Default = 0;
  int64_t Value = 0;   // current value; the default when the control cannot be read
  uint32_t Flags = 0;  // TV4L2ControlFlag bits
  std::vector<TV4L2MenuItem> Menu;

  bool IsClass() const;
  // Governed by an automatic control that is on (the device flags it inactive), or grabbed.
  bool Inactive() const;
  bool ReadOnly() const;
};

// Every control of the node in the device's order, class headings included, disabled controls
// and kinds a dialog cannot show (strings, arrays, compound values) left out.
std::vector<TV4L2Control> QueryControls(int fd);

// Re-reads the flags and the current value of control (a change of one control may change
// others: an automatic mode makes its manual controls inactive). Returns false when the control
// no longer exists.
bool RefreshControl(int fd, TV4L2Control& control);

// Sets a control; buttons take any value. Empty on success, else the device's reason (the text
// of the error it returned).
std::string SetControl(int fd, const TV4L2Control& control, int64_t value);

}  // namespace orvista::avicap
