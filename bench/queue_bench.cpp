// The whole processing queue on one core: TFrameProcessor::ProcessFrame on YUY2 frames with every
// stage on that keeps the frame size (dark, bias and secondary dark subtraction, flat correction,
// 2 x 2 grouping, amplification, colour overlay, a 5 x 5 kernel, red/blue shift with a vertical
// offset, focus, tracking with drift, low-focus discard, progressive stacking), the SIMD switch
// off as at start-up. "Queue/..." rows time ProcessFrame itself and report frames per second
// ("fps"); the stacking rows stack 4 frames, so only every fourth frame runs the stages after
// stacking. "QueueStages/..." rows run the same stages in the queue's order on the same
// processor (the stages from the dark subtraction to the colour overlay band by band, as the
// queue does), each timed by the thread's processor time, and the program prints their shares
// of the frame after the rows (with the sum, to compare with the Queue row).
//
// The frames are a synthetic star field and a copy moved by (3, 2) pixels, alternating, so the
// tracker finds the target and the drift moves every frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "bench_frames.h"
#include "image/convolution_filter.h"
#include "image/fourcc.h"
#include "image/frame_decoders.h"
#include "null_views.h"
#include "pipeline/flat_correction.h"
#include "pipeline/focus_stage.h"
#include "pipeline/frame_processor.h"

namespace orvista::bench {
namespace {

// A YUY2 star field: dark noisy sky, a few hundred round stars, neutral colour; (dx, dy) moves
// every star.
std::vector<uint8_t> StarField(int32_t w, int32_t h, int32_t dx, int32_t dy) {
  std::vector<float> luma(static_cast<size_t>(w) * h, 0.0f);
  uint32_t state = 12345;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  const int stars = w * h / 8000;
  for (int s = 0; s < stars; ++s) {
    const int cx = static_cast<int>(next() % static_cast<uint32_t>(w)) + dx;
    const int cy = static_cast<int>(next() % static_cast<uint32_t>(h)) + dy;
    const float peak = 60.0f + static_cast<float>(next() % 180);
    for (int y = std::max(0, cy - 4); y <= std::min(h - 1, cy + 4); ++y)
      for (int x = std::max(0, cx - 4); x <= std::min(w - 1, cx + 4); ++x) {
        const float r2 = static_cast<float>((x - cx) * (x - cx) + (y - cy) * (y - cy));
        luma[static_cast<size_t>(y) * w + x] += peak * std::exp(-r2 / 3.0f);
      }
  }
  std::vector<uint8_t> raw(2 * luma.size());
  for (size_t i = 0; i < luma.size(); ++i) {
    const float y = 24.0f + static_cast<float>(next() % 8) + luma[i];
    raw[2 * i] = static_cast<uint8_t>(std::min(235.0f, y));
    raw[2 * i + 1] = 128;  // U or V
  }
  return raw;
}

// The references of TQueue: a faint dark, a fainter bias and secondary dark, a flat that
// darkens the edges.
struct TReferences {
  TRGBTexture Dark, Bias, SecondaryDark, Flat;
  TReferences(int32_t w, int32_t h) {
    FillRandom(Dark, w, h, 7);
    FillRandom(Bias, w, h, 8);
    FillRandom(SecondaryDark, w, h, 9);
    for (TRGBTexture* t : {&Dark, &Bias, &SecondaryDark})
      for (uint32_t& px : t->Image.Pixels) px &= 0x00070707u;
    Flat.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const float ex = (2.0f * x - w) / w, ey = (2.0f * y - h) / h;
        const auto g = static_cast<uint32_t>(250.0f - 40.0f * (ex * ex + ey * ey));
        Flat.Image.Pixels[static_cast<size_t>(y) * w + x] = MakePixel(g, g, g);
      }
  }
};

// The stage parameters TQueue sets.
const ConvolutionFilter& BenchKernel() {
  static const ConvolutionFilter gauss = *FindConvolutionPreset("Gauss5x5");
  return gauss;
}
constexpr ChannelAdjustment kBenchRed{0.2f, 0.05f, 0.8f}, kBenchGreen{0.1f, 0.0f, 1.0f},
    kBenchBlue{0.0f, -0.05f, 1.2f};
constexpr int32_t kShiftRedX = 1, kShiftRedY = 2, kShiftBlueX = -2, kShiftBlueY = -1;

// A texture as a bottom-up 24-bit frame, the way a source delivers it.
std::vector<uint8_t> BGR24Of(const TRGBTexture& t) {
  const int32_t w = t.Width(), h = t.Height();
  std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = t.Image.Pixels[static_cast<size_t>(y) * w + x];
      uint8_t* d = raw.data() + (static_cast<size_t>(h - 1 - y) * w + x) * 3;
      d[0] = static_cast<uint8_t>(BlueOf(p));
      d[1] = static_cast<uint8_t>(GreenOf(p));
      d[2] = static_cast<uint8_t>(RedOf(p));
    }
  return raw;
}

