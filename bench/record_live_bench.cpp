// Recording camera frames live: the sky simulator at its fast rates through the real camera-graph
// source (its streaming thread hands every sample to a TRecordingSession, the session's writer
// thread writes the SER file), while the same source's frame event feeds a TFrameProcessor with
// every size-keeping stage on (as bench_queue sets them) on the main thread, whose event loop
// runs the source's timers and a 250 ms readout timer like the window's.
//
// Each row is one camera format and one target folder (tmpfs, then a folder under the build
// tree), all in one run, on one open camera: a sustained recording of 4 s, then three cycles of
// (0.5 s without, 1 s recording, 0.5 s without) for the main thread's figures.
// Columns (the first group from the sustained recording):
//   camera    frames the camera delivered during the recording (the session's offered frames
//             plus the frames the source lost before the tap); expect = nominal rate times the
//             span from the first to the last arrival, plus one;
//   written   frames in the file; ring / source / refused: drops by cause (ring full, lost at
//             the source before the tap, refused by the recording);
//   x_rate    achieved frames per second (offered over the arrival span) / nominal;
//   MB/s      frame bytes written over the arrival span;
//   x_plain   the yardstick: a plain sequential write() (one call per frame, then fsync) of the
//             camera's bytes (camera x frame bytes, from a loop of distinct frames) to the same
//             folder, as fast as it goes, over the rate the recording needs (>= 1: the target
//             takes the bytes on average);
//   stall     the longest single write() of that plain pass, in seconds, beside
//   ring_s    the seconds of frames the recording's ring holds (its default 256 MB): a target
//             that stalls longer than ring_s makes any writer with that ring drop frames, however
//             fast it is on average (the disk's writeback throttling does);
//   q_fps     frames the queue handled per second while recording; q_ms its processor time per
//             frame without a recording;
//   added     main thread processor time per frame handed to the queue with a recording minus
//             without, as a share of q_ms (goal <= 5%; machine noise is a few percent either way);
//   in_q      the part of it inside the queue's own handler (the queue slowed by the recording's
//             memory traffic on other cores); the rest is the main thread's other work.
//
// The queue decodes neither GREY nor Y800 (it raises its format error and returns), so the mono
// row's "added" has no queue time to compare with ("-").
#include <fcntl.h>
#include <unistd.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_frames.h"
#include "capture/dx_video_source.h"
#include "image/convolution_filter.h"
#include "image/fourcc.h"
#include "null_views.h"
#include "pipeline/frame_processor.h"
#include "platform/gstgraph/gst_runtime.h"
#include "platform/skysim/sky_plugin.h"
#include "record/recording_session.h"

#ifndef ORVISTA_BENCH_DISK_DIR
#error "ORVISTA_BENCH_DISK_DIR names a folder under the build tree"
#endif

namespace orvista::bench {
namespace {

constexpr uint32_t kFourCC_GREY = MakeFourCC('G', 'R', 'E', 'Y');
constexpr double kRecordSeconds = 4.0;
// The main-thread comparison: cycles of (off half, recording, off half).
constexpr int kCycles = 3;
constexpr double kCycleSeconds = 1.0;

struct TCase {
  const char* Name;
  int32_t Width, Height;
  uint32_t FourCC;  // as the source's formats state it
  int32_t Fps;
};

const TCase kCases[] = {
    {"640x480 GRAY8", 640, 480, kFourCC_GREY, 1000},
    {"640x480 YUY2", 640, 480, kFourCC_YUY2, 1000},
    {"1920x1080 BGR", 1920, 1080, kFourCC_RGB, 200},
    {"3840x2160 BGR", 3840, 2160, kFourCC_RGB, 30},
};

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Runs the event loop as the program does (blocking while nothing happens).
void RunEventLoop(double seconds) {
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
}

// A faint reference as a bottom-up BGR24 frame (code 0), taken with all stages off.
std::vector<uint8_t> ReferenceFrame(int32_t w, int32_t h, uint32_t seed, uint8_t mask) {
  std::vector<uint8_t> raw = RandomBytes(static_cast<size_t>(w) * h * 3, seed);
  for (uint8_t& b : raw) b &= mask;
  return raw;
}

// The queue of the window with every size-keeping stage on (the stage set of bench_queue): dark,
// bias and secondary dark subtraction, flat correction, 2 x 2 grouping, amplification, colour
// overlay, a 5 x 5 kernel, red/blue shift, focus, tracking with drift, low-focus discard,
// progressive stacking. The frame event's handler times itself on the thread's processor clock.
struct TQueue {
  TNullScreenView View;
  TNullTrackingView Tracking;
  TNullErrorView ErrorView;
  TCaptureErrorLabel ErrorLabel{ErrorView};
  TFrameProcessor Processor{View, Tracking, ErrorLabel};
  uint64_t Frames = 0;
  double HandlerSeconds = 0;
  bool TargetPending = true;

