// Decoding raw camera frames into the working frame, beside the in-place memory floor: the form
// the queue uses (byte 3 written, the old frame not read).
#include <benchmark/benchmark.h>

#include "bench_frames.h"
#include "image/frame_decoders.h"

#if ORVISTA_HAVE_LIBYUV
#include <libyuv/convert_argb.h>
#endif

namespace orvista::bench {
namespace {

// Measures how fast packed and planar camera bytes become 32-bit pixels. Each benchmark sizes the
// texture and fills a random source buffer before its loop, so the loop holds just the conversion
// and a memory clobber. The frame size then goes to ReportFloorRatio, which relates the time to
// the floor benchmark registered here. Where libyuv is available, one template runs the same steps
// through its converters at the same sizes.
ORVISTA_FLOOR_BENCHMARK();

void BM_DecodeBGR24(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TRGBTexture t;
  t.SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  const auto raw = RandomBytes(static_cast<size_t>(w * h * 3));
  for (auto _ : state) {
    DecodeBGR24(raw.data(), static_cast<uint32_t>(raw.size()), t, TFourthByte::Zero);
    // Nothing here reads the decoded pixels, so the clobber makes the compiler treat them as
    // observed and keep the stores.
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_DecodeBGR24)->Apply(StandardSizes);

void BM_I420ToRGB(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TRGBTexture t;
  t.SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  // A full Y plane plus two quarter-size chroma planes. The product is taken before the division,
  // since 3 / 2 alone would truncate to 1.
  const auto raw = RandomBytes(static_cast<size_t>(w * h * 3 / 2));
  for (auto _ : state) {
    DecodeI420(raw.data(), static_cast<uint32_t>(raw.size()), t, TFourthByte::Zero);
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_I420ToRGB)->Apply(StandardSizes);

void BM_YUY2ToRGB(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TRGBTexture t;
  t.SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  // Two neighbouring pixels share one U and one V, so four bytes cover two pixels.
  const auto raw = RandomBytes(static_cast<size_t>(w * h * 2));
  for (auto _ : state) {
    DecodeYUY2(raw.data(), static_cast<uint32_t>(raw.size()), t, TFourthByte::Zero);
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_YUY2ToRGB)->Apply(StandardSizes);

#if ORVISTA_HAVE_LIBYUV
// The same conversions by libyuv into a 32-bit frame of the same layout, as the yardstick of the
// rows above (benchmark only). BGR24 is bottom-up: a negative height flips the rows like
// DecodeBGR24 does.
enum class TLibyuvFormat { BGR24, I420, YUY2 };

template <TLibyuvFormat Format>
void BM_Libyuv(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  TRGBTexture t;
  t.SetSize(w, h);
  uint8_t* dst = reinterpret_cast<uint8_t*>(t.Data());
  // Strides are in bytes, four per pixel, with no padding between rows.
  const int dstStride = 4 * w;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  const size_t bytes = Format == TLibyuvFormat::BGR24  ? 3 * n
                       : Format == TLibyuvFormat::YUY2 ? 2 * n
                                                       : n + n / 2;
  const auto raw = RandomBytes(bytes);
  for (auto _ : state) {
    // The format is resolved at compile time, so the timed loop carries no format test.
    if constexpr (Format == TLibyuvFormat::BGR24) {
      libyuv::RGB24ToARGB(raw.data(), 3 * w, dst, dstStride, w, -h);
    } else if constexpr (Format == TLibyuvFormat::YUY2) {
      libyuv::YUY2ToARGB(raw.data(), 2 * w, dst, dstStride, w, h);
    } else {
      // The planes lie back to back: at 1920 x 1080, U starts at byte 2,073,600 and V at
      // 2,592,000. The n / 4 and w / 2 steps agree only for even dimensions.
      const uint8_t* u = raw.data() + n;
      const uint8_t* v = u + n / 4;
      libyuv::I420ToARGB(raw.data(), w, u, w / 2, v, w / 2, dst, dstStride, w, h);
    }
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_Libyuv<TLibyuvFormat::BGR24>)
    ->Name("Libyuv/RGB24ToARGB_flipped")
    ->Apply(StandardSizes);
BENCHMARK(BM_Libyuv<TLibyuvFormat::I420>)->Name("Libyuv/I420ToARGB")->Apply(StandardSizes);
BENCHMARK(BM_Libyuv<TLibyuvFormat::YUY2>)->Name("Libyuv/YUY2ToARGB")->Apply(StandardSizes);
#endif

}  // namespace
}  // namespace orvista::bench

ORVISTA_BENCHMARK_MAIN();
