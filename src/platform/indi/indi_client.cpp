/*
 * Connects to one INDI server, mirrors what it announces into plain copies, and sends new values
 * back. The library calls TImpl's overrides on its network thread; each turns its argument into
 * plain data under Lock, then calls Changed, which raises the change count and wakes waiting
 * threads. Readers take Lock and get values out, not pointers. A send reads the copy, builds a
 * complete vector, writes it under SendLock and then puts the sent values into the copy.
 * Disconnect has a fixed order: mark the close as intended, stop the library, free its device
 * trees, forget the copies.
 */
#include "platform/indi/indi_client.h"

#include <baseclient.h>
#include <basedevice.h>
#include <indiproperty.h>
#include <indipropertynumber.h>
#include <indipropertyswitch.h>
#include <indipropertytext.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace orvista::indi {
namespace {

using TClock = std::chrono::steady_clock;

// Idle also stands for a state value outside the three named ones.
TIndiState StateOf(IPState state) {
  switch (state) {
    case IPS_OK:
      return TIndiState::Ok;
    case IPS_BUSY:
      return TIndiState::Busy;
    case IPS_ALERT:
      return TIndiState::Alert;
    default:
      return TIndiState::Idle;
  }
}

// The library may return null strings, and building a std::string from null is undefined, so
// names, labels and texts pass through here first.
const char* Text(const char* s) { return s != nullptr ? s : ""; }

// The plain copy of one of the library's properties (network thread, inside its callback).
TIndiProperty CopyOf(const INDI::Property& p) {
  TIndiProperty copy;
  copy.Device = Text(p.getDeviceName());
  copy.Name = Text(p.getName());
  copy.Label = Text(p.getLabel());
  copy.Group = Text(p.getGroupName());
  copy.State = StateOf(p.getState());
  // Write-only counts as writable; only read-only properties are refused by the send methods.
  copy.Writable = p.getPermission() != IP_RO;
  switch (p.getType()) {
    case INDI_NUMBER: {
      copy.Type = TIndiType::Number;
      if (auto* v = p.getNumber())
        for (const auto& w : *v) {
          TIndiElement e;
          e.Name = Text(w.getName());
          e.Label = Text(w.getLabel());
          e.Value = w.getValue();
          e.Min = w.getMin();
          e.Max = w.getMax();
          e.Step = w.getStep();
          e.Format = Text(w.getFormat());
          copy.Elements.push_back(std::move(e));
        }
      break;
    }
    case INDI_SWITCH: {
      copy.Type = TIndiType::Switch;
      if (auto* v = p.getSwitch()) {
        // A rule that is neither of the two tested falls to OneOfMany, under which switching one
        // element on switches the others off.
        copy.Rule = v->getRule() == ISR_NOFMANY   ? TIndiRule::AnyOfMany
                    : v->getRule() == ISR_ATMOST1 ? TIndiRule::AtMostOne
                                                  : TIndiRule::OneOfMany;
        for (const auto& w : *v) {
          TIndiElement e;
          e.Name = Text(w.getName());
          e.Label = Text(w.getLabel());
          e.On = w.getState() == ISS_ON;
          copy.Elements.push_back(std::move(e));
        }
      }
      break;
    }
    case INDI_TEXT: {
      copy.Type = TIndiType::Text;
      if (auto* v = p.getText())
        for (const auto& w : *v) {
          TIndiElement e;
          e.Name = Text(w.getName());
          e.Label = Text(w.getLabel());
          e.Text = Text(w.getText());
          copy.Elements.push_back(std::move(e));
        }
      break;
    }
    case INDI_LIGHT: {
      copy.Type = TIndiType::Light;
      // Lights only report, so the permission read above is overridden and the send methods can't
      // take one.
      copy.Writable = false;
      if (auto* v = p.getLight())
        for (const auto& w : *v) {
          TIndiElement e;
          e.Name = Text(w.getName());
          e.Label = Text(w.getLabel());
          copy.Elements.push_back(std::move(e));
        }
      break;
    }
    default: {
      // BLOB elements are copied by name and label only. The bytes go to the listener through
      // HandOnBlobs, so a copied property never carries a frame.
      copy.Type = TIndiType::Blob;
      if (auto* v = p.getBLOB())
        for (const auto& w : *v) {
          TIndiElement e;
          e.Name = Text(w.getName());
          e.Label = Text(w.getLabel());
          copy.Elements.push_back(std::move(e));
        }
      break;
    }
  }
  return copy;
}

// "2027-01-03T16:41:34: [ERROR] 3x1 binning is not supported." -> "3x1 binning is not supported."
std::string WithoutTimestamp(const std::string& message) {
  std::string text = message;
  // Only a text that starts with a digit can have a timestamp. In the example above the first ": "
  // is at index 19, since the colons inside the time have digits after them, and the text
  // continues from 21. The limit of 32 keeps a message that starts with a digit and has a ": " far
  // into its sentence from losing its beginning.
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
    const size_t colon = text.find(": ");
    if (colon != std::string::npos && colon < 32) text = text.substr(colon + 2);
  }
  for (const char* tag : {"[ERROR] ", "[WARNING] ", "[INFO] ", "[DEBUG] "})
    if (text.rfind(tag, 0) == 0) text = text.substr(std::strlen(tag));
  // For a text of nothing but blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the
  // whole text is erased.
  text.erase(text.find_last_not_of(" \t\r\n") + 1);
  return text;
}

