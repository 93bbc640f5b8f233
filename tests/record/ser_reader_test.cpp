// Files the recorder writes, read by an independent program (siril-cli): the header it reports,
// the samples it finds in every frame and channel (16-bit samples not byte-swapped, BGR planes
// in the right order), and a stack of the sequence. Also a recording cut by killing its process,
// repaired and then read.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "record/ser_recording.h"
#include "record/ser_repair.h"
#include "record_test_support.h"

#ifndef ORVISTA_SER_RECORD_CHILD
#error "ORVISTA_SER_RECORD_CHILD names the helper program"
#endif

extern char** environ;

namespace orvista::record {
namespace {

using test::TTempFolder;

// Channel c (in R, G, B order for colour) of frame i holds Base(c) + i + (pixel % 5).
uint32_t Base(int bits, int channel) {
  static const uint32_t base8[] = {200, 120, 40};
  static const uint32_t base16[] = {50000, 30000, 9000};  // byte-swapped these read otherwise
  return bits > 8 ? base16[channel] : base8[channel];
}

std::string SampleFrame(const TFrameFormat& f, int frame) {
  const int planes = SerPlanes(f.ColorId);
  const size_t sample = f.BitsPerPlane > 8 ? 2 : 1;
  std::string bytes(test::FrameBytesOf(f), '\0');
  const size_t pixels = static_cast<size_t>(f.Width * f.Height);
  for (size_t p = 0; p < pixels; ++p) {
    for (int k = 0; k < planes; ++k) {
      // Memory order of the planes: B, G, R for BGR; R, G, B for RGB.
      const int channel = f.ColorId == TSerColorId::BGR ? 2 - k : k;
      const uint32_t v = Base(f.BitsPerPlane, channel) + frame + static_cast<uint32_t>(p % 5);
      const size_t at = (p * planes + k) * sample;
      bytes[at] = static_cast<char>(v & 0xFF);
      if (sample == 2) bytes[at + 1] = static_cast<char>(v >> 8);
    }
  }
  return bytes;
}

TEST(SerReader, SirilReadsEveryFormatWithTheRightSamples) {
  const struct {
    TFrameFormat format;
    const char* sensor;
  } cases[] = {
      {{40, 30, TSerColorId::Mono, 8}, "MONO"},       {{40, 30, TSerColorId::Mono, 16}, "MONO"},
      {{40, 30, TSerColorId::BayerRGGB, 8}, "RGGB"},  {{40, 30, TSerColorId::BayerGRBG, 8}, "GRBG"},
      {{40, 30, TSerColorId::BayerGBRG, 16}, "GBRG"}, {{40, 30, TSerColorId::BayerBGGR, 8}, "BGGR"},
      {{40, 30, TSerColorId::BGR, 8}, "BGR"},         {{40, 30, TSerColorId::BGR, 16}, "BGR"},
      {{40, 30, TSerColorId::RGB, 8}, "RGB"},
  };
  constexpr int kFrames = 4;
  for (const auto& c : cases) {
    const TFrameFormat& f = c.format;
    SCOPED_TRACE(std::string(c.sensor) + " " + std::to_string(f.BitsPerPlane));
    TTempFolder dir;
    TRecordingOptions o;
    o.Folder = dir.Path();
    o.Device = "Reader";
    o.Format = f;
    o.Observer = "Observer";
    auto start = TSerRecording::Start(o);
    ASSERT_TRUE(start.Recording) << start.Error;
    const int64_t t0 = SerTicksNowUtc();
    for (int i = 0; i < kFrames; ++i) {
      const std::string bytes = SampleFrame(f, i);
      ASSERT_EQ(start.Recording->TryPush(test::ViewOf(bytes, f), t0 + i * 100000),
                TPushResult::Queued);
    }
    start.Recording->Stop();
    const auto r = test::RunSiril(start.Recording->Path(), dir / "siril");
    ASSERT_TRUE(r.Ran) << r.Log;
    EXPECT_TRUE(r.Stacked) << r.Log;
    EXPECT_EQ(r.Width, f.Width) << r.Log;
    EXPECT_EQ(r.Height, f.Height);
    EXPECT_EQ(r.Bits, f.BitsPerPlane);
    EXPECT_EQ(r.FrameCount, kFrames);
    EXPECT_EQ(r.SensorType, c.sensor);
    EXPECT_NE(r.Log.find("log: observer: Observer"), std::string::npos);
    EXPECT_NE(r.Log.find("Timestamps in the SER file are correctly ordered"), std::string::npos);
    const int channels = SerPlanes(f.ColorId);
    ASSERT_EQ(r.Stats.size(), static_cast<size_t>(kFrames * channels)) << r.Log;
    // siril-cli reports samples of either depth as a fraction of 65535.
    const double full = 65535.0;
    for (const auto& s : r.Stats) {
      const uint32_t lo = Base(f.BitsPerPlane, s.Channel) + (s.Image - 1);
      EXPECT_NEAR(s.Min * full, lo, 0.01) << "image " << s.Image << " channel " << s.Channel;
      EXPECT_NEAR(s.Max * full, lo + 4, 0.01) << "image " << s.Image << " channel " << s.Channel;
    }
  }
}

// A recording whose process is killed has count 0 and no trailer; repaired, every whole frame
// is there in order and siril-cli reads them all.
TEST(SerReader, KilledRecordingIsRepairedAndRead) {
  TTempFolder dir;
  const std::string folder = dir / "rec";
  std::filesystem::create_directory(folder);
  const int w = 64, h = 48;
  const size_t frameBytes = static_cast<size_t>(w * h);
  std::string program = ORVISTA_SER_RECORD_CHILD, wText = std::to_string(w),
              hText = std::to_string(h);
  char* args[] = {program.data(), const_cast<char*>(folder.c_str()), wText.data(), hText.data(),
                  nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, args, environ), 0);
  // Let it write a good number of frames (the file grows while it runs).
  std::string path;
  for (;;) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the recording process ended by itself";
    const auto names = test::ListFolder(folder);
    if (!names.empty()) {
      path = folder + "/" + names.front();
      if (test::FileSize(path) > 178 + 500 * frameBytes) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));

