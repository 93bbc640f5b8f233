// The device category: finding a "Video/Source" device again by its exact display name and
// watching it for removal while it is open. Internal to the layer (includes GStreamer).
//
// Threads: main thread, except that removal is noticed on the thread that removes the device and
// posted to the graph's event queue from there.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/gstgraph/gst_caps_util.h"
#include "platform/gstgraph/gst_graph_events.h"

namespace orvista::gstgraph {

class TBusRelay;

class TGstDeviceWatch {
 public:
  explicit TGstDeviceWatch(TGraphEvents& events) : Events(events) {}
  ~TGstDeviceWatch() { Stop(); }
  TGstDeviceWatch(const TGstDeviceWatch&) = delete;
  TGstDeviceWatch& operator=(const TGstDeviceWatch&) = delete;

  // Starts watching the category and takes the first device whose display name equals name
  // exactly. False (nothing watched) when no device has that name.
  bool Bind(const std::string& name);
  // A new capture element from the bound device; null when none is bound or it failed.
  GstElement* CreateElement() const;
  // The caps the bound device offers (empty caps when none is bound).
  TCapsRef DeviceCaps() const;
  // Stops watching; no event is posted after it returns. Safe to call twice.
  void Stop();

 private:
  TGraphEvents& Events;
  TGstRef<GstDeviceMonitor> Monitor;
  std::shared_ptr<TBusRelay> Relay;
  TGstRef<GstDevice> Device;
  std::atomic<GstDevice*> Watched{nullptr};  // compared with removed devices, never dereferenced
  bool Started = false;
};

}  // namespace orvista::gstgraph