  TQueue(int32_t w, int32_t h) {
    TFrameProcessor& p = Processor;
    p.ResizeProcessing(w, h);
    const std::pair<std::vector<uint8_t>, void (TFrameProcessor::*)()> takes[] = {
        {ReferenceFrame(w, h, 7, 0x07), &TFrameProcessor::CaptureDarkFrame},
        {ReferenceFrame(w, h, 8, 0x03), &TFrameProcessor::CaptureBiasFrame},
        {ReferenceFrame(w, h, 9, 0x03), &TFrameProcessor::CaptureSecondaryDarkFrame},
        {std::vector<uint8_t>(static_cast<size_t>(w) * h * 3, 230),
         &TFrameProcessor::CaptureFlatFrame},
    };
    for (const auto& [raw, capture] : takes) {
      p.ProcessFrame(w, h, kFourCC_RGB, raw.data(), static_cast<uint32_t>(raw.size()));
      (p.*capture)();
    }
    p.SetConvolutionFilter(*FindConvolutionPreset("Gauss5x5"), true, true, true);
    p.SetOverlayAdjustments({0.2f, 0.05f, 0.8f}, {0.1f, 0.0f, 1.0f}, {0.0f, -0.05f, 1.2f});
    p.SetChannelShift(1, 2, -2, -1);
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
  }

