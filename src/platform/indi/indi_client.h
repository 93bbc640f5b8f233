// A client of one INDI server over the INDI client library (INDI::BaseClient). Its public header
// includes no INDI header.
//
// The library runs one network thread per connection: it parses what the server sends and calls
// the client there. This class keeps its own copy of every device's properties (indi_properties.h),
// written on that thread under a lock, and hands each BLOB to the listener on that thread. The
// main thread reads copies, sends new values and watches the change count; it never touches the
// library's own property objects, which the network thread updates.
//
// Sending: a new value is sent as a property of its own (the whole vector, the other elements with
// the values last received), never by changing the library's copy. Sends from any thread go out
// one at a time.
//
// Threads: Connect, Disconnect and the destructor on one thread (the main thread); the listener
// on the network thread; everything else on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/indi/indi_properties.h"

namespace orvista::indi {

// A BLOB as it arrived: valid only during the call.
struct TIndiBlob {
  const std::string& Device;
  const std::string& Property;  // "CCD1" for a camera's frames
  const std::string& Format;    // ".fits", ".stream", ".stream_jpg", ...
  const uint8_t* Data;
  size_t Size;
};

class TIndiClientListener {
 public:
  virtual ~TIndiClientListener() = default;
  // Network thread: a BLOB of a device whose BLOBs were enabled (EnableBlobs). Must not call
  // Connect or Disconnect.
  virtual void BlobArrived(const TIndiBlob& blob) noexcept = 0;
};

// The INDI class bit of a camera in DRIVER_INFO.DRIVER_INTERFACE.
inline constexpr uint32_t kIndiCcdInterface = 1u << 1;

class TIndiClient {
 public:
  // listener may be null (no BLOBs are handed on); it must outlive the connection.
  explicit TIndiClient(TIndiClientListener* listener = nullptr);
  ~TIndiClient();  // disconnects, joining the network thread
  TIndiClient(const TIndiClient&) = delete;
  TIndiClient& operator=(const TIndiClient&) = delete;

  // Connects to host:port, waiting at most timeoutMs; false with error set ("cannot connect to
  // the INDI server at host:port: <reason>") and ConnectFailure() the reason alone ("Connection
  // refused", "Name or service not known", "no answer within 1 s", ...). A connected client
  // disconnects first.
  bool Connect(const std::string& host, int port, int timeoutMs, std::string& error);
  const std::string& ConnectFailure() const { return Failure; }
  // Closes the connection and joins the network thread; the property copies are forgotten.
  // Nothing when not connected.
  void Disconnect();
  // Whether the connection is up; false after Disconnect and after the server went away.
  bool Connected() const;
  // True once the server closed a connection this client did not close itself (cleared by the
  // next Connect).
  bool ServerLost() const { return Lost.load(std::memory_order_acquire); }

  // Waits until no new property arrived for quietMs, at most timeoutMs in all (the server sends
  // its definitions in one burst after the connect).
  void WaitForDefinitions(int quietMs, int timeoutMs) const;
  // Waits at most timeoutMs for device to have property; true when it has it.
  bool WaitForProperty(const std::string& device, const std::string& property, int timeoutMs) const;

  // Counts every property definition, update, removal and message: a reader compares it with
  // the value it saw last.
  uint64_t ChangeCount() const { return Changes.load(std::memory_order_acquire); }

  // The devices in the order the server defined them, and those that are cameras: devices with
  // CCD1 and CCD_EXPOSURE, or (before they are connected) whose DRIVER_INFO names the camera class.
  std::vector<std::string> Devices() const;
  std::vector<std::string> Cameras() const;
  // Copy of property of device; false when the device does not have it.
  bool GetProperty(const std::string& device, const std::string& property,
                   TIndiProperty& out) const;
  // Every property of device in the order the driver defined them.
  std::vector<TIndiProperty> Properties(const std::string& device) const;
  // The driver's newest message for device (timestamp stripped), and how many came so far.
  std::string LastMessage(const std::string& device) const;
  uint64_t MessageCount(const std::string& device) const;

  // Sends new values; false when not connected or the property is unknown, not writable or of
  // another type. Elements not named keep the values last received or sent (what was sent is
  // the copy's value until the driver answers). A switch property of rule
  // OneOfMany / AtMostOne turned On switches its other elements Off.
  bool SendNumbers(const std::string& device, const std::string& property,
                   const std::vector<std::pair<std::string, double>>& values);
  bool SendNumber(const std::string& device, const std::string& property,
                  const std::string& element, double value) {
    return SendNumbers(device, property, {{element, value}});
  }
  bool SendSwitch(const std::string& device, const std::string& property,
                  const std::string& element, bool on = true);
  bool SendText(const std::string& device, const std::string& property, const std::string& element,
                const std::string& text);
  // Asks the server to connect the device (CONNECTION.CONNECT); false when not connected.
  bool ConnectDevice(const std::string& device);
  // Asks the server for the device's BLOBs (its frames) along with its other messages.
  void EnableBlobs(const std::string& device);

 private:
  class TImpl;
  friend class TImpl;
  std::unique_ptr<TImpl> Impl;
  std::atomic<bool> Lost{false};
  std::string Failure;  // why the last Connect failed
  std::atomic<uint64_t> Changes{0};
};

}  // namespace orvista::indi
