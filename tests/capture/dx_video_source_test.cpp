// The camera-graph source on real pipelines with a real streaming thread: device listing, the
// frame contract's layouts, the 20 ms delivery, settings dialogs' logic, graph events, and
// teardown at any state. These tests also run under ThreadSanitizer.
#include "capture/dx_video_source.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <memory>
#include <string>

#include "dx_test_support.h"
#include "image/fourcc.h"
#include "test_cameras.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes' count of bytes in use (their allocator replaces malloc's statistics).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace orvista {
namespace {

using dxtest::RunFor;
using dxtest::RunUntil;
using dxtest::TFrameLog;
using testcams::TCamKind;
using testcams::TTestCamera;

// Registers artificial cameras, opens them through a fresh source and compares what reaches the
// frame log with what each camera is set up to produce. Caps builds the GStreamer format string
// that a camera is registered with. A test calls Make first, then usually OpenAndRun with a list
// index, and afterwards reads the shared Log and Errors that the source's handlers fill. Frames,
// errors and removals are awaited by running the event loop, so a test that expects silence also
// has to run it for a while.
std::string Caps(const char* format, int w, int h, int fps = 30) {
  return "video/x-raw,format=" + std::string(format) + ",width=" + std::to_string(w) +
         ",height=" + std::to_string(h) + ",framerate=" + std::to_string(fps) + "/1";
}

class DxSource : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testcams::RegisterTestCameraProvider(); }
  void TearDown() override {
    // The source goes first: its handlers point at Log and Errors, which are declared after it and
    // would otherwise be destroyed before it.
    Source.reset();
    testcams::ClearTestCameras();
  }

  // Adds cameras, makes a fresh source that lists them and logs its frames and errors.
  void Make(std::initializer_list<TTestCamera> cameras) {
    for (const TTestCamera& c : cameras) testcams::AddTestCamera(c);
    Source = std::make_unique<TzelDXVideoAquisitionLayer>();
    Source->SetOnFrame(Log.Handler());
    Source->SetOnError([this](const std::string& m) { Errors.push_back(m); });
    // The cameras are registered by now, so this listing holds them and Index can find them.
    Source->RefreshDevices();
  }
  int32_t Index(const std::string& name) const { return Source->FindDevice(name); }
  // Opens the entry and runs it until frames frames arrived.
  bool OpenAndRun(int32_t index, size_t frames = 1) {
    Source->SelectDevice(index);
    Source->Start();
    // Log keeps the frames of earlier runs in the same test, so arrivals are counted as a
    // difference from here.
    const size_t before = Log.Count();
    return RunUntil([&] { return Log.Count() >= before + frames; });
  }

  std::unique_ptr<TzelDXVideoAquisitionLayer> Source;
  TFrameLog Log;
  std::vector<std::string> Errors;
};

TEST_F(DxSource, ListsEveryVideoSourceAndTwoEntriesOfOneNameOpenTheFirst) {
  Make({{"Dx Alpha", Caps("YUY2", 320, 240)},
        {"Dx Twin", Caps("I420", 160, 120)},
        {"Dx Twin", Caps("I420", 176, 144)}});
  EXPECT_EQ(Source->Name(), "DirectX Video Acquisition");
  // Twins are gathered by walking the list, because a lookup by name gives a single index and
  // could not tell the two entries apart.
  std::vector<int32_t> twins;
  int alpha = 0;
  for (int32_t i = 0; i < Source->DeviceCount(); ++i) {
    if (Source->GetDevice(i).Name == "Dx Twin") twins.push_back(i);
    alpha += Source->GetDevice(i).Name == "Dx Alpha";
  }
  ASSERT_EQ(twins.size(), 2u);
  EXPECT_EQ(alpha, 1);

  // Not on X11 here: no preview surface is ever asked for.
  int surfaces = 0;
  Source->SetPreviewSurfaceFactory([&] {
    ++surfaces;
    return std::unique_ptr<TPreviewSurface>();
  });
  Source->SetPreviewWindow(1234, 0, 0, 320, 240);

  ASSERT_TRUE(OpenAndRun(twins[1]));
  const dxtest::TFrame second = Log.Frames.back();
  Source->Stop();
  ASSERT_TRUE(OpenAndRun(twins[0]));
  const dxtest::TFrame first = Log.Frames.back();
  // The twins were registered with different sizes, 160 x 120 and 176 x 144, so equal sizes from
  // both entries show that the same camera was opened twice.
  EXPECT_EQ(second.Width, first.Width);
  EXPECT_EQ(second.Height, first.Height);
  // Which twin is listed first is left open, so either width will do.
  EXPECT_TRUE(first.Width == 160 || first.Width == 176);
  EXPECT_EQ(first.FourCC, kFourCC_I420);
  // I420 has a full Y plane and two quarter-size chroma planes: 160 * 120 * 3 / 2 = 28800 bytes,
  // or 38016 for 176 x 144.
  EXPECT_EQ(first.Size, static_cast<uint32_t>(first.Width * first.Height * 3 / 2));
  EXPECT_EQ(surfaces, 0);
  EXPECT_FALSE(Source->Graph().PreviewActive());
}