// A processor with every size-keeping stage on, references set and a target selected.
struct TQueue {
  TNullScreenView View;
  TNullTrackingView Tracking;
  TNullErrorView ErrorView;
  TCaptureErrorLabel ErrorLabel{ErrorView};
  TFrameProcessor Processor{View, Tracking, ErrorLabel};
  std::vector<uint8_t> Frames[2];
  int32_t Width, Height;
  int Next = 0;

  TQueue(int32_t w, int32_t h, int32_t stack) : Width(w), Height(h) {
    Frames[0] = StarField(w, h, 0, 0);
    Frames[1] = StarField(w, h, 3, 2);
    TFrameProcessor& p = Processor;
    p.ResizeProcessing(w, h);
    // Each reference is shown with every stage off and taken with its button.
    const TReferences refs(w, h);
    const std::pair<const TRGBTexture*, void (TFrameProcessor::*)()> takes[] = {
        {&refs.Dark, &TFrameProcessor::CaptureDarkFrame},
        {&refs.Bias, &TFrameProcessor::CaptureBiasFrame},
        {&refs.SecondaryDark, &TFrameProcessor::CaptureSecondaryDarkFrame},
        {&refs.Flat, &TFrameProcessor::CaptureFlatFrame}};
    for (auto [texture, capture] : takes) {
      const std::vector<uint8_t> raw = BGR24Of(*texture);
      p.ProcessFrame(w, h, 0, raw.data(), static_cast<uint32_t>(raw.size()));
      (p.*capture)();
    }

    p.SetConvolutionFilter(BenchKernel(), true, true, true);
    p.SetOverlayAdjustments(kBenchRed, kBenchGreen, kBenchBlue);
    p.SetChannelShift(kShiftRedX, kShiftRedY, kShiftBlueX, kShiftBlueY);
    bool accept = true;
    const std::pair<int32_t, int32_t> switches[] = {
        {kSwitchSubtractDark, 1},          {kSwitchSubtractBias, 1},
        {kSwitchFlatCorrection, 1},        {kSwitchDownSample, 1},
        {kSwitchSubtractSecondaryDark, 1}, {kSwitchOutputAmplitude, 2},
        {kSwitchColorOverlay, 1},          {kSwitchApplyFilter, 1},
        {kSwitchRedBlueShift, 1},          {kSwitchDiscardLowFocus, 1},
        {kSwitchTrackTarget, 1},           {kSwitchDriftImage, 1},
        {kSwitchProgressiveStack, 1},
    };
    for (auto [code, value] : switches) p.SetProcessingSwitch(code, value, accept);
    if (stack > 1) {
      p.SetProcessingSwitch(kSwitchStackCount, stack, accept);
      p.SetProcessingSwitch(kSwitchStackFrames, 1, accept);
    }
    // The SIMD switch stays off: the graph starts with it off.

    // Fill the display from the first frames, then select the target at the centre.
    for (int i = 0; i < 2 * std::max(1, stack); ++i) Step();
    p.SelectTarget(w / 2 - 32, h / 2 - 32);
  }

  const std::vector<uint8_t>& NextFrame() {
    const std::vector<uint8_t>& f = Frames[Next];
    Next ^= 1;
    return f;
  }

  void Step() {
    const auto& f = NextFrame();
    Processor.ProcessFrame(Width, Height, kFourCC_YUY2, f.data(), static_cast<uint32_t>(f.size()));
  }
};