// Why a connect failed: the library only says that it did, so the host is looked up again (a
// name that does not resolve fails at once) and a connect of our own, given at most 200 ms more,
// names the socket's error ("Connection refused"); a server that keeps silent had its time.
std::string FailureReason(const std::string& host, int port, int timeoutMs) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int looked = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (looked != 0) return gai_strerror(looked);
  int cause = 0;
  // The socket is non-blocking so that connect returns at once with EINPROGRESS and the poll below
  // sets the limit on the wait. Only the first address found is tried.
  const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    if (connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
      cause = errno;
      if (cause == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        // EINPROGRESS is no reason to show. The cause goes back to 0 and is set again only if the
        // poll reports the socket ready within its 200 ms, when SO_ERROR holds the outcome of the
        // connect.
        cause = 0;
        socklen_t size = sizeof cause;
        if (poll(&wait, 1, 200) == 1) getsockopt(fd, SOL_SOCKET, SO_ERROR, &cause, &size);
      }
    }
    close(fd);
  }
  freeaddrinfo(found);
  // A refused connect gives ECONNREFUSED and its system text. A connect still pending leaves the
  // cause at 0 and, like ETIMEDOUT, gets the text below: 1500 ms reads "no answer within 1.5 s".
  if (cause != 0 && cause != ETIMEDOUT) return std::strerror(cause);
  char text[48];
  std::snprintf(text, sizeof text, "no answer within %g s", timeoutMs / 1000.0);
  return text;
}

// What is known of one device. Properties stay in the order they were first defined, because a new
// definition of a known name replaces the old entry in place.
struct TDeviceCopy {
  std::vector<TIndiProperty> Properties;
  std::string LastMessage;
  uint64_t Messages = 0;
  // The newest message while nothing else from the device followed it yet: the library reports
  // an update's own message just before the update.
  std::string Pending;

  // The pointer goes into the vector, so it holds only while Lock is held and no property is added
  // or removed.
  TIndiProperty* Find(const std::string& name) {
    for (TIndiProperty& p : Properties)
      if (p.Name == name) return &p;
    return nullptr;
  }
};

