// The simulated sky camera's picture: the scene, blurred by the seeing of the frame and moved by
// drift and image motion, seen through the optics' flat field, exposed with photon noise, dark
// current (hot pixels included) and read noise, and quantised to 8 bits. A lens cap leaves only
// the dark signal; a flat panel gives even light through the same optics.
//
// What does not change from frame to frame is built once (the scene at each blur level, on first
// use; the sensor maps) and rebuilt only when the scene or the frame size changes. A frame is a
// pure function of the settings and the frame number.
//
// Threads: one renderer is used by one thread at a time (the GStreamer element's streaming
// thread, or a test or benchmark thread); it holds no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/skysim/sky_exposure.h"
#include "platform/skysim/sky_layer.h"
#include "platform/skysim/sky_motion.h"
#include "platform/skysim/sky_sensor.h"
#include "platform/skysim/sky_settings.h"

namespace orvista::skysim {

// One rendered frame: packed blue, green, red bytes, rows top first, no padding.
struct TSkyFrame {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Bgr;
};

class TSkyRenderer {
 public:
  TSkyRenderer();
  ~TSkyRenderer();
  TSkyRenderer(const TSkyRenderer&) = delete;
  TSkyRenderer& operator=(const TSkyRenderer&) = delete;

  // Renders frame number `frame` under these settings into out (resized as needed). A size of
  // 0 or less in either direction gives an empty frame.
  void Render(const TSkySettings& settings, uint64_t frame, TSkyFrame& out);

  // The sensor of the current frame size (valid after Render or Prepare).
  const TSensorMaps& Sensor() const { return Maps; }

  // Builds what the settings' scene, size and seed need, unless it is built already. Render
  // calls it; a new scene or size costs a few hundred milliseconds at 1920 x 1080.
  void Prepare(const TSkySettings& settings);

  // The scene at a blur level (built on first use).
  const TSceneLayer& Level(int32_t level);

 private:
  void ExposeRow(const TSkySettings& s, const TFrameMotion& motion, const TExposeParams& params,
                 const int8_t* noise, int32_t y, uint8_t* out);

  TSkyScene Scene = TSkyScene::Planet;
  int32_t Width = -1;
  int32_t Height = -1;
  TSensorMaps Maps;
  std::vector<std::unique_ptr<TSceneLayer>> Levels;  // index = blur level
  std::unique_ptr<TNoiseBank> Noise;
  std::vector<uint16_t> BackgroundRow;  // the scene's background radiance across a row
  std::vector<uint16_t> PanelRow;       // the flat panel's radiance across a row
};

}  // namespace orvista::skysim