// The queue's stages on buffers of their own, in the state the processor of a TQueue has (its
// references, flat factors, display, parameters, stacking ring and target), so that each stage
// can be timed by itself.
struct TStages {
  TNullScreenView View;
  TNullTrackingView Tracking;
  ProcessingOptions Options;
  TRGBTexture Work, Display, Dark, Bias, SecondaryDark, Screen;
  std::vector<float> FlatFactors;
  TzelImageSubtractFilter DarkFilter, BiasFilter, SecondaryDarkFilter;
  TFrameStacker Stacker;
  TCanvasStages Canvas{Options};
  TTargetTracker Tracker{Tracking};
  TFocusScratch FocusScratch;
  QImage ScreenImage;
  float FocusFactor = 0.0f, BestFocusFactor = 0.0f;
  int32_t ProgressiveCount = 0;

  explicit TStages(const TQueue& q) {
    const TFrameProcessor& p = q.Processor;
    Options = p.Options();
    const int32_t w = q.Width, h = q.Height;
    auto copy = [w, h](const TRGBTexture& from, TRGBTexture& to) {
      to.SetSize(w, h);
      to.Image.Pixels = from.Image.Pixels;
    };
    copy(p.WorkFrame(), Work);
    copy(p.DisplayFrame(), Display);
    copy(p.DarkFrame(), Dark);
    copy(p.BiasFrame(), Bias);
    copy(p.SecondaryDarkFrame(), SecondaryDark);
    FlatFactors = p.FlatFactors();
    for (TzelImageSubtractFilter* f : {&DarkFilter, &BiasFilter, &SecondaryDarkFilter})
      f->Enabled = true;
    Stacker.RebuildStackRing(Options.StackCount, w, h);
    Canvas.SetConvolutionFilter(BenchKernel(), true, true, true);
    Canvas.SetOverlayAdjustments(kBenchRed, kBenchGreen, kBenchBlue);
    Canvas.SetChannelShift(kShiftRedX, kShiftRedY, kShiftBlueX, kShiftBlueY);
    Tracker.SelectTarget(w / 2 - 32, h / 2 - 32, Display);
    ScreenImage = QImage(w, h, QImage::Format_RGB32);
    FocusFactor = p.FocusFactor();
    BestFocusFactor = p.BestFocusFactor();
    ProgressiveCount = p.ProgressiveCount();
  }
};

// Seconds per stage, summed over the QueueStages runs of one configuration.
struct TStageTable {
  std::vector<std::string> Order;
  std::map<std::string, double> Seconds;
  double Frames = 0;
  double Passed = 0;  // frames that reached the progressive stage
  void Add(const std::string& stage, double s) {
    if (!Seconds.count(stage)) Order.push_back(stage);
    Seconds[stage] += s;
  }
};
std::map<std::string, TStageTable>& StageTables() {
  static std::map<std::string, TStageTable> tables;
  return tables;
}

std::string ConfigName(int64_t w, int64_t h, int64_t stack) {
  return std::to_string(w) + "x" + std::to_string(h) +
         (stack > 1 ? " stack " + std::to_string(stack) : "");
}

