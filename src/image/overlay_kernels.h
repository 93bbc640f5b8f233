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

// Three table loads per pixel, four pixels per step. Gives the same bytes as the reference.
void OverlayPixels_Lut(uint32_t* pixels, size_t count, const TOverlayMaps& maps);

// The reference when the CPU mask is 0; otherwise the vector body (overlay_kernels-inl.h) of the
// best Highway target this processor and CpuFlags() admit, chosen once per call, and
// OverlayPixels_Lut for the pixels it leaves. The body maps vectors only at the AVX3 target on a
// processor with AVX-512 VBMI (sixteen pixels per step by byte permutes); elsewhere the table
// loads, the fastest form measured there, do every pixel. Any thread; pixels must not alias the
// tables.
void OverlayPixels(uint32_t* pixels, size_t count, const TOverlayTables& tables,
                   const TOverlayMaps& maps);

}  // namespace orvista
