/*
 * Makes the sky source and its device provider known to GStreamer. InitSkyPlugin registers both;
 * RegisterSkySimulator runs it through a static plugin once per process, then looks both up in the
 * registry to learn whether that worked.
 */
#include "platform/skysim/sky_plugin.h"

#include <mutex>

#include "platform/skysim/sky_device_provider.h"
#include "platform/skysim/sky_source_element.h"

namespace orvista::skysim {

gboolean InitSkyPlugin(GstPlugin* plugin) {
  return gst_element_register(plugin, kSkySourceFactory, GST_RANK_NONE, ORVISTA_TYPE_SKY_SOURCE) &&
         gst_device_provider_register(plugin, kSkyProviderFactory, GST_RANK_PRIMARY,
                                      ORVISTA_TYPE_SKY_DEVICE_PROVIDER);
}

bool RegisterSkySimulator() {
  static std::once_flag once;
  std::call_once(once, [] {
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "orvistasky",
                               "Simulated sky camera", InitSkyPlugin, "1.0", "Proprietary",
                               "orvista", "Orvista", "https://orvista.org");
  });
  // The registry is asked on every call, so later callers get a real answer too. Each find returns
  // a reference that must be dropped.
  GstElementFactory* factory = gst_element_factory_find(kSkySourceFactory);
  if (factory == nullptr) return false;
  gst_object_unref(factory);
  GstDeviceProviderFactory* provider = gst_device_provider_factory_find(kSkyProviderFactory);
  if (provider == nullptr) return false;
  gst_object_unref(provider);
  return true;
}

}  // namespace orvista::skysim
