// The fuzz targets' main() where libFuzzer is not at hand (GCC builds): replays every file of the
// folders given, then deterministic mutations of each (bytes changed, cut short, grown, spliced),
// so the sanitizers see broken frames of every kind. fuzz_replay <folder>... [-mutations=N]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

uint32_t Next(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

void Run(const std::vector<uint8_t>& input) {
  // A copy of exactly the input's size, so a read past its end is caught.
  std::vector<uint8_t> exact(input);
  LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

}  // namespace

int main(int argc, char** argv) {
  long mutations = 200;
  std::vector<std::vector<uint8_t>> seeds;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-mutations=", 11) == 0) {
      mutations = std::strtol(argv[i] + 11, nullptr, 10);
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
      std::ifstream in(entry.path(), std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "no seeds found\n");
    return 1;
  }
  uint32_t state = 2463534242u;
  for (const auto& seed : seeds) {
    Run(seed);
    for (long m = 0; m < mutations; ++m) {
      std::vector<uint8_t> v = seed;
      switch (Next(state) % 4) {
        case 0:  // a few bytes changed
          for (int k = 0, edits = 1 + Next(state) % 8; k < edits && !v.empty(); ++k)
            v[Next(state) % v.size()] = static_cast<uint8_t>(Next(state));
          break;
        case 1:  // cut short
          v.resize(v.empty() ? 0 : Next(state) % v.size());
          break;
        case 2:  // grown by random bytes
          for (int k = 0, more = 1 + Next(state) % 64; k < more; ++k)
            v.push_back(static_cast<uint8_t>(Next(state)));
          break;
        default: {  // a piece of another seed spliced in
          const auto& other = seeds[Next(state) % seeds.size()];
          if (other.empty() || v.empty()) break;
          const size_t at = Next(state) % v.size(), from = Next(state) % other.size();
          const size_t count = std::min(other.size() - from, v.size() - at);
          std::copy_n(other.begin() + static_cast<std::ptrdiff_t>(from), count,
                      v.begin() + static_cast<std::ptrdiff_t>(at));
        }
      }
      Run(v);
    }
  }
  std::printf("%zu seeds, %ld mutations each: no fault\n", seeds.size(), mutations);
  return 0;
}
