// The device list of the main window: header lines per source, picking devices with the mouse
// and the keys, refreshing while a device runs, the settings buttons, and the real desktop source
// delivering into the screen image with its preview in the preview panel.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QWindow>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/device_list_box.h"
#include "capture/desktop_source.h"
#include "main_form_test_support.h"
#include "platform/x11/x11_preview_surface.h"

// After Qt: Xlib defines macros (None, Bool, KeyPress) that Qt headers use as names.
#include <X11/Xlib.h>

namespace orvista {
namespace {

using namespace test;

QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

TEST(MainFormDevices, EverySourceListsUnderItsHeaderLineAndNothingIsChosenAtStart) {
  TScriptedWindow w;
  auto* box = Child<QComboBox>(*w.Window, "cb_Devices");
  EXPECT_EQ(Items(*box),
            (QStringList{"\tCameras", "Camera A", "Camera B", "\tGraph", "\tScreens", "Screen 1"}));
  EXPECT_EQ(box->currentIndex(), -1);
  // Both settings buttons do nothing before a device was chosen.
  w.Screens->AddSettingsDialog("Video Format", TzelVideoSettingsDialog::kCaptureFormat);
  Click(Child(*w.Window, "btn_CaptureSource"));
  Click(Child(*w.Window, "btn_CaptureFormat"));
  EXPECT_TRUE(w.Screens->ShownDialogs.empty());
}

TEST(MainFormDevices, PickingDevicesWithTheMouse) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  w.Cameras->AddSettingsDialog("Video Source", TzelVideoSettingsDialog::kImageSettings);
  w.Cameras->AddSettingsDialog("Video Format", TzelVideoSettingsDialog::kCaptureFormat);
  w.Screens->AddSettingsDialog("Video Format", TzelVideoSettingsDialog::kCaptureFormat);
  auto* source = Child(window, "btn_CaptureSource");
  auto* format = Child(window, "btn_CaptureFormat");

  PickDeviceWithMouse(window, 2);  // "Camera B"
  EXPECT_EQ(w.Cameras->CurrentDevice(), 1);
  EXPECT_EQ(w.Cameras->OpenCalls, (std::vector<int32_t>{1}));
  EXPECT_TRUE(source->isVisible());
  EXPECT_TRUE(format->isVisible());
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 100, 128, 128));
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 100, 128, 128));
  EXPECT_EQ(Child<QLabel>(window, "lbl_FrameCount")->text(), QStringLiteral("2"));
  Click(source);
  Click(format);
  EXPECT_EQ(w.Cameras->ShownDialogs, (std::vector<int32_t>{0, 1}));

  // A header line changes nothing: the device keeps running.
  PickDeviceWithMouse(window, 3);  // "\tGraph"
  EXPECT_EQ(w.Cameras->CurrentDevice(), 1);
  EXPECT_TRUE(w.Cameras->CloseCalls.empty());
  EXPECT_EQ(window.Processor().FrameCount(), 2);

  // The open device picked again is closed and opened again, and the count starts over.
  PickDeviceWithMouse(window, 2);
  EXPECT_EQ(w.Cameras->CloseCalls, (std::vector<int32_t>{1}));
  EXPECT_EQ(w.Cameras->OpenCalls, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(window.Processor().FrameCount(), 0);

  // Another source's device: the first is stopped, only the dialogs it offers are shown.
  PickDeviceWithMouse(window, 5);  // "Screen 1"
  EXPECT_EQ(w.Cameras->CurrentDevice(), -1);
  EXPECT_EQ(w.Screens->CurrentDevice(), 0);
  EXPECT_FALSE(source->isVisible());
  EXPECT_TRUE(format->isVisible());
  Click(format);
  EXPECT_EQ(w.Screens->ShownDialogs, (std::vector<int32_t>{0}));
}

