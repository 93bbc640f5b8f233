// How the program window hosts its sources: their previews on surfaces of their own inside the
// preview panel, and their errors and device descriptions under it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <stdexcept>

#include "app/preview_window.h"
#include "capture/desktop_source.h"
#include "capture/pattern_source.h"
#include "platform/x11/x11_preview_surface.h"
#include "scripted_source.h"

// After Qt: Xlib defines macros (None, Bool, KeyPress) that Qt headers use as names.
#include <X11/Xlib.h>

namespace orvista {
namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(20);
  return done();
}

// A connection to the X server separate from Qt's, so the tests see the windows as the server
// holds them. D is null when the display cannot be opened, and must be checked before Children is
// called.
struct XLink {
  Display* D = XOpenDisplay(std::getenv("DISPLAY"));
  ~XLink() {
    if (D) XCloseDisplay(D);
  }
  // Lists the direct children of w in the server's stacking order, bottom first, so back() is the
  // topmost. A failed query gives an empty list.
  std::vector<::Window> Children(::Window w) const {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    std::vector<::Window> result;
    if (XQueryTree(D, w, &root, &parent, &children, &count))
      result.assign(children, children + count);
    // Xlib allocates the array, and leaves it null for a window without children.
    if (children) XFree(children);
    return result;
  }
};

TEST(PreviewWindowSources, TheDesktopPreviewIsAWindowOfItsOwnInThePreviewPanel) {
  std::vector<std::unique_ptr<TzelAbstractVideoAquisitionLayer>> sources;
  sources.push_back(std::make_unique<TzelPatternVideoAquisitionLayer>());
  sources.push_back(std::make_unique<TzelDesktopVideoAquisitionLayer>());
  const TPreviewSurfaceFactory surfaces = x11::MakeX11PreviewSurfaceFactory();
  // The factory is set while the sources are still held here, before the window takes them over.
  for (auto& source : sources) source->SetPreviewSurfaceFactory(surfaces);
  TPreviewWindow window(std::move(sources));
  window.show();
  ASSERT_TRUE(WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
  auto* panel = window.findChild<QWidget*>(QStringLiteral("pnl_Capture"));
  auto* status = window.findChild<QLabel*>(QStringLiteral("lbl_SourceStatus"));
  auto* devices = window.findChild<QComboBox*>();
  ASSERT_TRUE(panel && status && devices);
  EXPECT_EQ(panel->size(), QSize(321, 256));
  XLink x;
  ASSERT_NE(x.D, nullptr);
  // winId() makes Qt create a native window for the panel if it has none yet, so it has to come
  // before the children are counted.
  const auto panelWindow = static_cast<::Window>(panel->winId());
  // The baseline count: Qt may have native children of its own here, so the test looks for exactly
  // one more, not for a total.
  const size_t qtChildren = x.Children(panelWindow).size();
  // The pattern source runs first and has no preview of its own.
  EXPECT_EQ(status->text().toStdString(),
            "Synthetic pattern, 640x480, 24-bit RGB, a frame every 40 ms");

  devices->setCurrentIndex(1);  // "Desktop Window"
  std::vector<::Window> children = x.Children(panelWindow);
  ASSERT_EQ(children.size(), qtChildren + 1);
  const ::Window preview = children.back();  // the newest window is on top
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(x.D, preview, &a));
  // Positions are relative to the panel's window. The preview fills the 321x256 panel to its right
  // and bottom edges: 1 + 320 = 321 and 16 + 240 = 256.
  EXPECT_EQ(a.x, 1);
  EXPECT_EQ(a.y, 16);
  EXPECT_EQ(a.width, 320);
  EXPECT_EQ(a.height, 240);
  // Viewable is stricter than mapped: each ancestor must be mapped too.
  EXPECT_EQ(a.map_state, IsViewable);
  EXPECT_TRUE(status->text().startsWith(QStringLiteral("Capturing window 0x")))
      << status->text().toStdString();

  devices->setCurrentIndex(0);  // the desktop stops: its preview goes out of the way
  // The query succeeding shows that the preview window still exists after the switch; it is
  // unmapped, not destroyed.
  ASSERT_TRUE(XGetWindowAttributes(x.D, preview, &a));
  EXPECT_EQ(a.map_state, IsUnmapped);
}

TEST(PreviewWindowSources, ASourceErrorShowsUnderThePanelUntilAnotherDeviceIsPicked) {
  std::vector<std::unique_ptr<TzelAbstractVideoAquisitionLayer>> sources;
  sources.push_back(std::make_unique<test::TScriptedVideoSource>(
      std::vector<std::string>{"Camera A", "Camera B"}));
  // Taken before the move; the window then owns the source, so the pointer is good only while the
  // window lives.
  auto* scripted = static_cast<test::TScriptedVideoSource*>(sources[0].get());
  TPreviewWindow window(std::move(sources));
  auto* status = window.findChild<QLabel*>(QStringLiteral("lbl_SourceStatus"));
  auto* devices = window.findChild<QComboBox*>();
  ASSERT_TRUE(status && devices);
  // The exception does not reach the test: it comes back as status text, with the source's name in
  // front of the message.
  scripted->RunEntry([] { throw std::runtime_error("the camera stopped answering"); });
  EXPECT_EQ(status->text(), QStringLiteral("Scripted: the camera stopped answering"));
  scripted->SetDeviceInfo("Camera A, 640x480");
  // Neither a new device description nor a later entry that succeeds may replace the error.
  scripted->RunEntry([] {});
  EXPECT_EQ(status->text(), QStringLiteral("Scripted: the camera stopped answering"));

  // A combo box signals only a real change of index, so the test moves on to the second device
  // instead of setting the first again.
  devices->setCurrentIndex(1);
  EXPECT_EQ(status->text(), QString());
}

}  // namespace
}  // namespace orvista
