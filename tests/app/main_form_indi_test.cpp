// The main window over the program's own sources with an INDI server in the settings: the
// server's camera is listed at start-up under the fourth header, picking it runs frames and
// shows its two settings buttons, and the server the settings name is kept at close.
#include <gtest/gtest.h>

#include <QComboBox>

#include "app/device_list_box.h"
#include "app/program_sources.h"
#include "indi_test_server.h"
#include "main_form_test_support.h"
#include "output/orvista_settings.h"

namespace orvista {
namespace {

using namespace test;

TEST(MainFormIndi, TheSettingsServersCameraListsAtStartUpAndRuns) {
  indi::test::TIndiTestServer server;
  ASSERT_TRUE(server.Running()) << server.Failure();
  TTestHome home;
  TOrvistaSettings settings = DefaultSettings(home.Folders);
  settings.IndiServerHost = "localhost";
  settings.IndiServerPort = server.Port();
  SaveSettings(SettingsFilePath(SettingsFolder(home.Folders)), settings);
  {
    Tfrm_MainForm window(CreateProgramSources(), home.Folders);
    ShowAndWait(window);
    auto* box = Child<TzelDeviceListBox>(window, "cb_Devices");
    const int desktop = box->findText(QStringLiteral("\tDesktop Video Acquisition"));
    const int header = box->findText(QStringLiteral("\tINDI Camera Acquisition"));
    const int camera = box->findText(QStringLiteral("CCD Simulator"));
    ASSERT_GT(desktop, 0);
    ASSERT_GT(header, desktop);
    ASSERT_EQ(camera, header + 1);
    EXPECT_EQ(box->itemText(camera + 1).toStdString(),
              "INDI server localhost:" + std::to_string(server.Port()) + "...");

    PickDeviceWithMouse(window, camera);
    ASSERT_NE(window.Sources().OpenSource(), nullptr);
    EXPECT_EQ(window.Sources().OpenSource()->Name(), "INDI Camera Acquisition");
    EXPECT_TRUE(Child<QWidget>(window, "btn_CaptureSource")->isVisible());
    EXPECT_TRUE(Child<QWidget>(window, "btn_CaptureFormat")->isVisible());
    ASSERT_TRUE(WaitFor([&] { return window.Processor().FrameCount() >= 2; }, 20000));
  }
  // Closing saved the settings with the server in them.
  TOrvistaSettings saved = LoadStartupSettings(home.Folders).Settings;
  EXPECT_EQ(saved.IndiServerPort, server.Port());
}

}  // namespace
}  // namespace orvista