TEST(MainFormDevices, RefreshKeepsTheRunningDeviceAndItsSelection) {
  TScriptedWindow w;
  auto* box = Child<QComboBox>(*w.Window, "cb_Devices");
  box->setFocus();
  for (int i = 0; i < 3; ++i) QTest::keyClick(box, Qt::Key_Down);  // header, A, B
  ASSERT_EQ(w.Cameras->CurrentDevice(), 1);
  const std::vector<int32_t> opened = w.Cameras->OpenCalls;
  const std::vector<int32_t> closed = w.Cameras->CloseCalls;

  // A new camera appears before it: the same text under the same source is chosen again.
  w.Cameras->DeviceNames = {"Camera 0", "Camera A", "Camera B"};
  Click(Child(*w.Window, "btn_RefreshDevices"));
  EXPECT_EQ(box->currentText(), QStringLiteral("Camera B"));
  EXPECT_EQ(box->currentIndex(), 3);
  EXPECT_EQ(w.Cameras->OpenCalls, opened);
  EXPECT_EQ(w.Cameras->CloseCalls, closed);

  // When it is gone from the list, nothing is selected and the device still runs.
  w.Cameras->DeviceNames = {"Camera 0"};
  Click(Child(*w.Window, "btn_RefreshDevices"));
  EXPECT_EQ(box->currentIndex(), -1);
  EXPECT_EQ(w.Cameras->CurrentDevice(), 1);
  EXPECT_EQ(w.Cameras->OpenCalls, opened);
  EXPECT_EQ(w.Cameras->CloseCalls, closed);
}

TEST(MainFormDevices, TwoDevicesOfTheSameNameOpenTheOneChosen) {
  TTestHome home;
  auto named = std::make_unique<TNamedSource>(
      "Screens", std::vector<std::string>{"XTerm: bash", "XTerm: bash"});
  TNamedSource* screens = named.get();
  TzelSourceSet sources;
  sources.Add(std::move(named));
  Tfrm_MainForm window(std::move(sources), home.Folders);
  ShowAndWait(window);
  PickDeviceWithMouse(window, 2);
  EXPECT_EQ(screens->CurrentDevice(), 1);
}

// The 16-bit shift and debayering come from Orvista.xml into the queue at start; the format
// dialogs reach them through the dialog parents the window hands the sources, and a change goes
// to the queue and into the file saved at close.
TEST(MainFormDevices, TheRawFormatChoiceGoesFromTheSettingsToTheQueueAndBack) {
  TTestHome home;
  const std::string file = home.SettingsFolder + "/Orvista.xml";
  {
    std::ofstream(file) << "<Orvista><RawShift16>3</RawShift16>"
                           "<DebayerMethod>EdgeAware</DebayerMethod></Orvista>";
  }
  TzelDialogParents parents;
  TzelSourceSet sources;
  sources.Add(std::make_unique<TNamedSource>("Cameras", std::vector<std::string>{"Camera 0"}),
              [&parents](const TzelDialogParents& given) { parents = given; });
  {
    Tfrm_MainForm window(std::move(sources), home.Folders);
    ShowAndWait(window);
    EXPECT_EQ(window.Processor().RawDecodeOptions().Shift16, 3);
    EXPECT_EQ(window.Processor().RawDecodeOptions().Debayer, TDebayerMethod::EdgeAware);
    ASSERT_TRUE(parents.RawDecodeOptions && parents.SetRawDecodeOptions);
    EXPECT_EQ(parents.RawDecodeOptions().Shift16, 3);
    TRawDecodeOptions chosen;
    chosen.Shift16 = 6;
    chosen.Debayer = TDebayerMethod::Bilinear;
    parents.SetRawDecodeOptions(chosen);
    EXPECT_EQ(window.Processor().RawDecodeOptions().Shift16, 6);
    EXPECT_EQ(window.Settings().RawShift16, 6);
    EXPECT_EQ(window.Settings().DebayerMethod, kDebayerBilinear);
    Click(Child(window, "btn_theme_close"));  // closes the window, which saves
  }
  std::ifstream in(file);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("<RawShift16>6</RawShift16>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<DebayerMethod>Bilinear</DebayerMethod>"), std::string::npos) << saved;
}