// The two properties settle it when both are there. Otherwise the interface bits decide: "3" has
// bit value 2 set and is a camera, "1" is not.
bool IsCamera(TDeviceCopy& device) {
  if (device.Find("CCD1") != nullptr && device.Find("CCD_EXPOSURE") != nullptr) return true;
  const TIndiProperty* info = device.Find("DRIVER_INFO");
  const TIndiElement* classes = info ? info->Find("DRIVER_INTERFACE") : nullptr;
  if (classes == nullptr) return false;
  char* end = nullptr;
  const unsigned long bits = std::strtoul(classes->Text.c_str(), &end, 10);
  // strtoul leaves end at the start when the text has no digits, which tells an empty or wordy
  // text from a real number.
  return end != classes->Text.c_str() && (bits & kIndiCcdInterface) != 0;
}

}  // namespace

// The library's side of the client. The overrides hold Lock only in an inner block and call
// Changed after it, because Changed takes the same non-recursive mutex and would deadlock inside.
class TIndiClient::TImpl : public INDI::BaseClient {
 public:
  TImpl(TIndiClient& owner, TIndiClientListener* listener) : Owner(owner), Listener(listener) {}

  // Network thread ------------------------------------------------------------------------------
  void newDevice(INDI::BaseDevice device) override {
    {
      std::lock_guard lock(Lock);
      Touch(Text(device.getDeviceName()));
      // Kept so that BreakCycles can still reach the device's tree after the connection ends.
      // removeDevice leaves this entry in place, so the tree of a device removed earlier is
      // released then too.
      Held.push_back(device);
    }
    Changed();
  }
  void removeDevice(INDI::BaseDevice device) override {
    {
      std::lock_guard lock(Lock);
      const std::string name = Text(device.getDeviceName());
      DeviceCopies.erase(name);
      Order.erase(std::remove(Order.begin(), Order.end(), name), Order.end());
    }
    Changed();
  }
  void newProperty(INDI::Property property) override { Store(property, false); }
  void updateProperty(INDI::Property property) override {
    // The listener gets the bytes before the change count goes up, and without Lock held, so it
    // may read properties from inside BlobArrived.
    if (property.getType() == INDI_BLOB) HandOnBlobs(property);
    Store(property, true);
  }
  void removeProperty(INDI::Property property) override {
    {
      std::lock_guard lock(Lock);
      TDeviceCopy& device = Touch(Text(property.getDeviceName()));
      // A removal counts as something else from the device, so the message before it is not taken
      // as the reason for a later alert.
      device.Pending.clear();
      const std::string name = Text(property.getName());
      auto& list = device.Properties;
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](const TIndiProperty& p) { return p.Name == name; }),
                 list.end());
    }
    Changed();
  }
  void newMessage(INDI::BaseDevice device, int messageID) override {
    {
      std::lock_guard lock(Lock);
      TDeviceCopy& copy = Touch(Text(device.getDeviceName()));
      copy.LastMessage = WithoutTimestamp(device.messageQueue(static_cast<size_t>(messageID)));
      copy.Pending = copy.LastMessage;
      ++copy.Messages;
    }
    Changed();
  }
  void serverDisconnected(int) override {
    // Disconnect sets Closing before it stops the library, so a close of our own is not reported
    // as a lost server. Lost is set before Changed so that the waits woken by it see the loss and
    // end.
    if (!Closing.load(std::memory_order_acquire)) Owner.Lost.store(true, std::memory_order_release);
    Changed();
  }

  // Any thread ----------------------------------------------------------------------------------
  // Call with Lock held.
  TDeviceCopy& Touch(const std::string& name) {
    // DeviceCopies and Order get a new name together, so a device is listed once however many
    // callbacks mention it, and also when a property or message is the first to name it.
    auto it = DeviceCopies.find(name);
    if (it == DeviceCopies.end()) {
      Order.push_back(name);
      it = DeviceCopies.emplace(name, TDeviceCopy{}).first;
    }
    return it->second;
  }

  // update: an update of a defined property (which a message just before belongs to).
  void Store(const INDI::Property& property, bool update) {
    // Copied before taking Lock, so readers are held up only for the bookkeeping.
    TIndiProperty copy = CopyOf(property);
    {
      std::lock_guard lock(Lock);
      TDeviceCopy& device = Touch(copy.Device);
      const bool alert = copy.State == TIndiState::Alert;
      // Example: the message "3x1 binning is not supported." and then an Alert update give
      // AlertMessage that text and raise Alerts from 0 to 1. An Ok update after that keeps both,
      // so a slow reader still learns of the refusal. A definition that arrives in Alert gets an
      // empty text, as the message before it belongs to something else.
      if (alert) copy.AlertMessage = update ? device.Pending : std::string();
      device.Pending.clear();
      if (TIndiProperty* old = device.Find(copy.Name)) {
        copy.Alerts = old->Alerts + (alert ? 1 : 0);
        // Has to come before the assignment below, which overwrites the old entry and its message.
        if (!alert) copy.AlertMessage = std::move(old->AlertMessage);
        *old = std::move(copy);
      } else {
        copy.Alerts = alert ? 1 : 0;
        device.Properties.push_back(std::move(copy));
      }
    }
    Changed();
  }

  // What was just sent becomes the copy's value at once, so the next send of another element of
  // the same vector (before the driver answered) carries it too. The driver's answer replaces it.
  template <class F>
  void UpdateCopy(const std::string& device, const std::string& property, F&& update) {
    // The change count stays as it is: it reports what the server sent, not what this client sent.
    // A device or property removed since the send is skipped.
    std::lock_guard lock(Lock);
    auto it = DeviceCopies.find(device);
    if (it == DeviceCopies.end()) return;
    if (TIndiProperty* p = it->second.Find(property)) update(*p);
  }

  void HandOnBlobs(const INDI::Property& property) {
    if (Listener == nullptr) return;
    auto* v = property.getBLOB();
    if (v == nullptr) return;
    const std::string device = Text(property.getDeviceName());
    const std::string name = Text(property.getName());
    for (const auto& w : *v) {
      // An element without data is skipped, so the listener gets a non-null pointer and a size
      // above 0.
      if (w.getBlob() == nullptr || w.getBlobLen() <= 0) continue;
      // TIndiBlob holds references to these local strings, so they have to live until the call
      // returns.
      const std::string format = Text(w.getFormat());
      Listener->BlobArrived(TIndiBlob{device, name, format,
                                      static_cast<const uint8_t*>(w.getBlob()),
                                      static_cast<size_t>(w.getBlobLen())});
    }
  }

  // The count is raised under Lock although it is atomic. Otherwise a waiter could test the old
  // count, the count could rise and the notification pass, and only then would the waiter fall
  // asleep and miss it.
  void Changed() {
    {
      std::lock_guard lock(Lock);
      Owner.Changes.fetch_add(1, std::memory_order_acq_rel);
    }
    Wake.notify_all();
  }

  TIndiClient& Owner;
  TIndiClientListener* const Listener;
  std::atomic<bool> Closing{false};
  mutable std::mutex Lock;
  mutable std::condition_variable Wake;
  std::map<std::string, TDeviceCopy> DeviceCopies;  // guarded by Lock
  std::vector<std::string> Order;                   // guarded by Lock
  std::vector<INDI::BaseDevice> Held;               // guarded by Lock; see BreakCycles
  // Separate from Lock, so a send that blocks on the socket doesn't stop the network thread from
  // storing updates or other threads from reading.
  std::mutex SendLock;                              // one send at a time

  // The library (1.9.9) leaves every property holding its device and every device its
  // properties, so a device tree is never freed after the connection ends (about 75 KB a
  // connection), and a BLOB element never frees the buffer it last received (the whole last
  // frame). With the network thread gone, the properties let go of their device and the BLOB
  // buffers here, and the trees are freed.
  void BreakCycles() {
    // The list is swapped out, so a second Disconnect finds nothing to free again. These local
    // handles are dropped when the method returns, after the cycles are broken.
    std::vector<INDI::BaseDevice> devices;
    {
      std::lock_guard lock(Lock);
      devices.swap(Held);
    }
    for (INDI::BaseDevice& device : devices)
      for (INDI::Property property : device.getProperties()) {
        if (property.getType() == INDI_BLOB)
          if (auto* blobs = property.getBLOB())
            for (auto& blob : *blobs) {
              std::free(blob.getBlob());  // the library's realloc'ed buffer (no shared BLOBs)
              // The element outlives its buffer for a moment, so the pointer and both sizes are
              // cleared together to leave nothing that points at freed memory.
              blob.setBlob(nullptr);
              blob.setBlobLen(0);
              blob.setSize(0);
            }
        property.setBaseDevice(INDI::BaseDevice());
      }
  }
};

