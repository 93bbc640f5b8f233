// The main window over the program's own sources, made and wired as the program makes them: the
// camera drivers, the camera graph with the sky simulator registered, the desktop.
#include <gtest/gtest.h>

#include "app/device_list_box.h"
#include "app/program_sources.h"
#include "main_form_test_support.h"

namespace orvista {
namespace {

using namespace test;

TEST(MainFormProgram, TheSkySimulatorListsUnderTheCameraGraphAndFramesFlow) {
  TTestHome home;
  Tfrm_MainForm window(CreateProgramSources(), home.Folders);
  InstallSourceDialogs(window);
  ShowAndWait(window);
  auto* box = Child<TzelDeviceListBox>(window, "cb_Devices");
  const int cameras = box->findText(QStringLiteral("\tVideo For Windows"));
  const int graph = box->findText(QStringLiteral("\tDirectX Video Acquisition"));
  const int sky = box->findText(QStringLiteral("Orvista Sky Simulator"));
  const int desktop = box->findText(QStringLiteral("\tDesktop Video Acquisition"));
  EXPECT_EQ(cameras, 0);
  ASSERT_GT(graph, cameras);
  ASSERT_GT(sky, graph);
  ASSERT_GT(desktop, sky);
  EXPECT_EQ(box->itemText(desktop + 1), QStringLiteral("Desktop Window"));

  PickDeviceWithMouse(window, sky);
  EXPECT_EQ(window.Source(1)->CurrentDevice(), box->Device(sky));
  ASSERT_TRUE(WaitFor([&] { return window.Processor().FrameCount() >= 3; }, 10000));
  EXPECT_EQ(window.Processor().Screen().size(),
            QSize(window.Processor().FrameWidth(), window.Processor().FrameHeight()));
  // The simulator states its formats: the format button leads to the camera graph's dialog.
  EXPECT_TRUE(Child(window, "btn_CaptureFormat")->isVisible());

  // Picking the desktop stops the camera graph.
  PickDeviceWithMouse(window, desktop + 1);
  EXPECT_EQ(window.Source(1)->CurrentDevice(), -1);
  EXPECT_EQ(window.Source(2)->CurrentDevice(), 0);
}

}  // namespace
}  // namespace orvista
