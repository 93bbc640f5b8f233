/*
 * Builds small FITS files in memory through cfitsio and patches their headers into forms that
 * cfitsio would not write itself. Spec fills a description with Ramp samples, MakeFits turns it
 * into bytes, and EditCard then overwrites one card in place. A card must therefore be written
 * before it can be edited, and an edit leaves the data as it was.
 */
#include "fits_test_files.h"

#include <fitsio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace orvista::indi::test {

// The steps wrap around: in 8 bits sample 37 is 259 % 256 = 3. The 16-bit product stays within int
// up to i = 523904.
std::vector<uint16_t> Ramp(int count, int bitpix) {
  std::vector<uint16_t> values(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    values[static_cast<size_t>(i)] =
        static_cast<uint16_t>(bitpix == 8 ? (i * 7) % 256 : (i * 4099) % 65536);
  return values;
}

TFitsSpec Spec(int bitpix, int width, int height, int depth) {
  TFitsSpec spec;
  spec.Bitpix = bitpix;
  spec.Width = width;
  spec.Height = height;
  spec.Depth = depth;
  spec.Values = Ramp(width * height * std::max(depth, 1), bitpix == 8 ? 8 : 16);
  return spec;
}

std::vector<uint8_t> MakeFits(const TFitsSpec& spec) {
  size_t size = 2880;
  // Must come from malloc, because cfitsio grows the block with realloc and may move it.
  void* memory = std::malloc(size);
  fitsfile* f = nullptr;
  // cfitsio calls do nothing once status holds an error, so one check after closing covers them.
  int status = 0;
  fits_create_memfile(&f, &memory, &size, 2880, std::realloc, &status);
  // Has to precede fits_create_img, which applies the setting.
  if (spec.Compressed) fits_set_compression_type(f, RICE_1, &status);
  const int naxis = spec.Depth > 0 ? 3 : 2;
  long axes[3] = {spec.Width, spec.Height, spec.Depth};
  const int bitpix = spec.Bitpix == 16 ? USHORT_IMG : spec.Bitpix;
  fits_create_img(f, bitpix, naxis, axes, &status);
  for (const auto& [key, value] : spec.Words)
    fits_write_key(f, TSTRING, key.c_str(), const_cast<char*>(value.c_str()), nullptr, &status);
  for (const auto& [key, value] : spec.Integers) {
    LONGLONG v = value;
    fits_write_key(f, TLONGLONG, key.c_str(), &v, nullptr, &status);
  }
  if (!spec.Values.empty()) {
    std::vector<uint16_t> values = spec.Values;
    fits_write_img(f, TUSHORT, 1, static_cast<LONGLONG>(values.size()), values.data(), &status);
  }
  fits_close_file(f, &status);
  if (status != 0) {
    std::free(memory);
    throw std::runtime_error("cfitsio could not write the test file: " + std::to_string(status));
  }
  // Copied after closing, when cfitsio has flushed its buffers.
  std::vector<uint8_t> file(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
  std::free(memory);
  return file;
}

bool EditCard(std::vector<uint8_t>& file, const std::string& keyword, const std::string& value,
              const std::string& newKeyword) {
  for (size_t card = 0; card + 80 <= file.size(); card += 80) {
    char* text = reinterpret_cast<char*>(file.data() + card);
    // Stopping at END keeps the search out of the image data.
    if (std::strncmp(text, "END     ", 8) == 0) return false;
    std::string name(text, 8);
    name.erase(name.find_last_not_of(' ') + 1);
    if (name != keyword) continue;
    if (value.empty()) {
      std::string padded = newKeyword;
      padded.resize(8, ' ');
      std::memcpy(text, padded.data(), 8);
    } else {
      // Right-aligns short values to column 30; longer ones start straight after "= ".
      std::string rest = "= " + std::string(20 - std::min<size_t>(20, value.size()), ' ') + value;
      rest.resize(72, ' ');
      std::memcpy(text + 8, rest.data(), 72);
    }
    return true;
  }
  return false;
}

}  // namespace orvista::indi::test