TIndiClient::TIndiClient(TIndiClientListener* listener)
    : Impl(std::make_unique<TImpl>(*this, listener)) {}

// Lost and Changes are declared after Impl and so are destroyed before it. The network thread
// writes both, so it has to be stopped here, while they still exist.
TIndiClient::~TIndiClient() { Disconnect(); }

bool TIndiClient::Connect(const std::string& host, int port, int timeoutMs, std::string& error) {
  Disconnect();
  // Lost and Closing are reset only after Disconnect, which sets Closing itself, and before the
  // network thread of the new connection can run.
  Lost.store(false, std::memory_order_release);
  Impl->Closing.store(false, std::memory_order_release);
  Impl->setServer(host.c_str(), static_cast<unsigned int>(port));
  // Zero or a negative time becomes 1 ms. The library takes seconds and microseconds: 1500 ms is
  // passed as 1 and 500000.
  const int ms = std::max(timeoutMs, 1);
  Impl->setConnectionTimeout(static_cast<uint32_t>(ms / 1000),
                             static_cast<uint32_t>((ms % 1000) * 1000));
  Failure.clear();
  if (!Impl->connectServer()) {
    Failure = FailureReason(host, port, ms);
    error = "cannot connect to the INDI server at " + host + ":" + std::to_string(port) + ": " +
            Failure;
    return false;
  }
  return true;
}

