// Decoding raw camera frames into the working frame, beside the in-place memory floor: the form
// the queue uses (byte 3 written, the old frame not read).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench_frames.h"
#include "decoders_before.h"
#include "image/bayer_decoder.h"
#include "image/cpu_flags.h"
#include "image/fourcc.h"
#include "image/frame_decoders.h"
#include "image/frame_formats.h"

#if ORVISTA_HAVE_LIBYUV
#include <libyuv/convert_argb.h>
#endif
#if ORVISTA_HAVE_OPENCV
// OpenCV's headers mix enumeration types in arithmetic.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop
#endif

namespace orvista::bench {
namespace {

// Measures how fast packed and planar camera bytes become 32-bit pixels. Each benchmark sizes the
// texture and fills a random source buffer before its loop, so the loop holds just the conversion
// and a memory clobber. The frame size then goes to ReportFloorRatio, which relates the time to
// the floor benchmark registered here. Where libyuv is available, one template runs the same steps
// through its converters at the same sizes.
ORVISTA_FLOOR_BENCHMARK();

// Times ours and a yardstick over the same frame in turns (so both see the same machine load);
// the row's time is ours, its label "<name>=" the median of ours / yardstick.
template <class Ours, class Yardstick>
void TimeInTurns(benchmark::State& state, const char* name, Ours ours, Yardstick yardstick) {
  using Clock = std::chrono::steady_clock;
  auto time = [](auto& routine) {
    const auto t0 = Clock::now();
    routine();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  std::vector<double> ratios, nows, others;
  bool oursFirst = false;
  for (auto _ : state) {
    oursFirst = !oursFirst;
    const double other0 = oursFirst ? 0 : time(yardstick);
    const double now = time(ours);
    const double other = oursFirst ? time(yardstick) : other0;
    state.SetIterationTime(now);
    ratios.push_back(now / other);
    nows.push_back(now);
    others.push_back(other);
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  // The yardstick's figure (today's routine or the library), ours, and the median ratio.
  char label[96];
  std::snprintf(label, sizeof label, "other=%.1fus new=%.1fus %s=%.2f", 1e6 * median(others),
                1e6 * median(nows), name, median(ratios));
  state.SetLabel(label);
}

// A camera-like 8-bit picture: smooth shapes and a little noise.
std::vector<uint8_t> NaturalBytes(int64_t w, int64_t h, int channels) {
  std::vector<uint8_t> out(static_cast<size_t>(w * h * channels));
  const auto noise = RandomBytes(out.size(), 5);
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) {
        const double v = 128 + 90 * std::sin(0.013 * static_cast<double>(x) * (c + 1)) *
                                   std::cos(0.021 * static_cast<double>(y) + c);
        const size_t i = static_cast<size_t>((y * w + x) * channels + c);
        out[i] = static_cast<uint8_t>(std::clamp(v + (noise[i] & 7) - 4, 0.0, 255.0));
      }
    }
  }
  return out;
}

// MJPG: a 4:2:2 frame decoded into the working frame by the queue's decoder, against
// TurboJPEG's own decode of the same frame to BGRX (goal: at most 1.1).
void BM_Mjpg_vs_TurboJpeg(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto picture = NaturalBytes(w, h, 4);
  tjhandle compressor = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long jpegSize = 0;
  tjCompress2(compressor, picture.data(), w, 4 * w, h, TJPF_BGRX, &jpeg, &jpegSize, TJSAMP_422, 90,
              0);
  tjDestroy(compressor);
  TFrameDecoder decoder;
  TRGBTexture t;
  t.SetSize(w, h);
  std::vector<uint8_t> bgrx(static_cast<size_t>(w) * h * 4);
  tjhandle own = tjInitDecompress();
  std::string error;
  TimeInTurns(
      state, "x_turbojpeg",
      [&] { decoder.Decode(kFourCC_MJPG, jpeg, static_cast<uint32_t>(jpegSize), t, error); },
      [&] { tjDecompress2(own, jpeg, jpegSize, bgrx.data(), w, 4 * w, h, TJPF_BGRX, 0); });
  tjDestroy(own);
  tjFree(jpeg);
  if (!error.empty()) state.SkipWithError(error.c_str());
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_Mjpg_vs_TurboJpeg)->Args({1920, 1080})->UseManualTime();

// Bayer frames through the queue's decoder: bilinear at 8 and 16 bits, edge-aware at 8.
template <uint32_t Code, TDebayerMethod Method>
void BM_Bayer(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  const bool sixteen = Code == kFourCC_RGGB16;
  TFrameDecoder decoder;
  decoder.SetOptions({4, Method});
  TRGBTexture t;
  t.SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  const auto raw = NaturalBytes(w, h, sixteen ? 2 : 1);
  std::string error;
  for (auto _ : state) {
    decoder.Decode(Code, raw.data(), static_cast<uint32_t>(raw.size()), t, error);
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_Bayer<kFourCC_RGGB16, TDebayerMethod::Bilinear>)
    ->Name("BM_Bayer16_bilinear")
    ->Apply(StandardSizes);
BENCHMARK(BM_Bayer<kFourCC_RGGB8, TDebayerMethod::EdgeAware>)
    ->Name("BM_Bayer8_edge_aware")
    ->Apply(StandardSizes);

// Edge-aware debayering of an 8-bit frame against the plain reference (what the decoder ran
// before its vector body: "x_before") and against the bilinear decoder ("x_bilinear"), in turns.
template <bool kAgainstBilinear>
void BM_EdgeAware_vs(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(2)));
  const auto raw = NaturalBytes(w, h, 1);
  const auto size = static_cast<uint32_t>(raw.size());
  TFrameDecoder edge, bilinear;
  edge.SetOptions({4, TDebayerMethod::EdgeAware});
  TRGBTexture t, other;
  t.SetSize(w, h);
  other.SetSize(w, h);
  std::string error;
  auto ours = [&] { edge.Decode(kFourCC_RGGB8, raw.data(), size, t, error); };
  if constexpr (kAgainstBilinear) {
    TimeInTurns(state, "x_bilinear", ours,
                [&] { bilinear.Decode(kFourCC_RGGB8, raw.data(), size, other, error); });
  } else {
    TimeInTurns(state, "x_before", ours, [&] {
      DebayerEdgeAware_C({TBayerLayout::RGGB, false}, raw.data(), size, 4, other);
    });
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_EdgeAware_vs<false>)
    ->Name("BM_EdgeAware_vs_before")
    ->Args({1920, 1080, kAllCpuFlags})
    ->UseManualTime();
BENCHMARK(BM_EdgeAware_vs<true>)
    ->Name("BM_EdgeAware_vs_bilinear")
    ->Args({640, 480, kAllCpuFlags})
    ->Args({1920, 1080, kAllCpuFlags})
    ->Args({3840, 2160, kAllCpuFlags})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3})
    ->UseManualTime();

