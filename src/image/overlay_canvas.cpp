/*
 * Adjusts the colours of a run of texture pixels in place through per-channel tables. A level
 * passes through gamma, then contrast, and brightness is added last; OutputLevel works out the
 * same chain for a single level. ApplyRange rebuilds the tables and the maps composed from them
 * when the settings differ from the copy in Built, then hands both to OverlayPixels.
 */
#include "image/overlay_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvista {

uint8_t TRGBOverlayCanvas::GammaEntry(int i, float gamma) {
  if (i <= 0) return 0;
  const double exponent = 1.0 / static_cast<double>(gamma);
  const double x = static_cast<double>(i) / 255.0;
  double power;
  // Whole exponents are multiplied out, so they do not depend on the library's pow. Gamma 0.5
  // gives exponent 2, and level 128 becomes 64.
  if (exponent >= 1.0 && exponent <= 64.0 && exponent == std::floor(exponent)) {
    power = 1.0;
    for (int k = 0; k < static_cast<int>(exponent); ++k) power *= x;
  } else {
    power = std::pow(x, exponent);
  }
  const double v = std::nearbyint(255.0 * power);
  if (!(v >= 0.0)) return 0;  // NaN from a NaN gamma
  return static_cast<uint8_t>(std::min(v, 255.0));
}

// Stretches levels about 128, which stays fixed. Contrast 0.5 takes 100 to 72 and 200 to 272; the
// result is left unclamped so that a negative brightness can still bring it back into range.
int32_t TRGBOverlayCanvas::ContrastEntry(int i, float contrast) {
  float c = contrast;
  // The negated test also catches NaN. A contrast of exactly 1 would divide by zero.
  if (!(c > -1.0f))
    c = -0.99f;
  else if (c >= 1.0f)
    c = 0.99f;
  const double cd = static_cast<double>(c);
  return static_cast<int32_t>(std::nearbyint((static_cast<double>(i) - 128.0 * cd) / (1.0 - cd)));
}

int32_t TRGBOverlayCanvas::BrightnessOffset(float brightness) {
  const double b = 128.0 * static_cast<double>(brightness);
  // Tested before the clamp, which would let NaN through to an undefined integer conversion.
  if (std::isnan(b)) return 0;
  // Anything beyond +-512 saturates every channel anyway; the bound keeps the sum in range.
  return static_cast<int32_t>(std::nearbyint(std::clamp(b, -512.0, 512.0)));
}

// Clamps only the final sum: level 200 with gamma 1, contrast 0.5 and brightness -0.5 gives 272 -
// 64 = 208.
uint8_t TRGBOverlayCanvas::OutputLevel(int level, const ChannelAdjustment& adjustment) {
  const int32_t out = BrightnessOffset(adjustment.Brightness) +
                      ContrastEntry(GammaEntry(level, adjustment.Gamma), adjustment.Contrast);
  return static_cast<uint8_t>(std::clamp<int32_t>(out, 0, 255));
}

void TRGBOverlayCanvas::BuildGammaTables(float red, float green, float blue) {
  const float gammas[3] = {red, green, blue};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) Tables.Gamma[c][i] = GammaEntry(i, gammas[c]);
}

void TRGBOverlayCanvas::BuildContrastTables(float red, float green, float blue) {
  const float contrasts[3] = {red, green, blue};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) Tables.Contrast[c][i] = ContrastEntry(i, contrasts[c]);
}

void TRGBOverlayCanvas::BuildTables() {
  BuildGammaTables(Red.Gamma, Green.Gamma, Blue.Gamma);
  BuildContrastTables(Red.Contrast, Green.Contrast, Blue.Contrast);
  Tables.Brightness[kOverlayRed] = BrightnessOffset(Red.Brightness);
  Tables.Brightness[kOverlayGreen] = BrightnessOffset(Green.Brightness);
  Tables.Brightness[kOverlayBlue] = BrightnessOffset(Blue.Brightness);
  // Comes last because it takes the filled tables as input.
  ComposeOverlayMaps(Tables, Maps);
}

void TRGBOverlayCanvas::Apply() { ApplyRange(0, SIZE_MAX); }

void TRGBOverlayCanvas::ApplyRange(size_t first, size_t count) {
  // Compared bit for bit: a gamma of -0 gives another table than +0.
  static_assert(sizeof(ChannelAdjustment) == 3 * sizeof(float));
  const ChannelAdjustment now[3] = {Red, Green, Blue};
  // HaveTables covers the first call, before Built holds any settings.
  if (!HaveTables || std::memcmp(now, Built, sizeof now) != 0) {
    BuildTables();
    std::memcpy(Built, now, sizeof now);
    HaveTables = true;
  }
  if (Texture == nullptr) return;
  const size_t n = Texture->PixelCount();
  // Limiting first before subtracting keeps n - first from wrapping, and Apply's SIZE_MAX shrinks
  // to the whole texture.
  first = std::min(first, n);
  count = std::min(count, n - first);
  if (count > 0) OverlayPixels(Texture->Data() + first, count, Tables, Maps);
}

}  // namespace orvista
