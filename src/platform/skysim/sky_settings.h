// What the simulated camera is pointed at and how it is set: the scene, the user's controls and
// the negotiated frame size and rate. A plain value; the GStreamer element keeps one under its
// lock and hands a copy to the renderer for every frame.
#pragma once

#include <cstdint>

namespace orvista::skysim {

enum class TSkyScene : int32_t {
  Planet = 0,           // a banded gas giant with limb darkening, a storm oval and four moons
  DoubleStar = 1,       // a star field around a close, coloured double star
  LunarTerminator = 2,  // the moon's surface at the line between day and night
};

// Output pixel formats of the camera: colour as BGR, YUY2, I420, NV12 or NV21; JPEG at 4:2:2 or
// 4:2:0; monochrome as 8-bit GRAY8 or 16-bit little-endian GRAY16 (the 8-bit level times 257,
// so 255 is 65535); raw Bayer mosaics of the four layouts (named by the top-left 2 x 2 block) at
// 8 bits or in 16-bit little-endian words (again the level times 257).
enum class TSkyFormat : int32_t {
  YUY2,
  I420,
  BGR,
  GRAY8,
  GRAY16,
  NV12,
  NV21,
  MJPG422,
  MJPG420,
  BGGR8,
  GBRG8,
  GRBG8,
  RGGB8,
  BGGR16,
  GBRG16,
  GRBG16,
  RGGB16,
};

// Whether frames of the format are compressed (their size varies from frame to frame).
constexpr bool IsCompressedSkyFormat(TSkyFormat f) {
  return f == TSkyFormat::MJPG422 || f == TSkyFormat::MJPG420;
}
// Whether the format is a Bayer mosaic, and whether its samples are 16-bit words.
constexpr bool IsBayerSkyFormat(TSkyFormat f) {
  return f >= TSkyFormat::BGGR8 && f <= TSkyFormat::RGGB16;
}
constexpr bool IsBayer16SkyFormat(TSkyFormat f) { return f >= TSkyFormat::BGGR16; }

struct TSkySettings {
  TSkyScene Scene = TSkyScene::Planet;
  double ExposureMs = 20.0;  // light and dark current grow with it; 0.1 .. 1000
  double Gain = 5.0;     // amplification of signal and noise; 1 .. 40 (0.05 ADU per electron each)
  double Seeing = 2.0;   // atmospheric turbulence: 0 = perfectly steady air, 10 = very poor
  double Drift = 3.0;    // mount drift speed in pixels per second (640 x 480 scale); 0 .. 50
  bool LensCap = false;  // cap on: no light reaches the sensor (dark frames)
  bool FlatPanel = false;  // an even light panel over the aperture (flat frames)
  uint32_t Seed = 1;       // seeing, image motion and noise of every frame follow from it
  int32_t Width = 640;
  int32_t Height = 480;
  double FramesPerSecond = 30.0;

  bool operator==(const TSkySettings&) const = default;
};

}  // namespace orvista::skysim
