// The desktop source against real X servers: a private 1920 x 1080 Xvfb started by the tests
// (so the worked geometry and the pointer are under the tests' control and no other test's
// windows get in the way) and the display the test runs on (Qt's windows and widgets).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "capture/desktop_source.h"
#include "controls/desktop_options_dialog.h"
#include "counting_tap.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_preview_surface.h"
#include "platform/x11/x11_screen_grabber.h"
#include "x_test_windows.h"

// After Qt: Xlib defines macros (None, Bool, KeyPress) that Qt headers use as names.
#include <X11/Xlib.h>

namespace orvista {
namespace {

using test::SolidWindow;
using test::TPrivateXServer;
using test::TTestWindow;
using test::TWindowSpec;
using test::TXConnection;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
constexpr uint32_t kYellow = 0xFFFF00, kCyan = 0x00FFFF, kMagenta = 0xFF00FF, kGrey = 0x808080;

struct Frame {
  int32_t Width = 0, Height = 0;
  uint32_t FourCC = 0xFFFFFFFF, Size = 0;
  std::vector<uint8_t> Bytes;
  // Pixel 0x00RRGGBB at (x, y) counted from the top, read from the bottom-up rows.
  uint32_t At(int32_t x, int32_t y) const {
    const uint8_t* p = Bytes.data() + (static_cast<size_t>(Height - 1 - y) * Width + x) * 3;
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
};

// Collects the frames a source delivers.
struct FrameLog {
  std::vector<Frame> Frames;
  std::function<void()> OnEach;
  void Attach(TzelAbstractVideoAquisitionLayer& s) {
    s.SetOnFrame([this](int32_t w, int32_t h, uint32_t fourcc, const uint8_t* data, uint32_t size) {
      Frames.push_back({w, h, fourcc, size, std::vector<uint8_t>(data, data + size)});
      if (OnEach) OnEach();
    });
  }
  const Frame& Last() const { return Frames.back(); }
};

bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void ProcessEventsFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void SetOptions(TzelDesktopVideoAquisitionLayer& s, bool scale, bool cursor, int width = 640) {
  s.SetOptionsDialog([=](TzelDesktopVideoAquisitionOptions& o) {
    o.ScaleCapturedFrame = scale;
    o.CaptureMouseCursor = cursor;
    o.OutputWidth = width;
    o.OutputHeight = width * 3 / 4;
    return true;
  });
  s.ShowSettingsDialogByName("Video Format");
}

// Index of the entry whose Handle is window, -1 when none.
int32_t IndexOfWindow(const TzelAbstractVideoAquisitionLayer& s, uint32_t window) {
  for (int32_t i = 0; i < s.DeviceCount(); ++i)
    if (s.GetDevice(i).Data && static_cast<uint32_t>(s.GetDevice(i).Data->AsInteger()) == window)
      return i;
  return -1;
}

std::vector<std::string> DeviceNames(const TzelAbstractVideoAquisitionLayer& s) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < s.DeviceCount(); ++i) names.push_back(s.GetDevice(i).Name);
  return names;
}

class DesktopX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Server = std::make_unique<TPrivateXServer>(1920, 1080);
    ASSERT_FALSE(Server->Name().empty()) << "Xvfb could not be started";
    X = std::make_unique<TXConnection>(Server->Name());
  }
  static void TearDownTestSuite() {
    X.reset();
    Server.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(X) << "no private X server";
    X->WarpPointer(1919, 1079);  // out of the way unless a test moves it
  }

  // A source on the private server.
  std::unique_ptr<TzelDesktopVideoAquisitionLayer> NewSource() {
    auto s = std::make_unique<TzelDesktopVideoAquisitionLayer>(Server->Name());
    EXPECT_TRUE(s->HasDisplay());
    s->RefreshDevices();
    return s;
  }
  // The 300 x 200 test window: red, with a blue top-right quarter.
  std::unique_ptr<TTestWindow> PatternWindow(int x = 50, int y = 60) {
    auto w = std::make_unique<TTestWindow>(
        *X, TWindowSpec{x, y, 300, 200, kRed, "OrvistaProbe", "Pattern", true, true, false});
    w->AddChild(150, 0, 150, 100, kBlue);
    return w;
  }

  static std::unique_ptr<TPrivateXServer> Server;
  static std::unique_ptr<TXConnection> X;
};
std::unique_ptr<TPrivateXServer> DesktopX11::Server;
std::unique_ptr<TXConnection> DesktopX11::X;

