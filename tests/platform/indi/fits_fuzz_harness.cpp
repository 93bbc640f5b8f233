// The fuzz target of the FITS reader: any bytes as a camera BLOB. Built with libFuzzer where the
// compiler is clang, and with the replay driver (fits_fuzz_replay.cpp) everywhere.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/indi/fits_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> pixels;
  orvista::indi::TFitsImage image;
  std::string error;
  if (orvista::indi::ReadFitsImage(data, size, image, pixels, error)) {
    // A frame that was read lies inside the buffer it was read into.
    const size_t bytes =
        static_cast<size_t>(image.Width) * image.Height * (image.BitsPerSample / 8);
    if (bytes != image.Size || bytes > pixels.size() || !error.empty()) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();  // every refusal says why
  }
  if (pixels.size() > (size_t{64} << 20)) pixels = {};  // keep the fuzzer's memory bounded
  return 0;
}
