// Start-up registration of the sky simulator: the element "orvistaskysrc" and the device provider
// that lists "Orvista Sky Simulator" as a camera, as a plugin linked into the program.
#pragma once

#include <gst/gst.h>

namespace orvista::skysim {

// Registers the plugin with GStreamer. Call after gst_init, from any thread; repeated calls
// do nothing more. Returns whether the element and the provider are available.
bool RegisterSkySimulator();

// The plugin's initialiser, shared by the registration above and by the loadable module that
// makes the element usable from GStreamer's command-line tools.
gboolean InitSkyPlugin(GstPlugin* plugin);

}  // namespace orvista::skysim