#if ORVISTA_HAVE_OPENCV
// Edge-aware debayering against OpenCV's edge-aware cvtColor (Bayer to BGR: OpenCV has no BGRA
// form of it) on one thread, same frame, in turns ("x_opencv_ea"; benchmark-only yardstick).
void BM_EdgeAware_vs_OpenCV(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(2)));
  cv::setNumThreads(1);
  auto raw = NaturalBytes(w, h, 1);
  TFrameDecoder decoder;
  decoder.SetOptions({4, TDebayerMethod::EdgeAware});
  TRGBTexture t;
  t.SetSize(w, h);
  const cv::Mat source(h, w, CV_8UC1, raw.data());
  cv::Mat bgr(h, w, CV_8UC3);
  std::string error;
  TimeInTurns(
      state, "x_opencv_ea",
      [&] {
        decoder.Decode(kFourCC_RGGB8, raw.data(), static_cast<uint32_t>(raw.size()), t, error);
      },
      [&] { cv::cvtColor(source, bgr, cv::COLOR_BayerBG2BGR_EA); });
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_EdgeAware_vs_OpenCV)
    ->Args({640, 480, kAllCpuFlags})
    ->Args({1920, 1080, kAllCpuFlags})
    ->Args({3840, 2160, kAllCpuFlags})
    ->UseManualTime();