TEST_F(DesktopX11, ListsTheDesktopFirstThenClassAndTitleOfViewableTopLevels) {
  TTestWindow a(*X, {10, 10, 50, 50, kRed, "OrvistaProbe", "Jupiter \xE2\x80\x93 live \xC3\xA4"});
  TTestWindow b(*X, {70, 10, 50, 50, kGreen, "Latin", "M42 caf\xE9", false});
  TTestWindow unmapped(*X, {130, 10, 50, 50, kBlue, "Hidden", "Unmapped", true, false});
  TTestWindow popup(*X, {190, 10, 50, 50, kBlue, "Popup", "Menu", true, true, true});
  TTestWindow blankTitle(*X, {250, 10, 50, 50, kBlue, "Blank", " \t "});
  TTestWindow noClass(*X, {310, 10, 50, 50, kBlue, "", "No class"});
  auto s = NewSource();
  EXPECT_EQ(DeviceNames(*s),
            (std::vector<std::string>{"Desktop Window",
                                      "OrvistaProbe: Jupiter \xE2\x80\x93 live \xC3\xA4",
                                      "Latin: M42 caf\xC3\xA9"}));
  const std::vector<uint32_t> handles = {X->Root(), a.Id(), b.Id()};
  for (int32_t i = 0; i < s->DeviceCount(); ++i) {
    const auto& data = s->GetDevice(i).Data;
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Name, "Handle");
    EXPECT_EQ(data->Kind, TzelVariant::kCardinal);
    EXPECT_EQ(static_cast<uint32_t>(data->AsInteger()), handles[static_cast<size_t>(i)]);
  }
}

TEST_F(DesktopX11, FollowsTheWindowManagersClientListWhenOneIsSet) {
  TTestWindow a(*X, {10, 10, 50, 50, kRed, "First", "Window"});
  TTestWindow b(*X, {70, 10, 50, 50, kGreen, "Second", "Window"});
  TTestWindow hidden(*X, {130, 10, 50, 50, kBlue, "Iconic", "Window", true, false});
  // Stand in for a window manager: it manages b and the unmapped window, in that order.
  X->SetClientList({b.Id(), hidden.Id()});
  auto s = NewSource();
  EXPECT_EQ(DeviceNames(*s),
            (std::vector<std::string>{"Desktop Window", "Second: Window", "Iconic: Window"}));
  X->SetClientList({});  // a manager with no windows
  s->RefreshDevices();
  EXPECT_EQ(DeviceNames(*s), (std::vector<std::string>{"Desktop Window"}));
  X->DeleteClientList();  // no manager: the root's viewable children
  s->RefreshDevices();
  EXPECT_EQ(DeviceNames(*s),
            (std::vector<std::string>{"Desktop Window", "First: Window", "Second: Window"}));
}