TEST(MainFormDevices, SourceErrorsAndFrameErrorsAreShown) {
  TScriptedWindow w;
  Tfrm_MainForm& window = *w.Window;
  auto* status = Child<QLabel>(window, "lbl_Status");
  PickDeviceWithMouse(window, 1);
  w.Cameras->RunEntry([] { throw std::runtime_error("the camera stopped answering"); });
  EXPECT_EQ(status->text(), QStringLiteral("Cameras: the camera stopped answering"));
  w.Cameras->SetDeviceInfo("Camera A, 640x480");
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 100, 128, 128));
  EXPECT_EQ(status->text(), QStringLiteral("Cameras: the camera stopped answering"));
  // Another pick clears the error and names the device; what arrives from it shows with its
  // first frame (not the source's own description).
  PickDeviceWithMouse(window, 2);
  EXPECT_EQ(status->text(), QStringLiteral("Camera B"));
  w.Cameras->SetDeviceInfo("Camera B, 320x240");
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 100, 128, 128));
  EXPECT_EQ(status->text(), QStringLiteral("Camera B: YUY2 64x48"));

  // An unknown format shows the error label until a frame of a known format comes.
  auto* error = Child<QLabel>(window, "lbl_CaptureError");
  w.Cameras->Deliver({64, 48, 0x34363248u, std::vector<uint8_t>(64 * 48 * 3 / 2)});  // H264
  EXPECT_TRUE(error->isVisible());
  EXPECT_TRUE(error->text().startsWith(QStringLiteral("FOURCC NOT SUPPORTED: (0x34363248)H264")))
      << error->text().toStdString();
  w.Cameras->Deliver(MakeYUY2Frame(64, 48, 100, 128, 128));
  EXPECT_FALSE(error->isVisible());
}

struct XLink {
  Display* D = XOpenDisplay(std::getenv("DISPLAY"));
  ~XLink() {
    if (D) XCloseDisplay(D);
  }
  std::vector<::Window> Children(::Window w) const {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    std::vector<::Window> result;
    if (XQueryTree(D, w, &root, &parent, &children, &count))
      result.assign(children, children + count);
    if (children) XFree(children);
    return result;
  }
};

// The real desktop source: its entry shows only the format button, its frames reach the screen
// image, and its preview is a window of its own at the preview rectangle of pnl_Capture.
TEST(MainFormDevices, DesktopEntryDeliversIntoTheScreenImage) {
  TTestHome home;
  auto source = std::make_unique<TzelDesktopVideoAquisitionLayer>();
  source->SetPreviewSurfaceFactory(x11::MakeX11PreviewSurfaceFactory());
  TzelDesktopVideoAquisitionLayer* desktop = source.get();
  TzelSourceSet sources;
  sources.Add(std::move(source));
  Tfrm_MainForm window(std::move(sources), home.Folders);
  ShowAndWait(window);
  auto* box = Child<QComboBox>(window, "cb_Devices");
  ASSERT_GE(box->count(), 2);
  EXPECT_EQ(box->itemText(0), QStringLiteral("\tDesktop Video Acquisition"));
  EXPECT_EQ(box->itemText(1), QStringLiteral("Desktop Window"));

  XLink x;
  ASSERT_NE(x.D, nullptr);
  const auto panel = static_cast<::Window>(Child(window, "pnl_Capture")->winId());
  const size_t before = x.Children(panel).size();

  PickDeviceWithMouse(window, 1);
  EXPECT_EQ(desktop->CurrentDevice(), 0);
  EXPECT_FALSE(Child(window, "btn_CaptureSource")->isVisible());
  EXPECT_TRUE(Child(window, "btn_CaptureFormat")->isVisible());
  ASSERT_TRUE(WaitFor([&] { return window.Processor().FrameCount() >= 3; }));
  EXPECT_EQ(window.Processor().Screen().size(), QSize(640, 480));
  // The desktop holds this window, which is not black.
  const QImage& screen = window.Processor().Screen();
  bool lit = false;
  for (int y = 0; y < screen.height() && !lit; y += 4)
    for (int x = 0; x < screen.width() && !lit; x += 4) lit = (screen.pixel(x, y) & 0xFFFFFFu) != 0;
  EXPECT_TRUE(lit);
  EXPECT_GE(Child<QLabel>(window, "lbl_FrameCount")->text().toInt(), 3);

  const std::vector<::Window> children = x.Children(panel);
  ASSERT_EQ(children.size(), before + 1);
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(x.D, children.back(), &a));
  EXPECT_EQ(QRect(a.x, a.y, a.width, a.height), Tfrm_MainForm::kPreviewRect);
  EXPECT_EQ(a.map_state, IsViewable);
}

}  // namespace
}  // namespace orvista