void TIndiClient::Disconnect() {
  // Set first, because the library may report the disconnect while the next call is still running.
  Impl->Closing.store(true, std::memory_order_release);
  // Also after the server went away: the call ends what is left of the connection.
  Impl->disconnectServer();
  // Needs the network thread gone, as it frees buffers and changes objects which that thread uses
  // without our Lock.
  Impl->BreakCycles();
  std::lock_guard lock(Impl->Lock);
  Impl->DeviceCopies.clear();
  Impl->Order.clear();
}

// Lost stays set until the next Connect, so a server that went away reads as not connected
// whatever the library reports.
bool TIndiClient::Connected() const { return Impl->isServerConnected() && !ServerLost(); }

void TIndiClient::WaitForDefinitions(int quietMs, int timeoutMs) const {
  const auto end = TClock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock lock(Impl->Lock);
  // Read with Lock held, and the count rises only under Lock, so no change can slip in between
  // this read and the wait.
  uint64_t seen = Changes.load(std::memory_order_acquire);
  while (TClock::now() < end && !ServerLost()) {
    // Each change starts a new quiet period, cut off at the overall end. With quietMs 300 and
    // timeoutMs 2000, changes at 100 and 250 ms let it return at about 550 ms. Updates and
    // messages count as well, so a device that keeps talking can hold it until the full 2000 ms.
    const auto quietEnd = std::min(end, TClock::now() + std::chrono::milliseconds(quietMs));
    if (!Impl->Wake.wait_until(lock, quietEnd,
                               [&] { return Changes.load(std::memory_order_acquire) != seen; }))
      return;  // quiet
    seen = Changes.load(std::memory_order_acquire);
  }
}

