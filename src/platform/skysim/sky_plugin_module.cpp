// The same plugin as a loadable module, so that gst-launch-1.0 and gst-inspect-1.0 find the
// element when GST_PLUGIN_PATH names the folder that holds this module.
#include "platform/skysim/sky_plugin.h"

#define PACKAGE "orvista"

static gboolean plugin_init(GstPlugin* plugin) { return orvista::skysim::InitSkyPlugin(plugin); }

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, orvistasky, "Simulated sky camera",
                  plugin_init, "1.0", "Proprietary", "orvista", "https://orvista.org")
