// Writes the seed corpora of the fuzz targets: make_fuzz_seeds <folder>; makes <folder>/mjpg and
// <folder>/raw with a few valid frames of every kind each target reads.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>

#include "fuzz_seed_frames.h"

namespace {

void Write(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvista::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  std::filesystem::create_directories(root / "mjpg");
  std::filesystem::create_directories(root / "raw");
  // MJPG: the size bytes (width - 1, height - 1), then the frame.
  int n = 0;
  for (int subsampling : {TJSAMP_420, TJSAMP_422, TJSAMP_444, TJSAMP_GRAY}) {
    for (auto [w, h] : {std::pair{16, 8}, std::pair{33, 17}}) {
      const std::string size{static_cast<char>(w - 1), static_cast<char>(h - 1)};
      const std::string jpeg = GoodJpeg(w, h, subsampling);
      Write(root / "mjpg" / ("seed" + std::to_string(n++)), size + jpeg);
      Write(root / "mjpg" / ("seed" + std::to_string(n++)), size + WithoutHuffmanTables(jpeg));
    }
  }
  Write(root / "mjpg" / "progressive", std::string{23, 15} + GoodJpeg(24, 16, TJSAMP_420, true));
  // Raw: selector, width - 1, height - 1, options, then the frame's bytes.
  n = 0;
  // Codes 11..15: NV12 and NV21 (odd sizes keep chroma pairs of their own), GREY, Y800, Y16.
  for (int code = 0; code < 16; ++code) {
    for (auto [w, h, options] : {std::tuple{6, 4, 0x08}, std::tuple{7, 5, 0x14}}) {
      const size_t samples = static_cast<size_t>(w) * h;
      const size_t chroma = 2 * static_cast<size_t>((w + 1) / 2) * static_cast<size_t>((h + 1) / 2);
      const size_t bytes = code < 4     ? samples
                           : code < 8   ? 2 * samples
                           : code == 8  ? 3 * samples
                           : code == 9  ? samples * 3 / 2
                           : code == 10 ? 2 * samples
                           : code < 13  ? samples + chroma
                           : code < 15
                               ? samples
                               : 2 * samples - static_cast<size_t>(w % 2);  // 7 x 5: a byte short
      std::string frame{static_cast<char>(code), static_cast<char>(w - 1), static_cast<char>(h - 1),
                        static_cast<char>(options)};
      for (size_t i = 0; i < bytes; ++i) frame += static_cast<char>(i * 37 + 11);
      Write(root / "raw" / ("seed" + std::to_string(n++)), frame);
    }
  }
  return 0;
}
