/*
 * Finds a video device by its display name and holds it, while a relay on the monitor's bus turns
 * the removal of that device into an event. Binding first drops the earlier device. Stopping
 * detaches the relay before it releases the monitor and the device, because the handler uses this
 * object from other threads.
 */
#include "platform/gstgraph/gst_device_watch.h"

#include "platform/gstgraph/gst_bus_relay.h"
#include "platform/gstgraph/gst_runtime.h"
#include "platform/gstgraph/gst_video_category.h"

namespace orvista::gstgraph {

bool TGstDeviceWatch::Bind(const std::string& name) {
  Stop();
  if (!EnsureGstRuntime()) return false;
  Monitor = NewCategoryMonitor();
  GstBus* bus = gst_device_monitor_get_bus(Monitor.get());
  Relay = TBusRelay::Install(bus, [this](GstMessage* m) {
    if (GST_MESSAGE_TYPE(m) != GST_MESSAGE_DEVICE_REMOVED) return;
    GstDevice* removed = nullptr;
    gst_message_parse_device_removed(m, &removed);
    // Watched is null until Bind has found its device, so the null test keeps a message without a
    // device from matching.
    const bool ours = removed != nullptr && removed == Watched.load();
    if (removed != nullptr) gst_object_unref(removed);
    if (ours) Events.Post({kGraphEventDeviceLost, "the device was removed"});
  });
  gst_object_unref(bus);
  // A started monitor lists the providers' own device objects, the ones a removal names.
  Started = gst_device_monitor_start(Monitor.get()) == TRUE;
  GList* devices = gst_device_monitor_get_devices(Monitor.get());
  for (GList* item = devices; item != nullptr; item = item->next) {
    auto* device = GST_DEVICE(item->data);
    if (TakeString(gst_device_get_display_name(device)) == name) {
      // Takes a reference of its own, since freeing the list drops the list's references.
      Device = RefObject(device);
      break;
    }
  }
  g_list_free_full(devices, gst_object_unref);
  if (!Device) {
    Stop();
    return false;
  }
  Watched.store(Device.get());
  return true;
}

GstElement* TGstDeviceWatch::CreateElement() const {
  if (!Device) return nullptr;
  GstElement* element = gst_device_create_element(Device.get(), nullptr);
  // A new element has a floating reference; sinking it makes the caller the owner.
  if (element != nullptr) gst_object_ref_sink(element);
  return element;
}

TCapsRef TGstDeviceWatch::DeviceCaps() const {
  if (!Device) return TCapsRef(gst_caps_new_empty());
  GstCaps* caps = gst_device_get_caps(Device.get());
  return TCapsRef(caps != nullptr ? caps : gst_caps_new_empty());
}

void TGstDeviceWatch::Stop() {
  if (Relay) Relay->Detach();
  Relay.reset();
  Watched.store(nullptr);
  if (Monitor && Started) gst_device_monitor_stop(Monitor.get());
  Started = false;
  Monitor.reset();
  Device.reset();
}

}  // namespace orvista::gstgraph
