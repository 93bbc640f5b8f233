// The colour overlay: per-channel tone mapping of a frame in place. Each of red, green and blue
// goes through a gamma curve, then a contrast stretch about level 128, then a brightness offset,
// with one clamp to 0..255 at the end. Byte 3 of every pixel is left as it was.
#pragma once

#include <cstddef>

#include "image/channel_adjustment.h"
#include "image/overlay_kernels.h"
#include "image/rgb_custom_canvas.h"

namespace orvista {

class TRGBOverlayCanvas : public TRGBCustomCanvas {
 public:
  // The parameters of the next Apply; the queue copies its own values in before every frame.
  ChannelAdjustment Red;
  ChannelAdjustment Green;
  ChannelAdjustment Blue;

  // The lookup tables of the last Apply. They depend only on the nine parameters, so Apply
  // rebuilds them only when a parameter changed since the tables were last built.
  TOverlayTables Tables;

  // Maps every pixel of Texture; does nothing without a texture.
  void Apply();
  // The same for pixels [first, first + count) of Texture only (clipped to it): a band of rows.
  void ApplyRange(size_t first, size_t count);

  // Entry 0 is 0; entry i is round(255 * (i / 255)^(1 / gamma)) in double precision, ties to
  // even. A whole-number exponent is an exact repeated product. Entries are kept to 0..255 so a
  // gamma outside the dialog's range (0 or negative) still gives a valid table.
  void BuildGammaTables(float red, float green, float blue);
  // Entry i is round((i - 128 c) / (1 - c)), unclamped. c is limited to the 32-bit floats
  // -0.99..0.99 first (a NaN counts as -1), so contrast +-1 never divides by zero.
  void BuildContrastTables(float red, float green, float blue);

  // The pieces of the tables, for tests and the dialog's preview.
  static uint8_t GammaEntry(int i, float gamma);
  static int32_t ContrastEntry(int i, float contrast);
  static int32_t BrightnessOffset(float brightness);
  // What Apply makes of one channel value: gamma entry, then contrast entry (with the contrast
  // limit), plus the brightness offset, clamped to 0..255. level is 0..255. The colour overlay
  // dialog draws its transfer curves with it.
  static uint8_t OutputLevel(int level, const ChannelAdjustment& adjustment);

 private:
  void BuildTables();

  bool HaveTables = false;
  ChannelAdjustment Built[3];  // the parameters the tables were built from
  TOverlayMaps Maps;
};

}  // namespace orvista