  TFrameEvent Handler() {
    return [this](int32_t w, int32_t h, uint32_t code, const uint8_t* data, uint32_t size) {
      const double t0 = ThreadSeconds();
      Processor.ProcessFrame(w, h, code, data, size);
      // The target at the centre once the display holds a frame.
      if (TargetPending && Frames >= 2) {
        Processor.SelectTarget(w / 2 - 32, h / 2 - 32);
        TargetPending = false;
      }
      HandlerSeconds += ThreadSeconds() - t0;
      ++Frames;
    };
  }
};

// Main-thread processor time and queue frames over one phase.
struct TPhase {
  double MainSeconds = 0, QueueSeconds = 0, WallSeconds = 0;
  uint64_t Frames = 0;
  void Add(const TPhase& o) {
    MainSeconds += o.MainSeconds;
    QueueSeconds += o.QueueSeconds;
    WallSeconds += o.WallSeconds;
    Frames += o.Frames;
  }
};

TPhase RunPhase(TQueue& q, double seconds) {
  const double main0 = ThreadSeconds(), wall0 = Now(), queue0 = q.HandlerSeconds;
  const uint64_t frames0 = q.Frames;
  RunEventLoop(seconds);
  return {ThreadSeconds() - main0, q.HandlerSeconds - queue0, Now() - wall0, q.Frames - frames0};
}

// A plain sequential write() of bytes, one call per frame from a loop of distinct frames, then
// fsync. MB/s, or 0 on failure; longest: the longest single write() in seconds.
double PlainWriteMBps(const std::string& folder, size_t frameBytes, uint64_t frames,
                      double& longest) {
  const size_t loopCount = std::max<size_t>(2, (size_t{256} << 20) / frameBytes);
  static std::vector<uint8_t> loop;
  loop = RandomBytes(frameBytes * loopCount, 5);
  const std::string path = folder + "/plain.ser";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  const double t0 = Now();
  bool ok = true;
  longest = 0;
  for (uint64_t i = 0; ok && i < frames; ++i) {
    const double w0 = Now();
    ok = ::write(fd, loop.data() + (i % loopCount) * frameBytes, frameBytes) ==
         static_cast<ssize_t>(frameBytes);
    longest = std::max(longest, Now() - w0);
  }
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  const double t = Now() - t0;
  ::unlink(path.c_str());
  loop.clear();
  loop.shrink_to_fit();
  return ok && t > 0 ? static_cast<double>(frameBytes) * static_cast<double>(frames) / 1e6 / t : 0;
}

struct TRow {
  std::string Error;
  uint64_t Camera = 0, Expected = 0, Written = 0, Ring = 0, Source = 0, Refused = 0;
  double XRate = 0, MBps = 0, XPlain = 0, QueueFps = 0, QueueMs = 0, AddedPct = 0, InQueuePct = 0;
  double PlainStall = 0, RingSeconds = 0;
  bool QueueRan = false;
};

// Starts a camera-frames session on the source's format in folder.
std::unique_ptr<record::TRecordingSession> StartSession(const TzelDXVideoAquisitionLayer& source,
                                                        const std::string& folder,
                                                        std::string& error) {
  record::TRecordingOptions options;
  options.Folder = folder;
  options.Device = "Orvista Sky Simulator";
  auto started = record::TRecordingSession::Start(
      record::TRecordingSession::TKind::CameraFrames,
      {source.FrameWidth(), source.FrameHeight(), source.FrameFourCC()}, options);
  error = started.Error;
  return std::move(started.Session);
}

// Records for seconds as the window does: the session set as the source's tap, a 250 ms timer
// that adds the source's losses to the recording and reads its counters; then the tap unset and
// the recording stopped (both outside the phase's figures). lost: the source's losses.
TPhase RecordPhase(TzelDXVideoAquisitionLayer& source, record::TRecordingSession& session,
                   TQueue& queue, double seconds, uint64_t& lost) {
  uint64_t reported = 0;
  auto report = [&] {
    const uint64_t now = source.TapDroppedCount();
    if (now > reported) session.Recording().AddSourceDrops(now - reported);
    reported = now;
  };
  QTimer readout;
  QObject::connect(&readout, &QTimer::timeout, [&] {
    report();
    volatile double mbps = session.Recording().Stats().MegabytesPerSecond;
    (void)mbps;
  });
  readout.start(250);
  source.SetFrameTap(&session);
  const TPhase phase = RunPhase(queue, seconds);
  source.SetFrameTap(nullptr);
  readout.stop();
  report();
  lost = reported;
  session.Stop();
  return phase;
}

void RemoveFiles(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder))
    std::filesystem::remove(e.path());
}