// Bilinear debayering of an 8-bit frame against OpenCV's cvtColor Bayer to BGRA of the same
// frame on one thread (benchmark-only yardstick; goal: at most 0.7).
void BM_Bayer8_vs_OpenCV(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(2)));
  cv::setNumThreads(1);
  auto raw = NaturalBytes(w, h, 1);
  TFrameDecoder decoder;
  TRGBTexture t;
  t.SetSize(w, h);
  const cv::Mat source(h, w, CV_8UC1, raw.data());
  cv::Mat bgra(h, w, CV_8UC4);
  std::string error;
  TimeInTurns(
      state, "x_opencv",
      [&] {
        decoder.Decode(kFourCC_RGGB8, raw.data(), static_cast<uint32_t>(raw.size()), t, error);
      },
      [&] { cv::cvtColor(source, bgra, cv::COLOR_BayerBG2BGRA); });
  ReportFloorRatio(state, w, h);
}
// Every size at the full level, then 1080p at the AVX2 and SSSE3 levels.
BENCHMARK(BM_Bayer8_vs_OpenCV)
    ->Args({640, 480, kAllCpuFlags})
    ->Args({1920, 1080, kAllCpuFlags})
    ->Args({3840, 2160, kAllCpuFlags})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
    ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3})
    ->UseManualTime();
#endif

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
  const auto raw = RandomBytes(static_cast<size_t>(w * h * 2));
  for (auto _ : state) {
    DecodeYUY2(raw.data(), static_cast<uint32_t>(raw.size()), t, TFourthByte::Zero);
    benchmark::ClobberMemory();
  }
  ReportFloorRatio(state, w, h);
}
BENCHMARK(BM_YUY2ToRGB)->Apply(StandardSizes);

// The Highway bodies against the hand-written routines they replaced (bench/before/), timed in
// turns over the same frame; the label "x_before" is the median of new / old (goal: at most
// 1.10). The form the queue uses: byte 3 written 0. The third argument masks the CPU set, so
// both run that level (the old routines' SSE2/SSSE3 against Highway's SSSE3 target).
enum class TDecoded { BGR24, I420, YUY2 };

template <TDecoded Format>
void BM_Decode_vs_before(benchmark::State& state) {
  const int64_t w = state.range(0), h = state.range(1);
  TCpuFlagScope scope(static_cast<uint32_t>(state.range(2)));
  TRGBTexture t;
  t.SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  const size_t n = static_cast<size_t>(w * h);
  const auto raw = RandomBytes(Format == TDecoded::BGR24  ? 3 * n
                               : Format == TDecoded::YUY2 ? 2 * n
                                                          : n + n / 2);
  const auto size = static_cast<uint32_t>(raw.size());
  using Decoder = void (*)(const uint8_t*, uint32_t, TRGBTexture&, TFourthByte);
  const Decoder now = Format == TDecoded::BGR24  ? static_cast<Decoder>(DecodeBGR24)
                      : Format == TDecoded::YUY2 ? static_cast<Decoder>(DecodeYUY2)
                                                 : static_cast<Decoder>(DecodeI420);
  const Decoder before = Format == TDecoded::BGR24  ? decoders_before::DecodeBGR24
                         : Format == TDecoded::YUY2 ? decoders_before::DecodeYUY2
                                                    : decoders_before::DecodeI420;
  TimeInTurns(
      state, "x_before", [&] { now(raw.data(), size, t, TFourthByte::Zero); },
      [&] { before(raw.data(), size, t, TFourthByte::Zero); });
  ReportFloorRatio(state, w, h);
}
// Every size at the full level, then 1080p at the AVX2 and SSSE3 levels.
void BeforeSizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480, kAllCpuFlags})
      ->Args({1920, 1080, kAllCpuFlags})
      ->Args({3840, 2160, kAllCpuFlags})
      ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3 | kCpuSSE4 | kCpuAVX2})
      ->Args({1920, 1080, kCpuSSE2 | kCpuSSSE3})
      ->UseManualTime();
}
BENCHMARK(BM_Decode_vs_before<TDecoded::BGR24>)->Name("BM_BGR24_vs_before")->Apply(BeforeSizes);
BENCHMARK(BM_Decode_vs_before<TDecoded::I420>)->Name("BM_I420_vs_before")->Apply(BeforeSizes);
BENCHMARK(BM_Decode_vs_before<TDecoded::YUY2>)->Name("BM_YUY2_vs_before")->Apply(BeforeSizes);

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