// The bytes the contract expects for a pattern frame: planes packed, BGR rows bottom-up.
struct TLayout {
  // Also the end of the camera's name after "Dx Pattern ", which is why one entry reads "YUY2
  // odd".
  const char* Format;
  int32_t Width, Height;
  uint32_t Code;
  std::vector<std::pair<int32_t, int32_t>> Planes;  // row bytes, rows
  bool BottomUp;
};

// Rebuilds a whole frame from the pattern, plane after plane with no padding; x counts bytes, not
// pixels. For bottom-up layouts the row is mirrored: with 5 rows, the first row written is image
// row 4 and the last is row 0.
std::vector<uint8_t> Expected(const TLayout& l, uint32_t frame) {
  std::vector<uint8_t> out;
  for (size_t p = 0; p < l.Planes.size(); ++p) {
    const auto [rowBytes, rows] = l.Planes[p];
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t y = l.BottomUp ? rows - 1 - r : r;
      for (int32_t x = 0; x < rowBytes; ++x)
        out.push_back(testcams::PatternByte(static_cast<int32_t>(p), x, y, frame));
    }
  }
  return out;
}

TEST_F(DxSource, DeliversPackedLayoutsWithRowPaddingRemovedAndBgrBottomUp) {
  const TLayout layouts[] = {
      // 33 * 3 = 99 bytes per row, padded to 100 by GStreamer.
      {"BGR", 33, 5, kFourCC_RGB, {{99, 5}}, true},
      // Y rows of 34 in 36, chroma rows of 17 in 20.
      {"I420", 34, 6, kFourCC_I420, {{34, 6}, {17, 3}, {17, 3}}, false},
      {"YUY2", 10, 4, kFourCC_YUY2, {{20, 4}}, false},
      // An odd width loses its last column: rows of whole pixel pairs, none shifted.
      {"YUY2 odd", 10, 4, kFourCC_YUY2, {{20, 4}}, false},
  };
  // The array behind a named initializer_list lives as long as the list, so Make still reads valid
  // cameras.
  std::initializer_list<TTestCamera> cams = {
      {"Dx Pattern BGR", Caps("BGR", 33, 5), TCamKind::Pattern},
      {"Dx Pattern I420", Caps("I420", 34, 6), TCamKind::Pattern},
      {"Dx Pattern YUY2", Caps("YUY2", 10, 4), TCamKind::Pattern},
      {"Dx Pattern YUY2 odd", Caps("YUY2", 11, 4), TCamKind::Pattern}};
  Make(cams);
  Log.KeepBytes = true;
  for (const TLayout& l : layouts) {
    SCOPED_TRACE(l.Format);
    ASSERT_TRUE(OpenAndRun(Index(std::string("Dx Pattern ") + l.Format), 2));
    // This reference holds only while no frame is added, since the vector may reallocate. The
    // event loop does not run again until the next pass.
    const dxtest::TFrame& f = Log.Frames.back();
    EXPECT_EQ(f.Width, l.Width);
    EXPECT_EQ(f.Height, l.Height);
    EXPECT_EQ(f.FourCC, l.Code);
    EXPECT_EQ(Source->FrameWidth(), l.Width);
    EXPECT_EQ(Source->FrameFourCC(), l.Code);
    // The frame number sits at the start of the image's top row (the buffer's last for BGR).
    const size_t top = l.BottomUp ? static_cast<size_t>(l.Height - 1) * l.Planes[0].first : 0;
    // For the BGR frame top is 4 * 99 = 396 of 495 bytes. A shorter frame has to end the test
    // before the number is read from there.
    ASSERT_GE(f.Bytes.size(), top + 4);
    const uint32_t frame = testcams::PatternFrameNumber(f.Bytes.data() + top);
    // Which frame was caught last is not predictable, so its number is taken from the frame itself
    // and every byte is then compared with the pattern for that number.
    EXPECT_EQ(f.Bytes, Expected(l, frame));
    EXPECT_EQ(f.Size, f.Bytes.size());
    Source->Stop();
  }
}

