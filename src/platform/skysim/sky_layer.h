// A rendered scene: linear radiance in three channels over a rectangle of the sky, with a
// constant background beyond it. Coordinates are frame pixels with the scene at rest (no drift,
// no image motion); the rectangle may reach past the frame on every side so that a moving scene
// never shows an edge. Plain data; built once per scene and frame size, read by any one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvista::skysim {

// Radiance 1.0 is stored as this value; the range reaches 16 so that the sharp cores of bright
// stars keep their light for the blurred versions.
inline constexpr float kRadianceOne = 4096.0f;

struct TSceneLayer {
  int32_t Left = 0;  // frame coordinates of the rectangle's top-left pixel
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::array<uint16_t, 3> Background{};  // blue, green, red radiance outside the rectangle
  std::vector<uint16_t> Pixels;          // blue, green, red per pixel, rows top first, no padding

  void Allocate(int32_t left, int32_t top, int32_t width, int32_t height) {
    Left = left;
    Top = top;
    Width = width;
    Height = height;
    Pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3u, 0);
  }
  uint16_t* Row(int32_t y) { return Pixels.data() + static_cast<size_t>(y) * Width * 3u; }
  const uint16_t* Row(int32_t y) const {
    return Pixels.data() + static_cast<size_t>(y) * Width * 3u;
  }
};

// Radiance (0 .. 16) to the stored form, clamped.
inline uint16_t ToStored(double radiance) {
  const double v = radiance * kRadianceOne + 0.5;
  if (v <= 0.0) return 0;
  if (v >= 65535.0) return 65535;
  return static_cast<uint16_t>(v);
}

// The seeing blur of a layer: a tent of half-width 2 * radius (two box passes per direction),
// which keeps the total light. Pixels beyond the rectangle count as background. Radius 0 copies.
TSceneLayer BlurLayer(const TSceneLayer& sharp, int32_t radius);

}  // namespace orvista::skysim
