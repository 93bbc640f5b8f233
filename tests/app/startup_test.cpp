// Start-up's installation check: the main window starts normally only when this release is
// installed in the folder the program runs from; otherwise it shows the setup wizard or a message
// and the program ends (exit code 0) without the window ever being shown. And the update of an
// installation with the program just built, through the built installer tool.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>

#include "app/installation_update.h"
#include "main_form_test_support.h"
#include "product_info.h"
#include "setup/zel_setup.h"
#include "setup_sandbox.h"

namespace orvista::test {
namespace {

// What a message box shown during start-up said.
struct TShownBox {
  QString Title, Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  bool Shown = false;
};

// Records the next message box and dismisses it with the Return key.
void DismissNextMessage(TShownBox& box) {
  WhenDialogShows([&box](QWidget* dialog) {
    auto* message = qobject_cast<QMessageBox*>(dialog);
    ASSERT_NE(message, nullptr) << dialog->metaObject()->className();
    box = {message->windowTitle(), message->text(), message->icon(), true};
    QTest::keyClick(message, Qt::Key_Return);
  });
}

// Records and dismisses (Return key) every message box shown while it lives, so a message where
// none is expected fails the test instead of waiting for a click.
class TMessageCatcher {
 public:
  explicit TMessageCatcher(TShownBox& box) {
    Timer.setInterval(10);
    QObject::connect(&Timer, &QTimer::timeout, [&box] {
      auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!message || !message->isVisible()) return;
      box = {message->windowTitle(), message->text(), message->icon(), true};
      QTest::keyClick(message, Qt::Key_Return);
    });
    Timer.start();
  }