TEST_F(DxSource, JpegArrivesAsMjpgBytesAsTheDeviceMadeThem) {
  Make({{"Dx Jpeg", "image/jpeg,width=64,height=48,framerate=30/1", TCamKind::Jpeg}});
  Log.KeepBytes = true;
  ASSERT_TRUE(OpenAndRun(Index("Dx Jpeg")));
  const dxtest::TFrame& f = Log.Frames.back();
  EXPECT_EQ(f.FourCC, MakeFourCC('M', 'J', 'P', 'G'));
  EXPECT_EQ(f.Width, 64);
  EXPECT_EQ(f.Height, 48);
  ASSERT_GT(f.Bytes.size(), 100u);
  EXPECT_EQ(f.Bytes[0], 0xFF);
  EXPECT_EQ(f.Bytes[1], 0xD8);  // a JPEG start-of-image marker
}

TEST_F(DxSource, AFastDeviceIsDeliveredAtMostOncePerTickNewestFirstEachSampleOnce) {
  Make({{"Dx Fast", Caps("YUY2", 32, 8, 120), TCamKind::Pattern}});
  Log.KeepBytes = true;
  ASSERT_TRUE(OpenAndRun(Index("Dx Fast")));
  // Drops the frames from start-up, so that only those of the timed second are counted.
  Log.Frames.clear();
  const auto start = std::chrono::steady_clock::now();
  RunFor(1000);
  const double elapsedMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  Source->Stop();
  const size_t n = Log.Count();
  EXPECT_GE(n, 10u);
  // The elapsed time is measured because RunFor may overrun. At 20 ms a tick, 1000 ms allow 50
  // deliveries, plus one because the period may begin just before a tick.
  EXPECT_LE(static_cast<double>(n),
            elapsedMs / TzelDXVideoAquisitionLayer::kDeliveryIntervalMs + 1);
  std::vector<uint32_t> numbers;
  for (const auto& f : Log.Frames) numbers.push_back(testcams::PatternFrameNumber(f.Bytes.data()));
  for (size_t i = 1; i < numbers.size(); ++i)
    EXPECT_LT(numbers[i - 1], numbers[i]) << "a sample was delivered twice or out of order";
  // 120 samples a second cannot all pass 50 ticks a second: older ones were replaced.
  ASSERT_FALSE(numbers.empty());
  // Compares the span of sample numbers with the count delivered. Numbers 10, 12, 15 span 6
  // samples for 3 deliveries; without any replacement the two would be equal.
  EXPECT_GT(numbers.back() - numbers.front() + 1, numbers.size());
  EXPECT_EQ(Source->HandOff().AllocationCount(), 1u);
}

TEST_F(DxSource, SettingsDialogsFollowTheDeviceAndTheFilterIsAppliedWhileRunning) {
  Make({{"Dx Controls", Caps("YUY2", 64, 48)},
        {"Dx Plain", Caps("YUY2", 64, 48), TCamKind::NoControls}});
  int filterRuns = 0;
  Source->SetFilterDialog([&](gstgraph::TGstElementControls& controls) {
    ++filterRuns;
    EXPECT_TRUE(controls.Set("property:foreground-color", 0xFF00FF00));
    int64_t v = 0;
    EXPECT_TRUE(controls.Get("property:foreground-color", v));
    EXPECT_EQ(v, 0xFF00FF00);
  });
  ASSERT_TRUE(OpenAndRun(Index("Dx Controls")));
  ASSERT_EQ(Source->SettingsDialogCount(), 2);
  EXPECT_EQ(Source->GetSettingsDialog(0).Name, "Video Capture Filter");
  EXPECT_EQ(Source->GetSettingsDialog(0).Kind, 1);
  EXPECT_EQ(Source->GetSettingsDialog(1).Name, "Video Capture Pin");
  EXPECT_EQ(Source->GetSettingsDialog(1).Kind, 2);
  Source->ShowSettingsDialogByName("Video Capture Filter");
  EXPECT_EQ(filterRuns, 1);
  const size_t before = Log.Count();
  EXPECT_TRUE(RunUntil([&] { return Log.Count() > before + 2; }));  // the graph kept running
  Source->Stop();

  ASSERT_TRUE(OpenAndRun(Index("Dx Plain")));
  ASSERT_EQ(Source->SettingsDialogCount(), 1);
  EXPECT_EQ(Source->GetSettingsDialog(0).Name, "Video Capture Pin");
  // This device offers no filter entry, so the name matches nothing and the handler's count must
  // stay at 1.
  Source->ShowSettingsDialogByName("Video Capture Filter");
  EXPECT_EQ(filterRuns, 1);
}

