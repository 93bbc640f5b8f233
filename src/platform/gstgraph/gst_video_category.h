// The monitor of the video input category, shared by listing and binding. Internal to the layer.
#pragma once

#include <gst/gst.h>

#include "platform/gstgraph/gst_caps_util.h"

namespace orvista::gstgraph {

// A new device monitor over the class "Video/Source" (not started).
inline TGstRef<GstDeviceMonitor> NewCategoryMonitor() {
  TGstRef<GstDeviceMonitor> monitor(gst_device_monitor_new());
  gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
  return monitor;
}

}  // namespace orvista::gstgraph