TEST_F(DesktopX11, GrabsOneWindowCroppedAndScaledIntoABottomUpFrame) {
  auto w = PatternWindow();
  auto s = NewSource();
  FrameLog log;
  log.Attach(*s);
  SetOptions(*s, /*scale=*/false, /*cursor=*/false);
  s->SelectDevice(IndexOfWindow(*s, w->Id()));
  ASSERT_EQ(log.Frames.size(), 1u);  // the first grab happens inside OpenDevice
  const Frame& crop = log.Last();
  EXPECT_EQ(crop.Width, 640);
  EXPECT_EQ(crop.Height, 480);
  EXPECT_EQ(crop.FourCC, 0u);
  EXPECT_EQ(crop.Size, 640u * 480u * 3u);
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      uint32_t expected = 0;  // black around the window drawn at (170, 140)
      if (x >= 170 && x < 470 && y >= 140 && y < 340)
        expected = (x >= 320 && y < 240) ? kBlue : kRed;
      ASSERT_EQ(crop.At(x, y), expected) << x << "," << y;
    }

  SetOptions(*s, /*scale=*/true, /*cursor=*/false);
  s->Grab();
  ASSERT_EQ(log.Frames.size(), 2u);
  const Frame& scaled = log.Last();  // 640 x 427 at (0, 26)
  for (int32_t x = 0; x < 640; x += 7) {
    EXPECT_EQ(scaled.At(x, 25), 0u) << x;
    EXPECT_EQ(scaled.At(x, 453), 0u) << x;
    EXPECT_EQ(scaled.At(x, 26), x < 320 ? kRed : kBlue) << x;
    EXPECT_EQ(scaled.At(x, 452), kRed) << x;
  }
  EXPECT_EQ(scaled.At(319, 238), kRed);  // the blue quarter ends half-way across and down
  EXPECT_EQ(scaled.At(321, 238), kBlue);
  EXPECT_EQ(scaled.At(321, 241), kRed);
}

TEST_F(DesktopX11, GrabsTheWholeDesktopWithTheWorkedGeometry) {
  // Four quadrants meeting at (960, 540) and markers at the corners of the centre 640 x 480.
  TTestWindow tl(*X, SolidWindow(0, 0, 960, 540, kRed)),
      tr(*X, SolidWindow(960, 0, 960, 540, kGreen));
  TTestWindow bl(*X, SolidWindow(0, 540, 960, 540, kBlue)),
      br(*X, SolidWindow(960, 540, 960, 540, kWhite));
  TTestWindow m1(*X, SolidWindow(640, 300, 10, 10, kYellow)),
      m2(*X, SolidWindow(1270, 770, 10, 10, kCyan));
  TTestWindow m3(*X, SolidWindow(0, 0, 30, 30, kMagenta));
  auto s = NewSource();
  FrameLog log;
  log.Attach(*s);
  SetOptions(*s, /*scale=*/true, /*cursor=*/false);
  s->SelectDeviceByName("Desktop Window");
  ASSERT_EQ(log.Frames.size(), 1u);
  const Frame& scaled = log.Last();
  auto quadrant = [](int32_t x, int32_t y) {
    return y < 240 ? (x < 320 ? kRed : kGreen) : (x < 320 ? kBlue : kWhite);
  };
  for (int32_t x = 0; x < 640; ++x) {
    for (int32_t y = 0; y < 60; ++y) ASSERT_EQ(scaled.At(x, y), 0u) << x << "," << y;
    for (int32_t y = 420; y < 480; ++y) ASSERT_EQ(scaled.At(x, y), 0u) << x << "," << y;
  }
  EXPECT_EQ(scaled.At(0, 60), kMagenta);  // the 30 x 30 marker shrinks to 10 x 10
  EXPECT_EQ(scaled.At(9, 69), kMagenta);
  EXPECT_EQ(scaled.At(10, 70), kRed);
  for (auto [x, y] : std::vector<std::pair<int, int>>{
           {100, 100}, {319, 239}, {320, 239}, {319, 240}, {320, 240}, {639, 419}})
    EXPECT_EQ(scaled.At(x, y), quadrant(x, y)) << x << "," << y;

  SetOptions(*s, /*scale=*/false, /*cursor=*/false);
  s->Grab();
  const Frame& crop = log.Last();  // the desktop from (640, 300) at 1:1
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      uint32_t expected = quadrant(x, y);
      if (x < 10 && y < 10) expected = kYellow;
      if (x >= 630 && y >= 470) expected = kCyan;
      ASSERT_EQ(crop.At(x, y), expected) << x << "," << y;
    }
}