TEST_F(DxSource, ChoosingAnotherSizeRestartsTheGraphAndTheNextFrameHasIt) {
  // The semicolon joins two alternatives, so one camera offers both sizes, in this order.
  Make({{"Dx Sizes", Caps("YUY2", 320, 240) + ";" + Caps("YUY2", 160, 120)}});
  ASSERT_TRUE(OpenAndRun(Index("Dx Sizes")));
  EXPECT_EQ(Log.Frames.back().Width, 320);
  std::vector<std::string> offered;
  // Starts at a value the dialog is not expected to pass, so the 0 checked below must have come
  // from the source.
  int32_t preselected = -2;
  Source->SetPinDialog(
      [&](const std::vector<gstgraph::TGstCaptureFormat>& formats, int32_t& chosen) {
        for (const auto& f : formats) offered.push_back(f.Label());
        preselected = chosen;
        chosen = 1;
        return true;
      });
  // Written in lower case on purpose: the entry is found whatever the case of its name.
  Source->ShowSettingsDialogByName("video capture pin");
  EXPECT_EQ(offered,
            (std::vector<std::string>{"YUY2  320 x 240  30 fps", "YUY2  160 x 120  30 fps"}));
  EXPECT_EQ(preselected, 0);
  // Checked before the test runs the event loop again, so the new size and the running state must
  // be in place when the dialog call returns.
  EXPECT_EQ(Source->FrameWidth(), 160);
  EXPECT_TRUE(Source->Running());
  const size_t before = Log.Count();
  ASSERT_TRUE(RunUntil([&] { return Log.Count() > before; }));
  // Looks at the first frame after the change, not the newest: a leftover sample 320 wide would
  // show up here.
  EXPECT_EQ(Log.Frames[before].Width, 160);
  EXPECT_EQ(Log.Frames[before].Height, 120);
  EXPECT_EQ(Log.Frames[before].Size, 160u * 120u * 2u);

  // Cancelling keeps the format and the graph runs again.
  Source->SetPinDialog([](const auto&, int32_t&) { return false; });
  Source->ShowSettingsDialogByName("Video Capture Pin");
  const size_t again = Log.Count();
  ASSERT_TRUE(RunUntil([&] { return Log.Count() > again; }));
  EXPECT_EQ(Log.Frames.back().Width, 160);
}

// The pin dialog is only a look at the formats until it is confirmed with a new one: frames keep
// arriving while it is open, and a cancel or the same format leaves the stream as it was.
TEST_F(DxSource, ThePinDialogRunsOnTheStreamingGraphAndOnlyANewFormatRestartsIt) {
  Make({{"Dx Streaming Pin", Caps("YUY2", 320, 240) + ";" + Caps("YUY2", 160, 120)}});
  ASSERT_TRUE(OpenAndRun(Index("Dx Streaming Pin")));
  struct TCase {
    int32_t Pick;   // -1: cancel
    int32_t Width;  // of the frames after the dialog
  };
  for (const TCase& t : {TCase{-1, 320}, TCase{0, 320}, TCase{1, 160}, TCase{-1, 160}}) {
    SCOPED_TRACE(t.Pick);
    bool streamed = false;
    Source->SetPinDialog([&](const auto&, int32_t& chosen) {
      const size_t before = Log.Count();
      streamed = RunUntil([&] { return Log.Count() > before + 2; });
      if (t.Pick < 0) return false;
      chosen = t.Pick;
      return true;
    });
    Source->ShowSettingsDialogByName("Video Capture Pin");
    EXPECT_TRUE(streamed);
    EXPECT_TRUE(Source->Running());
    EXPECT_EQ(Source->FrameWidth(), t.Width);
    const size_t after = Log.Count();
    ASSERT_TRUE(RunUntil([&] { return Log.Count() > after; }));
    EXPECT_EQ(Log.Frames.back().Width, t.Width);
  }
}