bool TIndiClient::WaitForProperty(const std::string& device, const std::string& property,
                                  int timeoutMs) const {
  std::unique_lock lock(Impl->Lock);
  return Impl->Wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    // A lost server ends the wait early; the second test after the wait turns that into false.
    if (ServerLost()) return true;
    auto it = Impl->DeviceCopies.find(device);
    return it != Impl->DeviceCopies.end() && it->second.Find(property) != nullptr;
  }) && !ServerLost();
}

std::vector<std::string> TIndiClient::Devices() const {
  std::lock_guard lock(Impl->Lock);
  return Impl->Order;
}

std::vector<std::string> TIndiClient::Cameras() const {
  std::lock_guard lock(Impl->Lock);
  std::vector<std::string> cameras;
  // Each name in Order has its entry in DeviceCopies, as both are changed together under Lock, so
  // the [] below finds an entry and never adds one.
  for (const std::string& name : Impl->Order)
    if (IsCamera(Impl->DeviceCopies[name])) cameras.push_back(name);
  return cameras;
}

bool TIndiClient::GetProperty(const std::string& device, const std::string& property,
                              TIndiProperty& out) const {
  std::lock_guard lock(Impl->Lock);
  auto it = Impl->DeviceCopies.find(device);
  if (it == Impl->DeviceCopies.end()) return false;
  const TIndiProperty* p = it->second.Find(property);
  if (p == nullptr) return false;
  out = *p;
  return true;
}

std::vector<TIndiProperty> TIndiClient::Properties(const std::string& device) const {
  std::lock_guard lock(Impl->Lock);
  auto it = Impl->DeviceCopies.find(device);
  return it == Impl->DeviceCopies.end() ? std::vector<TIndiProperty>{} : it->second.Properties;
}

std::string TIndiClient::LastMessage(const std::string& device) const {
  std::lock_guard lock(Impl->Lock);
  auto it = Impl->DeviceCopies.find(device);
  return it == Impl->DeviceCopies.end() ? std::string() : it->second.LastMessage;
}

// The count is part of the device's copy, so it starts again from 0 once the device is removed or
// the client disconnects.
uint64_t TIndiClient::MessageCount(const std::string& device) const {
  std::lock_guard lock(Impl->Lock);
  auto it = Impl->DeviceCopies.find(device);
  return it == Impl->DeviceCopies.end() ? 0 : it->second.Messages;
}

// True means the values were handed to the library, not that the driver took them; a refusal shows
// later as the property's Alert state.
bool TIndiClient::SendNumbers(const std::string& device, const std::string& property,
                              const std::vector<std::pair<std::string, double>>& values) {
  TIndiProperty now;
  if (!Connected() || !GetProperty(device, property, now) || now.Type != TIndiType::Number ||
      !now.Writable)
    return false;
  INDI::PropertyNumber out(now.Elements.size());
  out.setDeviceName(device.c_str());
  out.setName(property.c_str());
  for (size_t i = 0; i < now.Elements.size(); ++i) {
    // Starts from the copy's value, so the vector goes out complete. With X 0, Y 0, W 1280, H 1024
    // and only W given as 640, it sends 0, 0, 640, 1024. A name given twice takes its last value,
    // and a name the property doesn't have changes nothing.
    double value = now.Elements[i].Value;
    for (const auto& [name, v] : values)
      if (name == now.Elements[i].Name) value = v;
    out[i].setName(now.Elements[i].Name.c_str());
    out[i].setValue(value);
  }
  {
    std::lock_guard lock(Impl->SendLock);
    Impl->sendNewNumber(out);
  }
  // Matched by name against the property as it is now, since the network thread may have replaced
  // it after the snapshot was taken.
  Impl->UpdateCopy(device, property, [&](TIndiProperty& p) {
    for (TIndiElement& e : p.Elements)
      for (const auto& [name, v] : values)
        if (name == e.Name) e.Value = v;
  });
  return true;
}