TRow RunCase(const TCase& c, const std::string& folder) {
  TRow row;
  TzelDXVideoAquisitionLayer source;
  TQueue queue(c.Width, c.Height);
  source.SetOnFrame(queue.Handler());
  source.SetOnError([&row](const std::string& m) {
    if (row.Error.empty()) row.Error = m;
  });
  // "Video Capture Pin" takes the case's format.
  source.SetPinDialog(
      [&c](const std::vector<gstgraph::TGstCaptureFormat>& formats, int32_t& chosen) {
        for (size_t i = 0; i < formats.size(); ++i) {
          const auto& f = formats[i];
          if (f.Width == c.Width && f.Height == c.Height && f.FourCC == c.FourCC && f.FpsDen == 1 &&
              f.FpsNum == c.Fps) {
            chosen = static_cast<int32_t>(i);
            return true;
          }
        }
        return false;
      });
  source.RefreshDevices();
  const int32_t device = source.FindDevice("Orvista Sky Simulator");
  if (device < 0) {
    row.Error = "the sky simulator is not listed";
    return row;
  }
  source.SelectDevice(device);
  source.Start();
  for (int32_t i = 0; i < source.SettingsDialogCount(); ++i)
    if (source.GetSettingsDialog(i).Kind == TzelVideoSettingsDialog::kCaptureFormat)
      source.ShowSettingsDialog(i);
  if (!source.Running() || source.FrameWidth() != c.Width || source.FrameHeight() != c.Height ||
      source.FrameFourCC() != c.FourCC) {
    if (row.Error.empty()) row.Error = "the camera did not take the format";
    return row;
  }
  RunEventLoop(0.5);  // warm-up: the display fills, the target is selected

  // The sustained recording.
  auto session = StartSession(source, folder, row.Error);
  if (!session) return row;
  uint64_t lost = 0;
  RecordPhase(source, *session, queue, kRecordSeconds, lost);
  const record::TRecordingStats s = session->Recording().Stats();
  const uint64_t offered = session->OfferedFrames();
  const double span =
      1e-7 * static_cast<double>(session->LastArrivalTicks() - session->FirstArrivalTicks());
  row.Camera = offered + lost;
  row.Expected = static_cast<uint64_t>(std::llround(span * c.Fps)) + 1;
  row.Written = s.FramesWritten;
  row.Ring = s.DroppedRingFull;
  row.Source = s.SourceDropped;
  row.Refused = s.RefusedFormat;
  row.XRate = span > 0 ? (static_cast<double>(offered) - 1) / span / c.Fps : 0;
  row.MBps = span > 0 ? static_cast<double>(s.BytesWritten) / 1e6 / span : 0;
  if (s.RefusedFormat > 0) row.Error = session->Message();
  const size_t frameBytes =
      s.FramesWritten > 0 ? static_cast<size_t>(s.BytesWritten / s.FramesWritten) : 0;
  session.reset();
  RemoveFiles(folder);

  // The main thread with and without a recording, in turns on the same camera.
  TPhase off, on;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    off.Add(RunPhase(queue, kCycleSeconds / 2));
    auto turn = StartSession(source, folder, row.Error);
    if (!turn) return row;
    uint64_t turnLost = 0;
    on.Add(RecordPhase(source, *turn, queue, kCycleSeconds, turnLost));
    turn.reset();
    RemoveFiles(folder);
    off.Add(RunPhase(queue, kCycleSeconds / 2));
  }
  source.Stop();

  // The yardstick: the camera's bytes written plainly to the same folder.
  if (frameBytes > 0) {
    const double need = static_cast<double>(frameBytes) * c.Fps / 1e6;
    row.XPlain = PlainWriteMBps(folder, frameBytes, row.Camera, row.PlainStall) / need;
    // The ring's slots as the recording sizes them (see TRecordingOptions::RingBytes).
    const size_t ringSlots =
        std::clamp<size_t>(record::TRecordingOptions{}.RingBytes / frameBytes, 2, 4096);
    row.RingSeconds = static_cast<double>(ringSlots) / c.Fps;
  }
  row.QueueFps = on.WallSeconds > 0 ? static_cast<double>(on.Frames) / on.WallSeconds : 0;
  row.QueueRan = !queue.ErrorView.Shown && queue.View.Errors.empty() && off.Frames > 0 &&
                 on.Frames > 0 && off.QueueSeconds > 0;
  if (row.QueueRan) {
    const double offPerFrame = off.MainSeconds / static_cast<double>(off.Frames);
    const double onPerFrame = on.MainSeconds / static_cast<double>(on.Frames);
    const double queuePerFrame = off.QueueSeconds / static_cast<double>(off.Frames);
    row.QueueMs = 1e3 * queuePerFrame;
    row.AddedPct = 100.0 * (onPerFrame - offPerFrame) / queuePerFrame;
    row.InQueuePct =
        100.0 * (on.QueueSeconds / static_cast<double>(on.Frames) - queuePerFrame) / queuePerFrame;
  }
  return row;
}

