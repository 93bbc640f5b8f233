// Writing the displayed frame to a file at 1920x1080 in each capture format, beside the in-place
// memory floor. "Encode" keeps the file in memory; "Write" also creates the file in a temporary
// folder (removed after every iteration). Two pictures: camera-like noise, the worst case for
// PNG and JPEG, and a smooth gradient with little noise, closer to a dark sky frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QImage>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_frames.h"
#include "output/frame_image_writer.h"
#include "output/image_encoders.h"
#include "output/orvista_settings.h"

namespace orvista::bench {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

QImage Picture(bool smooth) {
  TRGBTexture t;
  FillRandom(t, kWidth, kHeight);
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    const uint32_t* noise = t.Data() + static_cast<size_t>(y) * kWidth;
    for (int x = 0; x < kWidth; ++x) {
      if (!smooth) {
        row[x] = noise[x];
        continue;
      }
      const uint32_t n = noise[x] & 0x3u;  // two bits of sensor noise
      const uint32_t v = static_cast<uint32_t>((x + y) * 200 / (kWidth + kHeight)) + n;
      row[x] = MakePixel(v, v / 2 + n, v / 3);
    }
  }
  return image;
}

void BM_Floor_InPlace(benchmark::State& state) {
  TRGBTexture t;
  FillRandom(t, kWidth, kHeight);
  for (auto _ : state) {
    uint32_t* p = t.Data();
    for (size_t i = 0; i < t.PixelCount(); ++i) p[i] += 0x00010101u;
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, kWidth, kHeight);
}
BENCHMARK(BM_Floor_InPlace)->Unit(benchmark::kMillisecond);

// Args: capture format, smooth picture (0/1).
void BM_Encode(benchmark::State& state) {
  const auto format = static_cast<int32_t>(state.range(0));
  const QImage image = Picture(state.range(1) != 0);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string file = format == kCaptureFormatBMP   ? EncodeBmp(image)
                       : format == kCaptureFormatPNG ? EncodePng(image)
                                                     : EncodeJpeg(image, kJpegQuality);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  ReportFloorRatio(state, kWidth, kHeight);
}

void BM_Write(benchmark::State& state) {
  const auto format = static_cast<int32_t>(state.range(0));
  const QImage image = Picture(state.range(1) != 0);
  std::string folder = (std::filesystem::temp_directory_path() / "orvista-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  const std::string name = std::string("frame.") + CaptureExtension(format);
  const std::string path = folder + "/" + name;
  for (auto _ : state) {
    WriteFrameImage(folder, name, image, format);
    state.PauseTiming();
    ::unlink(path.c_str());
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
  ReportFloorRatio(state, kWidth, kHeight);
}

void Formats(benchmark::internal::Benchmark* b) {
  b->ArgNames({"format", "smooth"});
  for (int smooth : {0, 1})
    for (int format : {kCaptureFormatBMP, kCaptureFormatPNG, kCaptureFormatJPEG})
      b->Args({format, smooth});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Encode)->Apply(Formats);
BENCHMARK(BM_Write)->Apply(Formats);

}  // namespace
}  // namespace orvista::bench
ORVISTA_BENCHMARK_MAIN();