TEST_F(DesktopX11, SharedMemoryAndPlainGrabsAgreeAndBlackenWhatIsOffScreen) {
  TTestWindow tl(*X, SolidWindow(0, 0, 100, 100, kGreen)),
      m(*X, SolidWindow(10, 20, 5, 5, kYellow));
  auto display = x11::TX11Display::Open(Server->Name());
  ASSERT_NE(display, nullptr);
  x11::TX11ScreenGrabber shm(*display), plain(*display, /*allowSharedMemory=*/false);
  x11::TBitmap32 a, b;
  for (const x11::TRect& r :
       std::vector<x11::TRect>{{-50, -30, 300, 200}, {1800, 1000, 300, 200}}) {
    ASSERT_TRUE(shm.Grab(r, a));
    ASSERT_TRUE(plain.Grab(r, b));
    EXPECT_EQ(a.Width, r.Width);
    EXPECT_EQ(a.Height, r.Height);
    EXPECT_EQ(a.Pixels, b.Pixels);
  }
  EXPECT_TRUE(shm.UsingSharedMemory());
  EXPECT_FALSE(plain.UsingSharedMemory());
  ASSERT_TRUE(shm.Grab({-50, -30, 300, 200}, a));
  EXPECT_EQ(a.At(0, 0), 0u);    // off screen
  EXPECT_EQ(a.At(49, 29), 0u);  // still off screen
  EXPECT_EQ(a.At(50, 30), kGreen);
  EXPECT_EQ(a.At(60, 50), kYellow);
  EXPECT_EQ(a.At(60, 50), X->ScreenPixel(10, 20));
  // A rectangle wholly off the screen is all black; an empty one is refused.
  ASSERT_TRUE(shm.Grab({-500, -500, 20, 20}, a));
  for (uint32_t p : a.Pixels) EXPECT_EQ(p, 0u);
  EXPECT_FALSE(shm.Grab({0, 0, 0, 10}, a));
  EXPECT_EQ(a.Width, 20);
}

TEST_F(DesktopX11, DrawsTheCursorOnlyWhenAskedAndOnlyOverTheWindow) {
  TTestWindow w(*X, {100, 100, 400, 300, kGrey, "OrvistaProbe", "Cursor"});
  w.SetSolidCursor(kRed, 4, 4);
  auto s = NewSource();
  FrameLog log;
  log.Attach(*s);
  SetOptions(*s, /*scale=*/false, /*cursor=*/true);
  X->WarpPointer(200, 150);  // hot spot there: the 16 x 16 image starts at (196, 146)
  s->SelectDevice(IndexOfWindow(*s, w.Id()));
  ASSERT_EQ(log.Frames.size(), 1u);
  // The window lands at (120, 90); the cursor at window (96, 46), i.e. output (216, 136).
  const Frame& with = log.Last();
  for (int32_t y = 90; y < 390; ++y)
    for (int32_t x = 120; x < 520; ++x) {
      const bool cursor = x >= 216 && x < 232 && y >= 136 && y < 152;
      ASSERT_EQ(with.At(x, y), cursor ? kRed : kGrey) << x << "," << y;
    }

  SetOptions(*s, /*scale=*/false, /*cursor=*/false);
  s->Grab();
  EXPECT_EQ(log.Last().At(220, 140), kGrey);
  EXPECT_EQ(log.Last().At(216, 136), kGrey);

  // The pointer over another part of the screen leaves the window's picture as it is.
  const std::vector<uint8_t> plain = log.Last().Bytes;
  SetOptions(*s, /*scale=*/false, /*cursor=*/true);
  X->WarpPointer(700, 700);
  s->Grab();
  EXPECT_EQ(log.Last().Bytes, plain);
  X->WarpPointer(95, 95);  // the cursor image overlaps the window's top-left corner by 7 x 7
  s->Grab();
  EXPECT_NE(log.Last().Bytes, plain);
}