// A fresh folder on the target, removed at the end.
class TBenchFolder {
 public:
  explicit TBenchFolder(const std::string& base) {
    std::filesystem::create_directories(base);
    path_ = base + "/orvista-record-live-XXXXXX";
    if (::mkdtemp(path_.data()) == nullptr) path_.clear();
  }
  ~TBenchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

int Run(const char* only) {
  if (!gstgraph::EnsureGstRuntime() || !skysim::RegisterSkySimulator()) {
    std::fprintf(stderr, "GStreamer or the sky simulator is not available\n");
    return 1;
  }
  std::printf(
      "Live recording from the sky simulator through the camera-graph source, the queue with "
      "every stage on the frame event: %.0f s sustained, then %d x (%.1f s without, %.1f s "
      "recording, %.1f s without).\n\n",
      kRecordSeconds, kCycles, kCycleSeconds / 2, kCycleSeconds, kCycleSeconds / 2);
  std::printf("%-9s %-14s %5s %7s %7s %7s %5s %6s %7s %6s %7s %7s %6s %6s %6s %7s %7s %6s\n",
              "target", "format", "fps", "camera", "expect", "written", "ring", "source", "refused",
              "x_rate", "MB/s", "x_plain", "stall", "ring_s", "q_fps", "q_ms", "added", "in_q");
  int failures = 0;
  const std::pair<const char*, std::string> targets[] = {{"tmpfs", "/dev/shm"},
                                                         {"build_dir", ORVISTA_BENCH_DISK_DIR}};
  for (const auto& [targetName, base] : targets) {
    const TBenchFolder folder(base);
    if (folder.Path().empty()) {
      std::printf("%-9s cannot create a folder under %s\n", targetName, base.c_str());
      ++failures;
      continue;
    }
    for (const TCase& c : kCases) {
      const std::string name = std::string(targetName) + " " + c.Name;
      if (only != nullptr && name.find(only) == std::string::npos) continue;
      const TRow r = RunCase(c, folder.Path());
      if (!r.Error.empty() && r.Camera == 0) {
        std::printf("%-9s %-14s %5d  failed: %s\n", targetName, c.Name, c.Fps, r.Error.c_str());
        ++failures;
        continue;
      }
      char added[16] = "-", queueMs[16] = "-", inQueue[16] = "-";
      if (r.QueueRan) {
        std::snprintf(added, sizeof added, "%+.1f%%", r.AddedPct);
        std::snprintf(queueMs, sizeof queueMs, "%.2f", r.QueueMs);
        std::snprintf(inQueue, sizeof inQueue, "%+.1f%%", r.InQueuePct);
      }
      std::printf(
          "%-9s %-14s %5d %7llu %7llu %7llu %5llu %6llu %7llu %6.3f %7.1f %7.2f %6.2f %6.2f %6.1f "
          "%7s %7s "
          "%6s\n",
          targetName, c.Name, c.Fps, static_cast<unsigned long long>(r.Camera),
          static_cast<unsigned long long>(r.Expected), static_cast<unsigned long long>(r.Written),
          static_cast<unsigned long long>(r.Ring), static_cast<unsigned long long>(r.Source),
          static_cast<unsigned long long>(r.Refused), r.XRate, r.MBps, r.XPlain, r.PlainStall,
          r.RingSeconds, r.QueueFps, queueMs, added, inQueue);
      if (!r.Error.empty()) std::printf("          (%s)\n", r.Error.c_str());
      std::fflush(stdout);
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace orvista::bench

// Argument: only the rows whose "<target> <format>" contains it (e.g. "tmpfs 1920").
int main(int argc, char** argv) {
  // No window is shown: the offscreen platform unless a display is asked for.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  return orvista::bench::Run(argc > 1 ? argv[1] : nullptr);
}
