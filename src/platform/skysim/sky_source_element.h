// "orvistaskysrc": the simulated sky camera as a live GStreamer push source. It offers YUY2, I420,
// BGR, GRAY8 and GRAY16_LE at 640 x 480 (5 to 1000 frames per second), 1280 x 720 (5 to 500),
// 1920 x 1080 (5 to 200) and 3840 x 2160 (5 to 60); unfixed caps become YUY2 640 x 480 at 30.
// Up to 60 frames per second and 1920 x 1080 it renders every frame; above either it cycles a
// loop of pre-rendered frames (sky_loop.h: at most 256 MiB, rebuilt on the streaming thread
// when a setting changes, which holds the stream for as long as the rendering takes).
//
// Timing: buffer k carries PTS = t0 + k / rate (t0: the running time when the first frame was
// made; 0 when not live), DURATION up to the next PTS and OFFSET k. A live source waits on the
// clock for every PTS; when it has fallen a whole frame interval behind (a slow machine, a busy
// consumer, a rebuilt loop) it skips to the frame of the current interval instead of drifting:
// the offsets jump, that buffer is marked DISCONT and the read-only "skipped" counts the frames.
// With "is-live" off it delivers as fast as downstream takes buffers, on the same timestamps.
//
// Its user controls are the GObject properties below (scene, exposure, gain, seeing, drift, cap,
// flat-panel, seed), each with a nick and a blurb a user understands; a change applies from the
// next frame.
//
// Threads: properties are set and read from any thread (a lock of the element's own guards them);
// frames are rendered on the element's streaming thread only, which owns the renderer and loop.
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