TEST_F(DesktopX11, AWindowClosedAfterListingNeverEndsTheProcess) {
  auto w = PatternWindow();
  TTestWindow other(*X, {600, 400, 80, 60, kGreen, "OrvistaProbe", "Other"});
  auto s = NewSource();
  FrameLog log;
  log.Attach(*s);
  SetOptions(*s, /*scale=*/false, /*cursor=*/false);
  s->SelectDevice(IndexOfWindow(*s, w->Id()));
  ASSERT_EQ(log.Frames.size(), 1u);
  const std::vector<uint8_t> last = log.Last().Bytes;

  // Closed while open: the last picture is delivered again.
  w->Destroy();
  s->Grab();
  s->Grab();
  ASSERT_EQ(log.Frames.size(), 3u);
  EXPECT_EQ(log.Frames[1].Bytes, last);
  EXPECT_EQ(log.Frames[2].Bytes, last);

  // Closed between listing and choosing: nothing to show, and not the previous window's picture.
  const int32_t otherIndex = IndexOfWindow(*s, other.Id());
  other.Destroy();
  s->SelectDevice(otherIndex);
  s->Grab();
  EXPECT_EQ(log.Frames.size(), 3u);
  // The connection is still usable afterwards.
  s->RefreshDevices();
  EXPECT_EQ(IndexOfWindow(*s, other.Id()), -1);
  s->SelectDeviceByName("Desktop Window");
  EXPECT_EQ(log.Frames.size(), 4u);
}

TEST_F(DesktopX11, ARefreshWhileOpenKeepsCapturingTheChosenWindow) {
  TTestWindow a(*X, {100, 100, 200, 100, kRed, "OrvistaProbe", "A"});
  TTestWindow b(*X, {400, 100, 200, 100, kGreen, "OrvistaProbe", "B"});
  auto s = NewSource();
  FrameLog log;
  log.Attach(*s);
  SetOptions(*s, /*scale=*/false, /*cursor=*/false);
  s->SelectDeviceByName("OrvistaProbe: A");
  ASSERT_EQ(s->CurrentDevice(), 1);
  EXPECT_EQ(log.Last().At(320, 240), kRed);
  a.Raise();  // the stacking order, and so the listing order, changes
  s->RefreshDevices();
  ASSERT_EQ(s->GetDevice(1).Name, "OrvistaProbe: B");
  EXPECT_EQ(s->CurrentDevice(), 1);
  s->Grab();
  EXPECT_EQ(log.Last().At(320, 240), kRed);
}

TEST_F(DesktopX11, GrabTimerPausesWhileAFrameIsDeliveredAndStopsWithTheDevice) {
  auto w = PatternWindow();
  auto s = NewSource();
  SetOptions(*s, /*scale=*/true, /*cursor=*/false);
  FrameLog log;
  log.Attach(*s);
  std::vector<bool> timerActiveInHandler;
  std::vector<std::chrono::steady_clock::time_point> starts, ends;
  log.OnEach = [&] {
    starts.push_back(std::chrono::steady_clock::now());
    timerActiveInHandler.push_back(s->GrabTimerActive());
    s->Grab();  // re-entry from the handler is ignored
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // slow processing
    ends.push_back(std::chrono::steady_clock::now());
  };
  s->SelectDevice(IndexOfWindow(*s, w->Id()));
  EXPECT_TRUE(s->GrabTimerActive());
  ASSERT_TRUE(WaitUntil([&] { return log.Frames.size() >= 4; }));
  for (bool active : timerActiveInHandler) EXPECT_FALSE(active);
  for (size_t i = 1; i < starts.size(); ++i) {
    // The next grab comes one interval after the previous delivery ended, not queued behind it.
    EXPECT_GE(starts[i] - ends[i - 1], std::chrono::milliseconds(95)) << i;
  }

  // Stop from inside the handler: no grab afterwards, the timer stays off.
  log.OnEach = [&] { s->Stop(); };
  ASSERT_TRUE(WaitUntil([&] { return s->CurrentDevice() == -1; }));
  const size_t count = log.Frames.size();
  ProcessEventsFor(350);
  EXPECT_EQ(log.Frames.size(), count);
  EXPECT_FALSE(s->GrabTimerActive());

  // Start reopens the same window and frames flow again.
  log.OnEach = nullptr;
  s->Start();
  ASSERT_TRUE(WaitUntil([&] { return log.Frames.size() >= count + 3; }));
}

