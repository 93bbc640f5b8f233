// Per-pixel routines of the colour overlay: each channel goes through its gamma table, then its
// contrast table, then gets its brightness offset, and is clamped to 0..255 once at the end.
// Byte 3 of every pixel is left as it was.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvista {

// Channel index of the tables.
enum TOverlayChannel : int { kOverlayRed = 0, kOverlayGreen = 1, kOverlayBlue = 2 };

struct TOverlayTables {
  uint8_t Gamma[3][256] = {};
  int32_t Contrast[3][256] = {};  // may lie outside 0..255; clamped only after the offset
  int32_t Brightness[3] = {};
};

// Reference: the three steps per channel and pixel, exactly as defined above.
void OverlayPixels_C(uint32_t* pixels, size_t count, const TOverlayTables& tables);

// The three steps composed into one table per channel, each entry already shifted into its byte
// position, so a pixel costs three lookups. Gives the same bytes as the reference.
struct TOverlayMaps {
  uint32_t Red[256];
  uint32_t Green[256];
  uint32_t Blue[256];
};
void ComposeOverlayMaps(const TOverlayTables& tables, TOverlayMaps& maps);
void OverlayPixels_Lut(uint32_t* pixels, size_t count, const TOverlayMaps& maps);
// Eight pixels per step with table gathers. Needs AVX2.
void OverlayPixels_AVX2(uint32_t* pixels, size_t count, const TOverlayMaps& maps);

// Picks the routine once from CpuFlags(): the reference when SIMD is masked off.
void OverlayPixels(uint32_t* pixels, size_t count, const TOverlayTables& tables);

}  // namespace orvista
