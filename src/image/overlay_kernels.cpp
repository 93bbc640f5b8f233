// The colour overlay's routines: the definition, the composed tables' loads and the dispatcher
// (the vector body of overlay_kernels-inl.h for every Highway target, the one this processor and
// the CPU mask admit chosen once per call).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/overlay_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "image/overlay_kernels-inl.h"

#if HWY_ONCE

#include <algorithm>

#include "image/cpu_flags.h"

namespace orvista {
namespace {

inline uint32_t MapChannel(uint32_t v, const TOverlayTables& t, int c) {
  // The clamp waits for the offset: contrast entry 272 with offset -32 gives 240, where clamping
  // first would give 223.
  const int32_t out = t.Brightness[c] + t.Contrast[c][t.Gamma[c][v]];
  return static_cast<uint32_t>(std::clamp<int32_t>(out, 0, 255));
}

inline uint32_t MapPixel(uint32_t p, const TOverlayMaps& m) {
  // Map entries are already shifted into separate bytes, so OR joins them without overlap.
  return (p & 0xFF000000u) | m.Red[(p >> 16) & 0xFFu] | m.Green[(p >> 8) & 0xFFu] |
         m.Blue[p & 0xFFu];
}

}  // namespace

void OverlayPixels_C(uint32_t* pixels, size_t count, const TOverlayTables& t) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    const uint32_t r = MapChannel((p >> 16) & 0xFFu, t, kOverlayRed);
    const uint32_t g = MapChannel((p >> 8) & 0xFFu, t, kOverlayGreen);
    const uint32_t b = MapChannel(p & 0xFFu, t, kOverlayBlue);
    pixels[i] = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
  }
}

void ComposeOverlayMaps(const TOverlayTables& t, TOverlayMaps& m) {
  for (uint32_t v = 0; v < 256; ++v) {
    for (int c = 0; c < 3; ++c) m.Bytes[c][v] = static_cast<uint8_t>(MapChannel(v, t, c));
    m.Red[v] = static_cast<uint32_t>(m.Bytes[kOverlayRed][v]) << 16;
    m.Green[v] = static_cast<uint32_t>(m.Bytes[kOverlayGreen][v]) << 8;
    m.Blue[v] = m.Bytes[kOverlayBlue][v];
  }
}

void OverlayPixels_Lut(uint32_t* pixels, size_t count, const TOverlayMaps& m) {
  size_t i = 0;
  // Four independent pixels per step keep the table loads in flight.
  for (; i + 4 <= count; i += 4) {
    const uint32_t p0 = pixels[i], p1 = pixels[i + 1], p2 = pixels[i + 2], p3 = pixels[i + 3];
    pixels[i] = MapPixel(p0, m);
    pixels[i + 1] = MapPixel(p1, m);
    pixels[i + 2] = MapPixel(p2, m);
    pixels[i + 3] = MapPixel(p3, m);
  }
  for (; i < count; ++i) pixels[i] = MapPixel(pixels[i], m);
}

HWY_EXPORT(OverlayVectors);

void OverlayPixels(uint32_t* pixels, size_t count, const TOverlayTables& tables,
                   const TOverlayMaps& maps) {
  if (CpuFlags() == 0) return OverlayPixels_C(pixels, count, tables);
  const size_t done = HWY_DYNAMIC_DISPATCH(OverlayVectors)(pixels, count, maps);
  OverlayPixels_Lut(pixels + done, count - done, maps);
}

}  // namespace orvista

#endif  // HWY_ONCE