TEST_F(DesktopX11, ChoosingThe320x240ItemInTheDialogMakesTheNextFrameThatSize) {
  auto w = PatternWindow();
  auto s = NewSource();
  s->SetOptionsDialog(
      [](TzelDesktopVideoAquisitionOptions& o) { return RunDesktopOptionsDialog(o); });
  FrameLog log;
  log.Attach(*s);
  s->SelectDevice(IndexOfWindow(*s, w->Id()));
  ASSERT_EQ(log.Last().Width, 640);

  auto onDialog = [](std::function<void(Tfrm_zelDesktopVideoAquisitionSRCDLG&)> act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
      if (auto* d = dynamic_cast<Tfrm_zelDesktopVideoAquisitionSRCDLG*>(
              QApplication::activeModalWidget())) {
        poll->stop();
        poll->deleteLater();
        act(*d);
      }
    });
    poll->start(5);
  };
  // Cancel after changing everything: the frames stay as they were.
  onDialog([](auto& d) {
    d.cb_CaptureResolution->setCurrentIndex(0);
    d.rb_Crop->click();
    d.btn_Cancel->click();
  });
  s->ShowSettingsDialogByName("Video Format");
  s->Grab();
  EXPECT_EQ(log.Last().Width, 640);
  EXPECT_EQ(log.Last().At(0, 0), 0u);  // still scaled: black bar above the window
  EXPECT_EQ(log.Last().At(5, 30), kRed);

  onDialog([](auto& d) {
    d.cb_CaptureResolution->setCurrentIndex(0);
    d.btn_OK->click();
  });
  s->ShowSettingsDialogByName("Video Format");
  s->Grab();
  EXPECT_EQ(log.Last().Width, 320);
  EXPECT_EQ(log.Last().Height, 240);
  EXPECT_EQ(log.Last().Size, 320u * 240u * 3u);
  EXPECT_EQ(log.Last().Bytes.size(), 320u * 240u * 3u);
  EXPECT_EQ(log.Last().At(5, 20), kRed);  // 320 x 213 at (0, 13)
  EXPECT_EQ(log.Last().At(5, 12), 0u);
}

TEST_F(DesktopX11, EveryGrabReachesTheTapAsTheFrameEventHasItAlsoWithoutAHandler) {
  auto w = PatternWindow();
  auto s = NewSource();
  FrameLog log;
  log.Attach(*s);
  test::TCountingTap tap(/*keepBytes=*/true);
  s->SetFrameTap(&tap);
  s->SelectDevice(IndexOfWindow(*s, w->Id()));
  s->Grab();
  s->Grab();
  auto taken = tap.Taken();
  ASSERT_EQ(taken.size(), 3u);
  ASSERT_EQ(log.Frames.size(), 3u);
  for (size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].Width, log.Frames[i].Width);
    EXPECT_EQ(taken[i].Height, log.Frames[i].Height);
    EXPECT_EQ(taken[i].FourCC, 0u);  // bottom-up BGR
    EXPECT_EQ(taken[i].Bytes, log.Frames[i].Bytes);
  }
  // A recording needs no frame handler; after the tap is gone a grab reaches nothing.
  s->SetOnFrame(nullptr);
  s->Grab();
  EXPECT_EQ(tap.Count(), 4u);
  s->SetFrameTap(nullptr);
  s->Grab();
  EXPECT_EQ(tap.Count(), 4u);
  EXPECT_EQ(tap.Taken().back().Bytes, taken.back().Bytes);
}