TEST_F(DxSource, AnErrorWhileRunningStopsTheSource) {
  Make({{"Dx Failing", Caps("YUY2", 64, 48, 60), TCamKind::Failing, 10}});
  const int32_t index = Index("Dx Failing");
  Source->SelectDevice(index);
  Source->Start();
  ASSERT_TRUE(RunUntil([&] { return Source->CurrentDevice() == -1; }));
  EXPECT_EQ(Source->PreviousDevice(), index);
  EXPECT_FALSE(Source->Running());
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("Dx Failing stopped"), std::string::npos) << Errors[0];
  // The count must stand still for 100 ms, about five delivery ticks, so a sample left over from
  // before the error would be noticed.
  const size_t frames = Log.Count();
  RunFor(100);
  EXPECT_EQ(Log.Count(), frames);
}

TEST_F(DxSource, AFormatTheDeviceCannotDeliverIsNamedInsteadOfAGenericStreamError) {
  // What the device states against what its element makes: checked before the graph runs (a
  // fixed pad), or when the pad appears (a device that adds its pad when it starts).
  struct TCase {
    TTestCamera Camera;
    std::string Message;  // "" = frames arrive
    bool StaysOpen;       // not run at all, so another format can be chosen
  };
  const TCase cases[] = {
      {{"Dx No Jpeg", "image/jpeg,width=64,height=48,framerate=30/1"},
       "Dx No Jpeg not started: the device cannot deliver MJPG  64 x 48  30 fps",
       true},
      {{"Dx Late Pad", Caps("YUY2", 64, 48), TCamKind::Dynamic, 0, Caps("I420", 64, 48)},
       "Dx Late Pad stopped: the device cannot deliver YUY2  64 x 48  30 fps",
       false},
      {{"Dx Late Pad Fine", Caps("YUY2", 64, 48), TCamKind::Dynamic}, "", true},
  };
  for (const TCase& c : cases) testcams::AddTestCamera(c.Camera);
  Make({});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Camera.Name);
    Errors.clear();
    Log.Frames.clear();
    const int32_t index = Index(c.Camera.Name);
    Source->SelectDevice(index);
    Source->Start();
    if (c.Message.empty()) {
      EXPECT_TRUE(RunUntil([&] { return Log.Count() >= 2; }));
      EXPECT_EQ(Log.Frames.back().FourCC, kFourCC_YUY2);
    } else {
      EXPECT_TRUE(RunUntil([&] { return !Errors.empty(); }));
      RunFor(100);
      EXPECT_EQ(Errors, std::vector<std::string>{"DirectX Video Acquisition: " + c.Message});
      EXPECT_EQ(Log.Count(), 0u);
    }
    EXPECT_EQ(Source->CurrentDevice(), c.StaysOpen ? index : -1);
    EXPECT_EQ(Source->Running(), c.Message.empty());
    Source->Stop();
  }
}

TEST_F(DxSource, RemovingTheRunningDeviceStopsTheSourceAndOnlyThatOne) {
  Make({{"Dx Keep", Caps("YUY2", 64, 48)}, {"Dx Gone", Caps("YUY2", 64, 48)}});
  ASSERT_TRUE(OpenAndRun(Index("Dx Gone")));
  testcams::RemoveTestCamera("Dx Keep");
  // Gives the removal time to be reported. The single error expected at the end also shows that
  // this first removal raised none.
  RunFor(100);
  EXPECT_TRUE(Source->Running());
  testcams::RemoveTestCamera("Dx Gone");
  ASSERT_TRUE(RunUntil([&] { return Source->CurrentDevice() == -1; }));
  EXPECT_FALSE(Source->Running());
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "DirectX Video Acquisition: Dx Gone was removed");
}