bool TIndiClient::SendSwitch(const std::string& device, const std::string& property,
                             const std::string& element, bool on) {
  TIndiProperty now;
  if (!Connected() || !GetProperty(device, property, now) || now.Type != TIndiType::Switch ||
      !now.Writable || now.Find(element) == nullptr)
    return false;
  INDI::PropertySwitch out(now.Elements.size());
  out.setDeviceName(device.c_str());
  out.setName(property.c_str());
  for (size_t i = 0; i < now.Elements.size(); ++i) {
    // With A on and B off, turning B on sends A off and B on under OneOfMany or AtMostOne, but
    // both on under AnyOfMany. Turning an element off leaves the others as they are under each
    // rule.
    bool state = now.Elements[i].On;
    if (now.Elements[i].Name == element)
      state = on;
    else if (on && now.Rule != TIndiRule::AnyOfMany)
      state = false;
    out[i].setName(now.Elements[i].Name.c_str());
    out[i].setState(state ? ISS_ON : ISS_OFF);
  }
  {
    std::lock_guard lock(Impl->SendLock);
    Impl->sendNewSwitch(out);
  }
  Impl->UpdateCopy(device, property, [&](TIndiProperty& p) {
    // Goes by position, so both lengths bound the loop in case the property was redefined with
    // another number of elements since the snapshot.
    for (size_t i = 0; i < p.Elements.size() && i < now.Elements.size(); ++i)
      p.Elements[i].On = out[i].getState() == ISS_ON;
  });
  return true;
}

bool TIndiClient::SendText(const std::string& device, const std::string& property,
                           const std::string& element, const std::string& text) {
  TIndiProperty now;
  if (!Connected() || !GetProperty(device, property, now) || now.Type != TIndiType::Text ||
      !now.Writable || now.Find(element) == nullptr)
    return false;
  INDI::PropertyText out(now.Elements.size());
  out.setDeviceName(device.c_str());
  out.setName(property.c_str());
  for (size_t i = 0; i < now.Elements.size(); ++i) {
    out[i].setName(now.Elements[i].Name.c_str());
    // The other texts are sent again as last known, since the vector goes out whole.
    out[i].setText(now.Elements[i].Name == element ? text : now.Elements[i].Text);
  }
  {
    std::lock_guard lock(Impl->SendLock);
    Impl->sendNewText(out);
  }
  Impl->UpdateCopy(device, property, [&](TIndiProperty& p) {
    for (TIndiElement& e : p.Elements)
      if (e.Name == element) e.Text = text;
  });
  return true;
}

bool TIndiClient::ConnectDevice(const std::string& device) {
  // Also false until the definition of CONNECTION has arrived, so a caller just after Connect has
  // to wait for it first.
  return SendSwitch(device, "CONNECTION", "CONNECT", true);
}

void TIndiClient::EnableBlobs(const std::string& device) {
  if (!Connected()) return;
  // The request goes out on the same connection as the new values, so it takes its turn with them.
  std::lock_guard lock(Impl->SendLock);
  Impl->setBLOBMode(B_ALSO, device.c_str(), nullptr);
}

}  // namespace orvista::indi

// The client library writes its progress lines ("creating new connection...") to the standard
// error through IDLog, and dumps a message it cannot place (an update that arrives before its
// property's definition, as happens right after a connect while a camera streams) with prXMLEle,
// which it uses for nothing else (it sends through its own writer). The program prints nothing on
// the terminal; what the user must know comes through the source's messages. These definitions
// take the place of the library's.
extern "C" void IDLog(const char* /*format*/, ...) {}
// Name, C linkage and parameters have to stay as the library declares them, or its calls would not
// end up here.
extern "C" void prXMLEle(FILE* /*file*/, XMLEle* /*element*/, int /*level*/) {}
