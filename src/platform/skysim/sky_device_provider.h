// The device provider that lists the simulated sky camera to every GstDeviceMonitor: one device
// of class "Video/Source" named "Orvista Sky Simulator", whose element is an "orvistaskysrc".
// GStreamer calls it from the monitor's threads; it holds no state of its own.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define ORVISTA_TYPE_SKY_DEVICE_PROVIDER (orvista_sky_device_provider_get_type())
G_DECLARE_FINAL_TYPE(OrvistaSkyDeviceProvider, orvista_sky_device_provider, ORVISTA,
                     SKY_DEVICE_PROVIDER, GstDeviceProvider)

#define ORVISTA_TYPE_SKY_DEVICE (orvista_sky_device_get_type())
G_DECLARE_FINAL_TYPE(OrvistaSkyDevice, orvista_sky_device, ORVISTA, SKY_DEVICE, GstDevice)

G_END_DECLS

namespace orvista::skysim {

inline constexpr const char* kSkyDeviceName = "Orvista Sky Simulator";
inline constexpr const char* kSkyProviderFactory = "orvistaskyprovider";

}  // namespace orvista::skysim
