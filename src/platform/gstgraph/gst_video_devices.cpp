/*
 * Lists camera names through a monitor that is never started, so GStreamer probes its device
 * providers during this one call.
 */
#include "platform/gstgraph/gst_video_devices.h"

#include "platform/gstgraph/gst_caps_util.h"
#include "platform/gstgraph/gst_runtime.h"
#include "platform/gstgraph/gst_video_category.h"

namespace orvista::gstgraph {

std::vector<std::string> EnumerateVideoInputDevices() {
  std::vector<std::string> names;
  if (!EnsureGstRuntime()) return names;
  auto monitor = NewCategoryMonitor();
  GList* devices = gst_device_monitor_get_devices(monitor.get());
  for (GList* item = devices; item != nullptr; item = item->next) {
    auto* device = GST_DEVICE(item->data);
    names.push_back(TakeString(gst_device_get_display_name(device)));
  }
  // The caller owns the list and one reference per device, so both are released once the names are
  // stored.
  g_list_free_full(devices, gst_object_unref);
  return names;
}

}  // namespace orvista::gstgraph