  const uint64_t size = test::FileSize(path);
  EXPECT_EQ(test::ReadSerFile(path).Count, 0);
  EXPECT_EQ(FindUnfinishedSerFiles(folder), std::vector<std::string>{path});
  const TRepairResult repaired = RepairSerFile(path);
  ASSERT_TRUE(repaired.Ok) << repaired.Error;
  const auto whole = static_cast<int32_t>((size - 178) / frameBytes);
  EXPECT_EQ(repaired.Frames, whole);
  EXPECT_EQ(repaired.RemovedBytes, (size - 178) % frameBytes);
  const auto file = test::ReadSerFile(path);
  ASSERT_EQ(file.Count, whole);
  ASSERT_EQ(file.Frames.size(), static_cast<size_t>(whole));
  EXPECT_TRUE(file.Trailer.empty());
  for (int32_t n = 0; n < whole; ++n) {
    std::string expected(frameBytes, '\0');
    const auto u = static_cast<uint32_t>(n);
    std::memcpy(expected.data(), &u, 4);
    for (size_t i = 4; i < frameBytes; ++i)
      expected[i] = static_cast<char>((u * 13 + i * 7) & 0xFF);
    ASSERT_EQ(file.Frames[n], expected) << "frame " << n;
  }
  EXPECT_TRUE(FindUnfinishedSerFiles(folder).empty());

  const auto r = test::RunSiril(path, dir / "siril");
  ASSERT_TRUE(r.Ran) << r.Log;
  EXPECT_TRUE(r.Stacked) << r.Log;
  EXPECT_EQ(r.FrameCount, whole);
  EXPECT_EQ(r.Width, w);
  EXPECT_EQ(r.Height, h);
  EXPECT_EQ(r.Stats.size(), static_cast<size_t>(whole));
}

}  // namespace
}  // namespace orvista::record
