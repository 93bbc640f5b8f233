/*
 * Presents the simulated camera to GStreamer as an ordinary device. The provider's probe builds
 * one device object carrying the name, class and caps, and that device's create_element hook later
 * makes the source element. Both hooks are installed in the class init functions, so the instances
 * need no setup.
 */
#include "platform/skysim/sky_device_provider.h"

#include "platform/skysim/sky_source_element.h"

struct _OrvistaSkyDevice {
  GstDevice parent;
};

G_DEFINE_TYPE(OrvistaSkyDevice, orvista_sky_device, GST_TYPE_DEVICE)

static GstElement* CreateSkyElement(GstDevice*, const gchar* name) {
  // The result is null when no factory of this name is registered; a null name lets GStreamer
  // choose a unique one.
  return gst_element_factory_make(orvista::skysim::kSkySourceFactory, name);
}

static void orvista_sky_device_class_init(OrvistaSkyDeviceClass* klass) {
  GST_DEVICE_CLASS(klass)->create_element = CreateSkyElement;
}

static void orvista_sky_device_init(OrvistaSkyDevice*) {}

struct _OrvistaSkyDeviceProvider {
  GstDeviceProvider parent;
};

G_DEFINE_TYPE(OrvistaSkyDeviceProvider, orvista_sky_device_provider, GST_TYPE_DEVICE_PROVIDER)

// The one device. Without a start routine of our own, a started monitor adds what this returns.
static GList* ProbeSkyDevices(GstDeviceProvider*) {
  GstCaps* caps = orvista::skysim::SkySourceCaps();
  GstStructure* props =
      gst_structure_new("orvista-sky-properties", "device.api", G_TYPE_STRING, "orvista-sky",
                        "device.path", G_TYPE_STRING, "orvista-sky:0", nullptr);
  GstDevice* device = GST_DEVICE(
      g_object_new(ORVISTA_TYPE_SKY_DEVICE, "display-name", orvista::skysim::kSkyDeviceName,
                   "device-class", "Video/Source", "caps", caps, "properties", props, nullptr));
  // The device keeps its own hold on the caps and its own copy of the properties, so the local
  // ones end here.
  gst_caps_unref(caps);
  gst_structure_free(props);
  // The device leaves with its initial floating reference, which is not sunk here.
  return g_list_append(nullptr, device);
}

static void orvista_sky_device_provider_class_init(OrvistaSkyDeviceProviderClass* klass) {
  GstDeviceProviderClass* provider = GST_DEVICE_PROVIDER_CLASS(klass);
  provider->probe = ProbeSkyDevices;
  gst_device_provider_class_set_static_metadata(provider, "Orvista Sky Simulator Provider",
                                                "Source/Video", "Lists the simulated sky camera",
                                                "Orvista");
}

static void orvista_sky_device_provider_init(OrvistaSkyDeviceProvider*) {}
