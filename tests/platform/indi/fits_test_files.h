// FITS files made in memory with cfitsio, as cameras write them, for the reader's tests, its fuzz
// harness's seeds and the camera source's tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvista::indi::test {

struct TFitsSpec {
  int Bitpix = 8;  // 8 or 16 (16 is written unsigned: BZERO 32768), or any other BITPIX
  int Width = 4;
  int Height = 3;
  int Depth = 0;                 // a third axis of this length when above 0
  std::vector<uint16_t> Values;  // Width * Height * max(Depth, 1) samples, row by row
  std::vector<std::pair<std::string, std::string>> Words;  // string keywords (BAYERPAT, ...)
  std::vector<std::pair<std::string, int64_t>> Integers;   // integer keywords (XBAYROFF, ...)
  bool Compressed = false;  // a tile-compressed (RICE) image in an extension
};

// A spec of that size with Ramp samples.
TFitsSpec Spec(int bitpix, int width, int height, int depth = 0);

// The whole file.
std::vector<uint8_t> MakeFits(const TFitsSpec& spec);

// Samples 0, 1, 2, ... scaled into the range of bitpix, one per pixel.
std::vector<uint16_t> Ramp(int count, int bitpix);

// Replaces the value of the 80-character header card of keyword (e.g. "NAXIS2") by value, or the
// keyword itself by newKeyword when value is empty; false when the card is not found.
bool EditCard(std::vector<uint8_t>& file, const std::string& keyword, const std::string& value,
              const std::string& newKeyword = "");

}  // namespace orvista::indi::test