TEST_F(DesktopX11, AGrabWhoseHandlerThrowsIsReportedOnceAndGrabbingGoesOn) {
  auto w = PatternWindow();
  auto s = NewSource();
  std::vector<std::string> errors;
  s->SetOnError([&](const std::string& m) { errors.push_back(m); });
  int calls = 0;
  FrameLog log;
  log.Attach(*s);
  log.OnEach = [&] {
    if (++calls <= 2) throw std::runtime_error("queue full");
  };
  testing::internal::CaptureStderr();
  s->SelectDevice(IndexOfWindow(*s, w->Id()));  // the first grab fails
  EXPECT_TRUE(s->GrabTimerActive());
  s->Grab();  // fails again: not reported again
  s->Grab();
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, std::vector<std::string>{"Desktop Video Acquisition: queue full"});
  EXPECT_EQ(log.Frames.size(), 3u);
  EXPECT_EQ(log.Last().At(320, 240), kRed);
  EXPECT_TRUE(s->GrabTimerActive());
  // Nothing on the terminal; what is captured is told by DeviceInfo instead.
  EXPECT_EQ(printed, "");
  EXPECT_NE(s->DeviceInfo().find("300x200 at (50,60)"), std::string::npos) << s->DeviceInfo();
  s->Stop();
  EXPECT_EQ(s->DeviceInfo(), "");
}

TEST_F(DesktopX11, HundredsOfGrabsLeaveXResourcesAndMemoryFlat) {
  TTestWindow w(*X, {100, 100, 400, 300, kGrey, "OrvistaProbe", "Leak"});
  w.SetSolidCursor(kRed, 4, 4);
  TTestWindow preview(*X, SolidWindow(900, 100, 322, 257, kWhite));
  auto s = NewSource();
  FrameLog log;
  log.Attach(*s);
  SetOptions(*s, /*scale=*/true, /*cursor=*/true);
  s->SetPreviewSurfaceFactory(x11::MakeX11PreviewSurfaceFactory(Server->Name()));
  s->SetPreviewWindow(preview.Id(), 1, 16, 320, 240);
  X->WarpPointer(300, 250);
  s->SelectDevice(IndexOfWindow(*s, w.Id()));
  for (int i = 0; i < 20; ++i) s->Grab();  // warm up caches and buffers
  ASSERT_EQ(log.Frames.size(), 21u);
  size_t frames = 0;
  s->SetOnFrame([&](int32_t, int32_t, uint32_t, const uint8_t*, uint32_t) { ++frames; });

  const long resources = X->ServerResourceCount();
  const size_t heap = test::LiveHeapBytes();
  const int segments = test::AttachedSharedMemorySegments();
  for (int i = 0; i < 400; ++i) s->Grab();
  EXPECT_EQ(frames, 400u);
  EXPECT_EQ(X->ServerResourceCount(), resources);
  EXPECT_EQ(test::AttachedSharedMemorySegments(), segments);
  EXPECT_LT(test::LiveHeapBytes(), heap + 16 * 1024) << "heap grew from " << heap;
  // The preview shows the window scaled to 320 x 240 with the red cursor over it: both were
  // drawn on every grab.
  EXPECT_EQ(X->WindowPixel(preview.Id(), 0, 0), kWhite);
  EXPECT_EQ(X->WindowPixel(preview.Id(), 1, 16), kGrey);
  EXPECT_EQ(X->WindowPixel(preview.Id(), 1 + 162, 16 + 122), kRed);
}

