// The simulated camera's sensor and optics: constants of the camera model and the per-pixel maps
// that never change while the frame size stays (the flat field of vignetting and dust shadows,
// the dark current with its fixed hot pixels). The maps belong to the camera, not to the seed.
// Plain data; built once per frame size, read by any one thread.
#pragma once

#include <cstdint>
#include <vector>

namespace orvista::skysim {

// Camera model. A signal of radiance 1.0 frees kElectronsPerMs photo-electrons per pixel and
// millisecond; the output is electrons x (gain x kAduPerElectronPerGain) + kBlackLevel, rounded
// and clamped to 0..255.
inline constexpr double kElectronsPerMs = 40.0;
inline constexpr double kReadNoiseElectrons = 3.5;
inline constexpr double kBlackLevel = 10.0;
inline constexpr double kAduPerElectronPerGain = 0.05;
// The flat panel's radiance.
inline constexpr double kFlatPanelRadiance = 0.8;

// Dark current of an ordinary pixel, electrons per millisecond.
inline constexpr double kBaseDarkRate = 0.004;

struct THotPixel {
  uint32_t Index;  // y * width + x
  float Rate;      // dark current, electrons per millisecond (instead of kBaseDarkRate)
};

struct TSensorMaps {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<float> Flat;            // transmission of the optics: vignetting x dust, 0..1
  std::vector<THotPixel> HotPixels;   // ascending by index
  std::vector<uint32_t> RowHotStart;  // row y's hot pixels are [RowHotStart[y], RowHotStart[y+1])
};

// The maps of a sensor of this size. Hot pixels are 2 in 10 000 of all pixels, with dark currents
// from 2 to 60 electrons per millisecond.
TSensorMaps MakeSensorMaps(int32_t width, int32_t height);

}  // namespace orvista::skysim