// After a device that ran, one that is gone by the time it opens: the open is told as failed,
// none of the first device's dialogs remain, and Stop closes it like any other.
TEST_F(DxSource, ADeviceGoneBeforeItOpensIsReportedAndOffersNoDialogs) {
  Make({{"Dx Vanishing", Caps("YUY2", 64, 48)}, {"Dx Stays", Caps("YUY2", 64, 48)}});
  ASSERT_TRUE(OpenAndRun(Index("Dx Stays")));
  ASSERT_GT(Source->SettingsDialogCount(), 0);
  Source->Stop();
  const int32_t index = Index("Dx Vanishing");
  testcams::RemoveTestCamera("Dx Vanishing");
  const size_t frames = Log.Count();
  Source->SelectDevice(index);
  Source->Start();
  EXPECT_EQ(Source->CurrentDevice(), index);
  EXPECT_FALSE(Source->IsOpen());
  EXPECT_EQ(Errors, std::vector<std::string>{
                        "DirectX Video Acquisition: Dx Vanishing is not connected any more"});
  EXPECT_FALSE(Source->Graph().HasGraph());
  EXPECT_EQ(Source->SettingsDialogCount(), 0);
  EXPECT_EQ(Source->DeviceInfo(), "");
  Source->ShowSettingsDialogByName("Video Capture Pin");  // nothing to show: no graph
  RunFor(100);
  EXPECT_EQ(Log.Count(), frames);
  Source->Stop();
  EXPECT_EQ(Source->CurrentDevice(), -1);
  EXPECT_EQ(Source->PreviousDevice(), index);
  ASSERT_TRUE(OpenAndRun(Index("Dx Stays")));
  EXPECT_TRUE(Source->IsOpen());
}

TEST_F(DxSource, StopInsideTheFrameHandlerAndDestructionWhileStreamingAreSafe) {
  Make({{"Dx Stream", Caps("YUY2", 64, 48, 120), TCamKind::Pattern},
        {"Dx Dying", Caps("YUY2", 64, 48, 120), TCamKind::Failing, 3}});
  // Stops the source from within its own frame event, while the delivery that called the handler
  // is still under way.
  Log.AfterFrame = [this] { Source->Stop(); };
  ASSERT_TRUE(OpenAndRun(Index("Dx Stream")));
  RunFor(100);
  EXPECT_EQ(Log.Count(), 1u);
  EXPECT_EQ(Source->CurrentDevice(), -1);
  // Must be cleared, or the next run would stop after one frame and never reach the three it waits
  // for.
  Log.AfterFrame = nullptr;

  // Closing the program while streaming: samples keep coming until the source is gone.
  ASSERT_TRUE(OpenAndRun(Index("Dx Stream"), 3));
  Source.reset();
  // A device whose error is posted just as the source goes: no event reaches the dead source.
  Source = std::make_unique<TzelDXVideoAquisitionLayer>();
  // This source gets no frame or error handler, so it also has to cope with having nobody to
  // report to.
  Source->RefreshDevices();
  Source->SelectDevice(Index("Dx Dying"));
  Source->Start();
  RunUntil([] { return false; }, 40);
  Source.reset();
  // Keeps the event loop going after the source is gone, so anything still queued for it would be
  // dispatched now.
  RunFor(200);
}

// The count includes the two dot entries and, for /proc/self/fd, the descriptor opendir itself
// holds. These are the same in each call, so only differences between counts mean anything. A
// directory that cannot be opened counts as 0.
int CountEntries(const char* dir) {
  int n = 0;
  if (DIR* d = opendir(dir)) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

// Counts bytes in use, so freed memory that the allocator keeps for itself does not look like
// growth.
size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

TEST_F(DxSource, HundredOpenStartStopCyclesLeaveNoThreadsDescriptorsOrMemoryBehind) {
  Make({{"Dx Cycle", Caps("YUY2", 64, 48, 60)}});
  const int32_t index = Index("Dx Cycle");
  int threads = 0;
  int fds = 0;
  size_t bytes = 0;
  for (int cycle = 1; cycle <= 100; ++cycle) {
    ASSERT_TRUE(OpenAndRun(index)) << "cycle " << cycle;
    Source->Stop();
    // The baseline is taken after ten cycles, so one-time costs of the first runs, such as loaded
    // plugins and filled caches, are already in it. The other 90 cycles are measured against it.
    if (cycle == 10) {
      RunFor(50);
      threads = CountEntries("/proc/self/task");
      fds = CountEntries("/proc/self/fd");
      bytes = AllocatedBytes();
    }
  }
  // The same pause as before the baseline, so both readings are taken after the same time to
  // settle.
  RunFor(50);
  EXPECT_LE(CountEntries("/proc/self/task"), threads + 2);
  EXPECT_LE(CountEntries("/proc/self/fd"), fds);
  const size_t now = AllocatedBytes();
  // The sizes are unsigned, so a drop is turned into 0 instead of wrapping to a huge number. The
  // limit of 1048576 bytes over 90 cycles catches a steady loss of about 11.7 thousand bytes a
  // cycle.
  EXPECT_LT(now > bytes ? now - bytes : 0, 1u << 20) << "bytes still allocated grew";
}

}  // namespace
}  // namespace orvista