 private:
  QTimer Timer;
};

// The main window over one scripted source with one device, in home.
std::unique_ptr<Tfrm_MainForm> StartWindow(const TTestHome& home) {
  TzelSourceSet sources;
  sources.Add(std::make_unique<TScriptedVideoSource>());
  return std::make_unique<Tfrm_MainForm>(std::move(sources), home.Folders);
}

int DeviceCount(const Tfrm_MainForm& window) {
  return Child<QComboBox>(window, "cb_Devices")->count();
}

// The running release's version with its minor number moved by delta.
std::string VersionWithMinor(int major, int minor) {
  return std::to_string(major) + "." + std::to_string(minor) + "." +
         std::to_string(product::kVersionPatch) + ".0";
}

std::string RecordText(const std::string& version, const std::string& installPath) {
  TSetupDescription record{product::kMaker, product::kName, "Orvista", version, installPath};
  return SetupXmlText(record);
}

// The program ended during start-up: no window, nothing of the normal start done.
void ExpectEnded(const Tfrm_MainForm& window, int exitCode) {
  EXPECT_FALSE(window.StartupContinues());
  EXPECT_EQ(window.StartupExitCode(), exitCode);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(DeviceCount(window), 0);  // the sources were never asked for their devices
}

TEST(Startup, InstalledCopyStartsNormallyWithItsVersionShown) {
  TTestHome home;
  auto window = StartWindow(home);
  EXPECT_TRUE(window->StartupContinues());
  EXPECT_GT(DeviceCount(*window), 0);
  EXPECT_EQ(Child<QLabel>(*window, "lbl_VersionNumber")->text(),
            QStringLiteral("build number: ") + QString::fromLatin1(product::kVersion));
  // The label grows with its text: the whole version shows.
  auto* version = Child<QLabel>(*window, "lbl_VersionNumber");
  EXPECT_LE(version->fontMetrics().horizontalAdvance(version->text()), version->width());
}

// This release is installed: the recorded folder decides, compared as text with a trailing '/'.
TEST(Startup, ThisReleaseStartsOnlyFromTheRecordedFolder) {
  struct Case {
    std::string InstallPath;  // relative to the test home's root; "[ExePath]" kept as it is
    bool Starts;
  };
  const Case cases[] = {
      {"bin", true},
      {"bin/", true},
      {"[ExePath]", true},  // what the installer got: the path with its macros expanded
      {"Bin", false},       // letter case counts
      {"bin/sub", false},
      {"", false},
      // The installer tool installs into the normalised folder, and the running program knows
      // its folder by its real path: these name the same installed copy.
      {"sub/../bin", true},
      {"linked", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.InstallPath);
    TTestHome home;
    std::filesystem::create_directories(home.Temp / "bin");
    std::filesystem::create_directory_symlink(home.Temp / "bin", home.Temp / "linked");
    const std::string path = c.InstallPath.empty() || c.InstallPath[0] == '['
                                 ? c.InstallPath
                                 : home.Temp / c.InstallPath;
    WriteBytes(home.SettingsFolder + "/setup.xml", RecordText(product::kVersion, path));
    TShownBox box;
    TMessageCatcher catcher(box);
    auto window = StartWindow(home);
    EXPECT_EQ(window->StartupContinues(), c.Starts);
    EXPECT_EQ(box.Shown, !c.Starts);
    if (c.Starts) continue;
    ExpectEnded(*window, 0);
    EXPECT_TRUE(box.Shown);
    EXPECT_EQ(box.Icon, QMessageBox::Information);
    EXPECT_EQ(box.Title, QStringLiteral("zelnora.Orvista"));
    EXPECT_EQ(box.Text, QStringLiteral("The software is already installed on your system. If you "
                                       "wish to repair it, uninstall it first from the Control "
                                       "Panel."));
  }
}

TEST(Startup, OtherInstalledVersionsShowTheirMessageAndEnd) {
  const int major = product::kVersionMajor, minor = product::kVersionMinor;
  const std::string installed = "bin";
  const std::string noVersion =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<setup>\r\n  <Vendor>zelnora</Vendor>\r\n"
      "</setup>\r\n";
  struct Case {
    const char* Name;
    std::string Xml;  // empty: a record of Version
    std::string Version;
    QMessageBox::Icon Icon;
    QString Text;
  };
  const QString different = QStringLiteral(
      "zelnora.Orvista has determined that a different version of the software is already "
      "installed.");
  const Case cases[] = {
      {"other major", "", std::to_string(major + 1) + ".0.0.0", QMessageBox::Critical, different},
      {"no version", noVersion, "", QMessageBox::Critical, different},
      {"older release", "", VersionWithMinor(major, minor - 1), QMessageBox::Information,
       QStringLiteral("Please uninstall the previous version before updating")},
      {"newer release", "", VersionWithMinor(major, minor + 1), QMessageBox::Information,
       QStringLiteral("A more up to date version is already installed on your system")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestHome home;
    WriteBytes(home.SettingsFolder + "/setup.xml",
               c.Xml.empty() ? RecordText(c.Version, home.Temp / installed) : c.Xml);
    TShownBox box;
    DismissNextMessage(box);
    auto window = StartWindow(home);
    ExpectEnded(*window, 0);
    EXPECT_TRUE(box.Shown);
    EXPECT_EQ(box.Icon, c.Icon);
    EXPECT_EQ(box.Title, QStringLiteral("zelnora.Orvista"));
    EXPECT_EQ(box.Text, c.Text);
  }
}

// A record that cannot be read is reported with its place, and the program ends with a failure.
TEST(Startup, UnreadableRecordIsReportedAndEndsWithAFailure) {
  TTestHome home;
  const std::string record = home.SettingsFolder + "/setup.xml";
  WriteBytes(record, "<setup><Version>1.0");  // cut short
  TShownBox box;
  DismissNextMessage(box);
  auto window = StartWindow(home);
  ExpectEnded(*window, 1);
  EXPECT_EQ(box.Icon, QMessageBox::Critical);
  EXPECT_TRUE(box.Text.contains(QString::fromStdString(record))) << box.Text.toStdString();
  EXPECT_EQ(ReadBytes(record), "<setup><Version>1.0");  // left for the user to deal with
}

// Not installed: the setup wizard; the program ends whatever the wizard's outcome.
TEST(Startup, NotInstalledShowsTheSetupWizardAndEnds) {
  TTestHome home;
  std::filesystem::remove(home.SettingsFolder + "/setup.xml");
  QString wizard, defaultPath;
  WhenDialogShows([&](QWidget* dialog) {
    wizard = dialog->objectName();
    defaultPath = Child<QLineEdit>(*dialog, "ed_InstallPath")->text();
    Click(Child(*dialog, "btn_Cancel"));
  });
  auto window = StartWindow(home);
  ExpectEnded(*window, 0);
  EXPECT_EQ(wizard, QStringLiteral("frm_SetupDLG"));
  EXPECT_EQ(defaultPath, QString::fromStdString(home.Temp / "home/.local/opt/zelnora/Orvista"));
  EXPECT_FALSE(std::filesystem::exists(home.SettingsFolder + "/setup.xml"));
  // The engine's hold ends with the window: nothing keeps it alive.
  window.reset();
  EXPECT_EQ(TzelSingleton::InstanceCount<TzelSetup>(), 0);
}

// ./run.sh after a build: the program just built is installed over the recorded installation,
// into the recorded folder with the recorded shortcut choices, whatever release the record names.
class InstallationUpdateTest : public ::testing::Test {
 protected:
  InstallationUpdateTest() : Setup(TzelSetup::Acquire()) {
    orvista::testing::WriteFile(Box.Root + "/build/Orvista", "program just built");
    const TFolderResolver folders(
        {{{"HOME", Box.Home}, {"XDG_DATA_HOME", Box.Data}, {"TMPDIR", Box.Temp}},
         Box.Root + "/build/Orvista"});
    PrepareSetupEngine(Setup, folders);
    Setup.InstallerPath = ORVISTA_MSIEXEC_PATH;
  }
  ~InstallationUpdateTest() override { TzelSetup::Release(); }

  orvista::testing::TSetupSandbox Box;
  TzelSetup& Setup;
};

TEST_F(InstallationUpdateTest, InstallsIntoTheRecordedFolderWithTheRecordedChoices) {
  const std::string folder = Box.Home + "/my programs/Orvista";
  TSetupDescription old{product::kMaker, product::kName, "Orvista",
                        VersionWithMinor(product::kVersionMajor, product::kVersionMinor - 1),
                        folder};
  old.CreateDesktopShortcut = true;
  orvista::testing::WriteFile(Box.SetupData + "/setup.xml", SetupXmlText(old));

  const TInstallationUpdate update = UpdateInstallation(Setup);
  ASSERT_TRUE(update.Done) << update.Error;
  EXPECT_EQ(update.ProgramPath, folder + "/Orvista");
  EXPECT_EQ(ReadBytes(folder + "/Orvista"), "program just built");
  EXPECT_TRUE(orvista::testing::Exists(Box.Desktop + "/zelnora-Orvista.desktop"));
  EXPECT_FALSE(orvista::testing::Exists(Box.Programs + "/zelnora-Orvista.desktop"));
  // The record now names this release in the same folder: the installed copy starts normally.
  const TSetupXmlValues now = ParseSetupXml(ReadBytes(Box.SetupData + "/setup.xml"));
  EXPECT_EQ(now.Version, std::string(product::kVersion));
  EXPECT_EQ(now.InstallPath, folder);
  EXPECT_EQ(now.CreateDesktopShortcut, true);
  EXPECT_EQ(Setup.CheckInstallation(), 3);
}

TEST_F(InstallationUpdateTest, WithoutAUsableRecordNothingIsInstalled) {
  struct Case {
    const char* Record;  // nullptr: no setup.xml
    const char* Error;
  };
  const Case cases[] = {
      {nullptr, "not installed"},
      {"<setup><InstallPath>/x</InstallPath>", "cannot be read"},
      {"<setup><Version>1.0.0.0</Version></setup>", "names no install folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Error);
    std::filesystem::remove(Box.SetupData + "/setup.xml");
    if (c.Record) orvista::testing::WriteFile(Box.SetupData + "/setup.xml", c.Record);
    const TInstallationUpdate update = UpdateInstallation(Setup);
    EXPECT_FALSE(update.Done);
    EXPECT_NE(update.Error.find(c.Error), std::string::npos) << update.Error;
    EXPECT_FALSE(orvista::testing::Exists(Box.Home + "/.local/opt"));
  }
}
}  // namespace
}  // namespace orvista::test
