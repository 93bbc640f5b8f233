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

// The three steps composed into one table per channel: Bytes[c][v] is the output of channel c
// for input v; Red/Green/Blue hold the same values shifted into their byte positions.
struct TOverlayMaps {
  alignas(64) uint8_t Bytes[3][256];
  uint32_t Red[256];
  uint32_t Green[256];
  uint32_t Blue[256];
};
void ComposeOverlayMaps(const TOverlayTables& tables, TOverlayMaps& maps);

// Three table loads per pixel. Gives the same bytes as the reference. (Vector gathers of AVX2
// are slower than these loads on current AMD processors, so SSE2 and AVX2 use this routine.)
void OverlayPixels_Lut(uint32_t* pixels, size_t count, const TOverlayMaps& maps);
// Sixteen pixels per step: each 256-entry byte table is four 64-byte registers, looked up with
// two-table byte permutes and merged into the channel's byte positions. Needs AVX-512 VBMI.
void OverlayPixels_AVX512VBMI(uint32_t* pixels, size_t count, const TOverlayMaps& maps);

// Picks the routine once from CpuFlags(): the reference when SIMD is masked off.
void OverlayPixels(uint32_t* pixels, size_t count, const TOverlayTables& tables,
                   const TOverlayMaps& maps);

}  // namespace orvista