void Queue(benchmark::State& state) {
  const auto w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  TQueue q(w, h, static_cast<int32_t>(state.range(2)));
  for (auto _ : state) q.Step();
  if (!q.View.Errors.empty()) state.SkipWithError(q.View.Errors.front().c_str());
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Processor time of the calling thread: the stages' own time, whatever else the machine runs.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The queue's stages in its order, on buffers in the processor's state, each timed by the
// thread's processor time (as the Queue rows' "fps" counts it).
void QueueStages(benchmark::State& state) {
  const auto w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  TQueue q(w, h, static_cast<int32_t>(state.range(2)));
  TStages p(q);
  TStageTable& table = StageTables()[ConfigName(w, h, state.range(2))];
  for (auto _ : state) {
    const auto& f = q.NextFrame();
    double last = ThreadSeconds();
    auto lap = [&](const char* stage) {
      const double now = ThreadSeconds();
      table.Add(stage, now - last);
      last = now;
    };
    DecodeYUY2(f.data(), static_cast<uint32_t>(f.size()), p.Work, TFourthByte::Zero);
    lap("decode YUY2");
    // Without stacking the dark subtraction runs in the bands below, as in the queue.
    const bool darkInBands = !p.Options.StackFrames;
    if (!darkInBands) {
      p.DarkFilter.RunWindow(p.Work, p.Dark, p.Work, 0, SIZE_MAX);
      lap("dark subtraction");
    }
    TRGBTexture* result = &p.Work;
    if (p.Options.StackFrames) {
      result = p.Stacker.StackStep(p.Work, p.Options.StackAmplitude, p.Options.StackMinimum);
      lap("stacking");
    }
    table.Frames += 1;
    if (result == nullptr) continue;
    // The stages up to the colour overlay band by band, as the queue runs them; each band's
    // laps add to its stage (the laps themselves cost a little at this rate).
    const size_t width = static_cast<size_t>(result->Width());
    const size_t height = static_cast<size_t>(result->Height());
    const size_t bandRows = TFrameProcessor::PixelStageBandRows(result->Width());
    for (size_t row = 0; row < height; row += bandRows) {
      const size_t rows = std::min(bandRows, height - row);
      const size_t first = row * width, count = rows * width;
      if (darkInBands) {
        p.DarkFilter.RunWindow(p.Work, p.Dark, p.Work, first, count);
        lap("dark subtraction");
      }
      p.BiasFilter.RunWindow(*result, p.Bias, *result, first, count);
      lap("bias subtraction");
      FlatCorrect(*result, p.FlatFactors, first, count);
      lap("flat correction");
      BinPixels2x2(*result, static_cast<int32_t>(row), static_cast<int32_t>(rows));
      lap("2x2 grouping");
      p.SecondaryDarkFilter.RunWindow(*result, p.SecondaryDark, *result, first, count);
      lap("secondary dark");
      AmplifyFrame(*result, p.Options.OutputAmplitude, first, count);
      lap("amplification");
      p.Canvas.ApplyColourOverlay(*result, first, count);
      lap("colour overlay");
    }
    p.Canvas.ApplyConvolutionFilter(*result);
    lap("5x5 kernel");
    p.Canvas.ApplyChannelShift(*result);
    lap("red/blue shift");
    UpdateFocusFactor(*result, p.FocusFactor, p.View, p.FocusScratch);
    lap("focus");
    p.Tracker.TrackStep(*result, p.Options.DriftImage);
    lap("tracking + drift");
    const bool discard = IsLowFocus(p.FocusFactor, p.BestFocusFactor);
    if (!discard) {
      p.ProgressiveCount = AccumulateProgressive(p.Display, *result, p.ProgressiveCount);
      table.Passed += 1;
    }
    lap("progressive stacking");
    std::memcpy(p.ScreenImage.bits(), p.Display.Data(), p.Display.PixelCount() * sizeof(uint32_t));
    lap("render");
  }
}

void Configurations(benchmark::internal::Benchmark* b) {
  for (int64_t stack : {1, 4})
    for (auto [w, h] : {std::pair<int64_t, int64_t>{1920, 1080}, {3840, 2160}})
      b->Args({w, h, stack});
  b->ArgNames({"w", "h", "stack"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(Queue)->Apply(Configurations);
BENCHMARK(QueueStages)->Apply(Configurations);

void PrintStageTables() {
  for (const auto& [config, table] : StageTables()) {
    double total = 0;
    for (const auto& [stage, s] : table.Seconds) total += s;
    if (table.Frames == 0 || total <= 0) continue;
    std::printf("\nStages of the queue, %s (%.0f frames, %.0f through progressive stacking):\n",
                config.c_str(), table.Frames, table.Passed);
    std::printf("  %-22s %10s %7s\n", "stage", "ms/frame", "share");
    for (const std::string& stage : table.Order) {
      const double s = table.Seconds.at(stage);
      std::printf("  %-22s %10.3f %6.1f%%\n", stage.c_str(), 1e3 * s / table.Frames,
                  100.0 * s / total);
    }
    std::printf("  %-22s %10.3f  (%.1f frames per second)\n", "sum", 1e3 * total / table.Frames,
                table.Frames / total);
  }
}

}  // namespace
}  // namespace orvista::bench

int main(int argc, char** argv) {
  const int rc = orvista::bench::RunBenchmarks(argc, argv);
  orvista::bench::PrintStageTables();
  return rc;
}
