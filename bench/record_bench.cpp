// SER recording throughput beside a plain sequential write() of the same bytes in the same run,
// to tmpfs (/dev/shm) and to a folder under the build tree, and the producer's cost per TryPush
// beside a plain copy of the frame.
//
// Write rows: every iteration writes the same frame bytes (about 240 MB) into new files and
// makes each durable: plainly (one write() per frame, fsync, close) and through a recording
// (pushed from this thread, retrying a full ring so nothing is dropped, then Stop, which writes
// the count and the trailer and syncs). Creating the file, its header and filling the ring's
// memory are outside the timing. The row's time is the recording's; x_plain = the recording's
// rate / the plain rate of the same frames (>= 0.9 is the goal), x_plain_hot the same against
// a write() of one cached frame over and over; both compare the medians of the iterations.
//
// Push rows: TryPush into a recording whose writer hands every batch to a file layer that
// discards it, so only the producer side is measured; x_copy = time per push / one memcpy of the
// frame into a preallocated buffer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_frames.h"
#include "record/ser_recording.h"

#ifndef ORVISTA_BENCH_DISK_DIR
#error "ORVISTA_BENCH_DISK_DIR names a folder under the build tree"
#endif

namespace orvista::bench {
namespace {

using record::TFrameFormat;
using record::TSerColorId;

const TFrameFormat kFormats[] = {
    {640, 480, TSerColorId::Mono, 8},
    {1920, 1080, TSerColorId::BGR, 8},
    {3840, 2160, TSerColorId::BGR, 8},
};
const char* const kFormatNames[] = {"640x480_mono8", "1920x1080_bgr", "3840x2160_bgr"};
const char* const kTargetNames[] = {"tmpfs", "build_dir"};

size_t FrameBytes(const TFrameFormat& f) {
  return record::SerFrameBytes(f.Width, f.Height, f.ColorId, f.BitsPerPlane);
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The page cache of a disk is shared with every other process: another program's writeback can
// stall any one pass for hundreds of milliseconds, so the ratios compare medians.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

constexpr size_t kIterationBytes = size_t{240} << 20;
size_t FramesPerIteration(const TFrameFormat& f) {
  return std::max<size_t>(4, kIterationBytes / FrameBytes(f));
}

// A fresh folder on the target, removed at the end.
class TBenchFolder {
 public:
  explicit TBenchFolder(int target) {
    const std::string base = target == 0 ? "/dev/shm" : ORVISTA_BENCH_DISK_DIR;
    std::filesystem::create_directories(base);
    path_ = base + "/orvista-record-bench-XXXXXX";
    if (::mkdtemp(path_.data()) == nullptr) path_.clear();
  }
  ~TBenchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  void Clear() const {
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      std::filesystem::remove(e.path());
    }
  }

 private:
  std::string path_;
};

// One plain pass: open, header, one write() per frame, fsync, close. Returns the seconds from
// the first frame to the close, or a negative value on failure.
double PlainPass(const std::string& path, const std::vector<const uint8_t*>& frames,
                 size_t frameBytes) {
  const std::vector<uint8_t> header(178, 0);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool ok = fd >= 0 && ::write(fd, header.data(), header.size()) == 178;
  const double t0 = Now();
  for (size_t i = 0; ok && i < frames.size(); ++i) {
    ok = ::write(fd, frames[i], frameBytes) == static_cast<ssize_t>(frameBytes);
  }
  ok = ok && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  const double t = Now() - t0;
  ::unlink(path.c_str());
  return ok ? t : -1;
}

// One recording of the same frames: pushed from this thread, retrying a full ring, then Stop.
// Returns the seconds from the first push to the end of Stop, or a negative value when a frame
// was lost or the recording could not start.
double RecorderPass(const TBenchFolder& folder, const TFrameFormat& f,
                    const std::vector<const uint8_t*>& frames, size_t frameBytes,
                    uint64_t& fullRetries) {
  record::TRecordingOptions o;
  o.Folder = folder.Path();
  o.Device = "Bench";
  o.Format = f;
  auto start = record::TSerRecording::Start(o);
  if (!start.Recording) return -1;
  const double t0 = Now();
  for (size_t i = 0; i < frames.size(); ++i) {
    const record::TFrameView view{frames[i], frameBytes, f, 0, false};
    while (start.Recording->TryPush(view, static_cast<int64_t>(i)) ==
           record::TPushResult::RingFull) {
      ++fullRetries;
      std::this_thread::yield();
    }
  }
  start.Recording->Stop();
  const double t = Now() - t0;
  const bool ok = start.Recording->Stats().FramesWritten == frames.size();
  start.Recording.reset();
  folder.Clear();
  return ok ? t : -1;
}

// Each iteration writes the frames plainly and through a recording, in alternating order, so
// both see the same machine; the row's time is the recording's. The frames are a loop of
// distinct frames as large as one iteration (as a camera's buffers, not in any cache);
// "hot" writes one frame over and over from the cache instead, the most a write() can do.
void BM_Write(benchmark::State& state) {
  const int64_t target = state.range(0);
  const TFrameFormat& f = kFormats[state.range(1)];
  const size_t frameBytes = FrameBytes(f);
  const size_t count = FramesPerIteration(f);
  const std::vector<uint8_t> loop = RandomBytes(frameBytes * count);
  std::vector<const uint8_t*> frames, hot;
  for (size_t i = 0; i < count; ++i) {
    frames.push_back(loop.data() + i * frameBytes);
    hot.push_back(loop.data());
  }
  TBenchFolder folder(static_cast<int>(target));
  if (folder.Path().empty()) {
    state.SkipWithError("cannot create the folder");
    return;
  }
  const std::string plainPath = folder.Path() + "/plain.ser";
  std::vector<double> plainTimes, hotTimes, recorderTimes;
  uint64_t fullRetries = 0;
  bool plainFirst = true;
  for (auto _ : state) {
    double plain = 0, recorder = 0;
    if (plainFirst) plain = PlainPass(plainPath, frames, frameBytes);
    recorder = RecorderPass(folder, f, frames, frameBytes, fullRetries);
    if (!plainFirst) plain = PlainPass(plainPath, frames, frameBytes);
    const double plainHot = PlainPass(plainPath, hot, frameBytes);
    plainFirst = !plainFirst;
    if (plain < 0 || recorder < 0 || plainHot < 0) {
      state.SkipWithError("a write failed or a frame was lost");
      return;
    }
    state.SetIterationTime(recorder);
    plainTimes.push_back(plain);
    hotTimes.push_back(plainHot);
    recorderTimes.push_back(recorder);
  }
  const double bytes = static_cast<double>(count * frameBytes) * state.iterations();
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["frames"] = static_cast<double>(count);
  const double perIteration = static_cast<double>(count * frameBytes);
  state.counters["plain_GBps"] = perIteration / Median(plainTimes) / 1e9;
  state.counters["x_plain"] = Median(plainTimes) / Median(recorderTimes);
  state.counters["fps"] = static_cast<double>(count) / Median(recorderTimes);
  state.counters["x_plain_hot"] = Median(hotTimes) / Median(recorderTimes);
  state.counters["full_retries"] =
      benchmark::Counter(static_cast<double>(fullRetries), benchmark::Counter::kAvgIterations);
}

// Writes nothing: the writer only hands its slots back.
class TDiscardOps : public record::TRecordFileOps {
 public:
  ssize_t Writev(int, const iovec* iov, int count) override {
    ssize_t n = 0;
    for (int i = 0; i < count; ++i) n += static_cast<ssize_t>(iov[i].iov_len);
    return n;
  }
  ssize_t Pwrite(int, const void*, size_t size, off_t) override {
    return static_cast<ssize_t>(size);
  }
};

std::map<int64_t, double> g_copy_seconds;  // per copy, per format

void BM_FrameCopy(benchmark::State& state) {
  const TFrameFormat& f = kFormats[state.range(0)];
  const std::vector<uint8_t> frame = RandomBytes(FrameBytes(f));
  // As many destinations as the ring has slots, so the copy is not served from the cache.
  const size_t slots = std::clamp<size_t>((size_t{256} << 20) / frame.size(), 2, 4096);
  std::vector<std::vector<uint8_t>> dst(std::min<size_t>(slots, 64),
                                        std::vector<uint8_t>(frame.size(), 1));
  size_t k = 0;
  const double t0 = Now();
  for (auto _ : state) {
    std::memcpy(dst[k].data(), frame.data(), frame.size());
    benchmark::ClobberMemory();
    k = (k + 1) % dst.size();
  }
  g_copy_seconds[state.range(0)] = (Now() - t0) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(frame.size()) * state.iterations());
}

void BM_TryPush(benchmark::State& state) {
  const TFrameFormat& f = kFormats[state.range(0)];
  const std::vector<uint8_t> frame = RandomBytes(FrameBytes(f));
  TBenchFolder folder(0);
  TDiscardOps ops;
  record::TRecordingOptions o;
  o.Folder = folder.Path();
  o.Device = "Bench";
  o.Format = f;
  o.FileOps = &ops;
  auto start = record::TSerRecording::Start(o);
  if (!start.Recording) {
    state.SkipWithError(start.Error.c_str());
    return;
  }
  record::TFrameView view{frame.data(), frame.size(), f, 0, false};
  int64_t t = 0;
  const double t0 = Now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(start.Recording->TryPush(view, ++t));
  }
  const double perPush = (Now() - t0) / static_cast<double>(state.iterations());
  start.Recording->Stop();
  const auto copy = g_copy_seconds.find(state.range(0));
  if (copy != g_copy_seconds.end()) state.counters["x_copy"] = perPush / copy->second;
  const auto s = start.Recording->Stats();
  state.SetBytesProcessed(static_cast<int64_t>(frame.size()) * state.iterations());
  state.counters["ring_full"] = static_cast<double>(s.DroppedRingFull) / state.iterations();
}

void WriteArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"target", "size"});
  for (int target : {0, 1})
    for (int fi : {0, 1, 2}) b->Args({target, fi});
  b->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
}

void SizeArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"size"});
  for (int fi : {0, 1, 2}) b->Args({fi});
  b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

}  // namespace
}  // namespace orvista::bench

BENCHMARK(orvista::bench::BM_Write)->Apply(orvista::bench::WriteArgs);
BENCHMARK(orvista::bench::BM_FrameCopy)->Apply(orvista::bench::SizeArgs);
BENCHMARK(orvista::bench::BM_TryPush)->Apply(orvista::bench::SizeArgs);
ORVISTA_BENCHMARK_MAIN();
