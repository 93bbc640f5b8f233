// The FITS reader's fuzz driver without libFuzzer: runs the generated seed files, every file of
// the folders named on the command line, and a fixed number of mutations of each seed (bytes
// flipped or replaced, the file cut short, header values replaced by other numbers), all from a
// fixed random seed so that a failure repeats. Under the sanitizers any bad read stops it.
//   fits_fuzz_replay [--iterations N] [--write-seeds FOLDER] [FOLDER...]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fits_test_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using orvista::indi::test::MakeFits;
using orvista::indi::test::Ramp;
using orvista::indi::test::Spec;
using orvista::indi::test::TFitsSpec;

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(MakeFits(Spec(8, 6, 4)));
  seeds.push_back(MakeFits(Spec(16, 7, 3)));
  TFitsSpec bayer = Spec(16, 8, 4);
  bayer.Words = {{"BAYERPAT", "RGGB"}, {"ROWORDER", "BOTTOM-UP"}};
  bayer.Integers = {{"XBAYROFF", 1}, {"YBAYROFF", 0}};
  seeds.push_back(MakeFits(bayer));
  TFitsSpec compressed = Spec(16, 16, 8);
  compressed.Compressed = true;
  seeds.push_back(MakeFits(compressed));
  return seeds;
}

struct TRandom {
  uint64_t State = 0x9E3779B97F4A7C15ull;
  uint64_t Next() {
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    return State;
  }
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
};

// Header keywords whose values decide how much the reader reads.
const char* const kCards[] = {"NAXIS   ", "NAXIS1  ", "NAXIS2  ", "NAXIS3  ", "BITPIX  ",
                              "BZERO   ", "BSCALE  ", "XBAYROFF", "YBAYROFF"};
const char* const kNumbers[] = {"0",           "-1",         "1",     "3",     "16",  "-32",
                                "99999999999", "2147483648", "32768", "1E300", "nan", "'x'"};

void Mutate(std::vector<uint8_t>& file, TRandom& random) {
  const int edits = 1 + static_cast<int>(random.Below(4));
  for (int e = 0; e < edits && !file.empty(); ++e) {
    switch (random.Below(5)) {
      case 0:
        file[random.Below(file.size())] ^= static_cast<uint8_t>(1u << random.Below(8));
        break;
      case 1:
        file[random.Below(file.size())] = static_cast<uint8_t>(random.Next());
        break;
      case 2:
        file.resize(random.Below(file.size() + 1));
        break;
      default: {
        const char* card = kCards[random.Below(std::size(kCards))];
        for (size_t at = 0; at + 80 <= file.size() && at < 2880 * 4; at += 80) {
          if (std::memcmp(file.data() + at, card, 8) != 0) continue;
          std::string value = kNumbers[random.Below(std::size(kNumbers))];
          std::string text = "= " + std::string(20 - value.size(), ' ') + value;
          text.resize(72, ' ');
          std::memcpy(file.data() + at + 8, text.data(), 72);
          break;
        }
      }
    }
  }
}

// Runs the target on a copy in an allocation of exactly the input's size, as libFuzzer does, so
// that a read past the end is caught (a vector that was cut keeps its capacity).
void Run(const std::vector<uint8_t>& input) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[input.size() + (input.empty() ? 1 : 0)]);
  std::memcpy(exact.get(), input.data(), input.size());
  LLVMFuzzerTestOneInput(exact.get(), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  long iterations = 2000;
  std::vector<std::vector<uint8_t>> inputs = Seeds();
  const size_t seedCount = inputs.size();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--iterations" && i + 1 < argc) {
      iterations = std::atol(argv[++i]);
    } else if (arg == "--write-seeds" && i + 1 < argc) {
      const std::filesystem::path folder = argv[++i];
      std::filesystem::create_directories(folder);
      for (size_t s = 0; s < seedCount; ++s) {
        std::ofstream out(folder / ("seed" + std::to_string(s) + ".fits"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(inputs[s].data()),
                  static_cast<std::streamsize>(inputs[s].size()));
      }
    } else {
      for (const auto& entry : std::filesystem::directory_iterator(arg)) {
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    }
  }
  for (const auto& input : inputs) Run(input);
  TRandom random;
  for (long n = 0; n < iterations; ++n) {
    std::vector<uint8_t> file = inputs[static_cast<size_t>(n) % seedCount];
    Mutate(file, random);
    Run(file);
  }
  std::printf("%zu inputs and %ld mutations read\n", inputs.size(), iterations);
  return 0;
}