// On the display the tests run on: a Qt top-level window is listed with its title, and the
// preview is shown on a surface of its own inside a real Qt widget.
TEST(DesktopX11Qt, ListsAQtWindowAndShowsThePreviewInsideAQtWidget) {
  QWidget top;
  top.setWindowTitle(QStringLiteral("Orvista probe \u2013 Qt"));
  top.setGeometry(40, 40, 200, 100);
  top.show();
  ASSERT_TRUE(WaitUntil([&] { return top.isVisible() && top.windowHandle()->isExposed(); }));
  TzelDesktopVideoAquisitionLayer s;
  ASSERT_TRUE(s.HasDisplay());
  s.RefreshDevices();
  const int32_t index = IndexOfWindow(s, static_cast<uint32_t>(top.winId()));
  ASSERT_GE(index, 1);
  const std::string name = s.GetDevice(index).Name;
  const std::string suffix = ": Orvista probe \xE2\x80\x93 Qt";
  ASSERT_GT(name.size(), suffix.size());
  EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix);

  // A tool window of the program (histogram, magnifier) is listed only while it is shown.
  QWidget tool(&top, Qt::Tool | Qt::FramelessWindowHint);
  tool.setWindowTitle(QStringLiteral("Orvista probe tool"));
  tool.setGeometry(300, 40, 120, 80);
  tool.show();
  ASSERT_TRUE(WaitUntil([&] { return tool.windowHandle() && tool.windowHandle()->isExposed(); }));
  s.RefreshDevices();
  EXPECT_GE(IndexOfWindow(s, static_cast<uint32_t>(tool.winId())), 1);
  tool.hide();
  s.RefreshDevices();
  EXPECT_EQ(IndexOfWindow(s, static_cast<uint32_t>(tool.winId())), -1);

  TXConnection x(std::getenv("DISPLAY"));
  TTestWindow red(x, {600, 500, 300, 200, kRed, "OrvistaProbe", "Preview source"});
  QWidget panel;
  panel.setGeometry(300, 300, 321, 256);
  panel.setAutoFillBackground(true);
  QPalette palette = panel.palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 255));
  panel.setPalette(palette);
  panel.show();
  ASSERT_TRUE(WaitUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
  ProcessEventsFor(100);  // let Qt paint the panel before the preview covers it

  s.RefreshDevices();
  s.SetPreviewSurfaceFactory(x11::MakeX11PreviewSurfaceFactory());
  s.SetPreviewWindow(static_cast<TNativeWindow>(panel.winId()), 1, 16, 320, 240);
  SetOptions(s, /*scale=*/false, /*cursor=*/false);
  red.Raise();
  s.SelectDevice(IndexOfWindow(s, red.Id()));  // no frame handler: it still paints the preview
  x.Sync();
  const uint32_t panelId = static_cast<uint32_t>(panel.winId());
  EXPECT_EQ(x.WindowPixel(panelId, 0, 0), kBlue);              // outside the preview rectangle
  EXPECT_EQ(x.WindowPixel(panelId, 1, 16), 0u);                // black corner of the output
  EXPECT_EQ(x.WindowPixel(panelId, 1 + 160, 16 + 120), kRed);  // the window in the middle
  EXPECT_EQ(x.WindowPixel(panelId, 1 + 84, 16 + 120), 0u);     // left of the window
  EXPECT_EQ(x.WindowPixel(panelId, 1 + 86, 16 + 120), kRed);
  // The picture is on the source's own child window at the preview rectangle, not on the panel.
  const std::vector<uint32_t> children = x.Children(panelId);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(x.WindowPixel(children[0], 160, 120), kRed);
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(x.Dpy(), children[0], &a));
  EXPECT_EQ(a.x, 1);
  EXPECT_EQ(a.y, 16);
  EXPECT_EQ(a.width, 320);
  EXPECT_EQ(a.height, 240);
  EXPECT_EQ(a.map_state, IsViewable);

  // Stopped, the surface hides and the panel shows through again.
  s.Stop();
  ASSERT_TRUE(XGetWindowAttributes(x.Dpy(), children[0], &a));
  EXPECT_EQ(a.map_state, IsUnmapped);
  EXPECT_TRUE(WaitUntil([&] { return x.WindowPixel(panelId, 1 + 160, 16 + 120) == kBlue; }));
}

}  // namespace
}  // namespace orvista
