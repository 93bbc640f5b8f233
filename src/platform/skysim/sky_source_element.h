// "orvistaskysrc": the simulated sky camera as a live GStreamer push source. It offers YUY2, I420
// and BGR at 640 x 480, 1280 x 720 and 1920 x 1080, 5 to 60 frames per second, and paces itself
// to the negotiated frame rate like a camera. Its user controls are the GObject properties below
// (scene, exposure, gain, seeing, drift, cap, flat-panel, seed), each with a nick and a blurb a
// user understands; a change applies from the next frame.
//
// Threads: properties are set and read from any thread (the element's object lock guards them);
// frames are rendered on the element's streaming thread only, which owns the renderer.
#pragma once

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define ORVISTA_TYPE_SKY_SOURCE (orvista_sky_source_get_type())
G_DECLARE_FINAL_TYPE(OrvistaSkySource, orvista_sky_source, ORVISTA, SKY_SOURCE, GstPushSrc)

// The enum type of the "scene" property.
#define ORVISTA_TYPE_SKY_SCENE (orvista_sky_scene_get_type())
GType orvista_sky_scene_get_type(void);

G_END_DECLS

namespace orvista::skysim {

// The element's factory name and the caps it can produce.
inline constexpr const char* kSkySourceFactory = "orvistaskysrc";
GstCaps* SkySourceCaps();

}  // namespace orvista::skysim
