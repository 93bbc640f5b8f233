/*
 * Drives the setup engine against a sandboxed home, temp folder and program file, and checks what
 * it reports and what it leaves on disk. The engine is one shared, counted object: the fixture
 * acquires it, fills its fields and records its step events, and its destructor releases it so
 * that the next test starts with a fresh one. The tests then follow two paths. CheckInstallation
 * reads setup.xml from the setup data folder and answers a state from 0 to 4, while RunInstall
 * passes through five steps of 20 percent each and reports them through the callbacks.
 */
#include "setup/zel_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "product_info.h"
#include "setup/setup_resources.h"
#include "setup_sandbox.h"

namespace orvista {
namespace {

namespace fs = std::filesystem;
using testing::Exists;
using testing::ReadFile;
using testing::WriteFile;

// The engine as start-up prepares it, over a sandbox, running a stand-in program file named
// Orvista from a folder of its own and the built installer tool.
class SetupTest : public ::testing::Test {
 protected:
  // Box is declared before Setup, so the sandbox is already in place when Acquire looks at the
  // running program.
  SetupTest() : Setup(TzelSetup::Acquire()) {
    // The folders are taken from the environment at this moment. A test that changes HOME later
    // has to set a new resolver.
    Setup.SetFolderResolver(TFolderResolver::ForCurrentProcess());
    // This has to come before the setup files are added, because their paths are built from the
    // ExePath it sets.
    UseProgram("Orvista");
    Setup.Vendor = "zelnora";
    Setup.ApplicationName = "Orvista";
    Setup.InstallerPath = ORVISTA_MSIEXEC_PATH;
    // These files are not created in the program folder. Their contents come from the resources
    // the program carries, looked up by base name.
    for (const char* name : {"EULA.html", "ReleaseNotes.txt", "Orvista.msi"})
      Setup.AddSetupFile(Setup.ExePath + name);
    // A test may replace one of these callbacks. It then calls Recorder itself to keep Events and
    // Progress complete.
    Setup.OnStepStart = Recorder("start");
    Setup.OnStepCompleted = Recorder("completed");
    Setup.OnStepError = Recorder("error");
  }
  // Gives back exactly one hold. A test that acquires again must release that hold itself, or the
  // engine would survive with callbacks pointing to a dead fixture.
  ~SetupTest() override { TzelSetup::Release(); }

  // Makes the running executable a small file under this name (in Box.Root/bin/).
  void UseProgram(const std::string& name) {
    const std::string path = Box.Root + "/bin/" + name;
    WriteFile(path, "program " + name);
    Setup.SetExecutablePath(path);
    // ExePath ends in a slash, so InstallPath is here the program's own folder with a slash at the
    // end.
    Setup.InstallPath = Setup.ExePath;
  }

  // Builds a callback that turns a report into one line, for example "start 20 Extracting setup
  // files" from kind "start" and progress 20. The kind is captured by value because the callback
  // outlives the call; the fixture is captured by pointer.
  TzelSetup::TStepEvent Recorder(const std::string& kind) {
    return [this, kind](TzelSetup& sender, const std::string& step, int32_t progress) {
      // The sender must be the shared engine itself and not a copy.
      EXPECT_EQ(&sender, &Setup);
      Events.push_back(kind + " " + std::to_string(progress) + " " + step);
      Progress.push_back(progress);
    };
  }

  void WriteInstalled(const std::string& text) { WriteFile(Box.SetupData + "/setup.xml", text); }

  // Must stay the first member: it is built before the engine is acquired and destroyed after the
  // engine is released.
  testing::TSetupSandbox Box;
  TzelSetup& Setup;
  std::vector<std::string> Events;
  // The numbers from Events alone, for tests that care about the order of steps but not their
  // texts.
  std::vector<int32_t> Progress;
};

// Follows the holder count through 1, 2, 1 and 0, then through a second life of the object.
TEST(SingletonTest, CountsHoldersAndDestroysAtZero) {
  // Static because a local class cannot use an automatic variable of the function around it.
  static int destroyed = 0;
  struct TProbe : TzelSingleton {
    ~TProbe() override { ++destroyed; }
    static TProbe& Get() { return AcquireInstance<TProbe>(); }
    static void Put() { ReleaseInstance<TProbe>(); }
    int Value = 0;
  };
  TProbe& a = TProbe::Get();
  a.Value = 7;
  TProbe& b = TProbe::Get();
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(TzelSingleton::InstanceCount<TProbe>(), 2);
  // This also relies on other tests having released the engine, since the count is shared by the
  // whole process.
  EXPECT_EQ(TzelSingleton::InstanceCount<TzelSetup>(), 0);  // one entry per class
  TProbe::Put();
  EXPECT_EQ(destroyed, 0);
  // One holder is left, so the object reached through b must still be the same live one.
  EXPECT_EQ(b.Value, 7);
  TProbe::Put();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(TzelSingleton::InstanceCount<TProbe>(), 0);
  TProbe::Put();  // nothing registered: no effect
  // A value of 0 instead of 7 shows that a new object was built after the count had reached zero.
  EXPECT_EQ(TProbe::Get().Value, 0);
  TProbe::Put();
  EXPECT_EQ(destroyed, 2);
}

// A second Acquire returns the same object but sets InstallPath and Version again from the
// program, overwriting the values changed below. Vendor, the shortcut choice and the file list
// stay.
TEST_F(SetupTest, AcquireRereadsTheExecutableAndKeepsOtherFields) {
  EXPECT_EQ(Setup.ExePath, Box.Root + "/bin/");
  EXPECT_EQ(Setup.ExeName, "Orvista");
  EXPECT_EQ(Setup.Version, product::kVersion);
  Setup.InstallPath = "/elsewhere";
  Setup.Version = "9.9.9.9";
  Setup.CreateDesktopShortcut = true;
  TzelSetup& again = TzelSetup::Acquire();
  EXPECT_EQ(&again, &Setup);
  EXPECT_EQ(TzelSingleton::InstanceCount<TzelSetup>(), 2);
  EXPECT_EQ(again.InstallPath, Box.Root + "/bin/");
  EXPECT_EQ(again.Version, product::kVersion);
  EXPECT_EQ(again.Vendor, "zelnora");
  EXPECT_TRUE(again.CreateDesktopShortcut);
  // Still the three files of the fixture: acquiring again neither clears the list nor adds to it.
  EXPECT_EQ(again.SetupFiles.size(), 3u);
  // Balances the Acquire above, because the fixture's destructor gives back only its own hold.
  TzelSetup::Release();
  EXPECT_EQ(TzelSingleton::InstanceCount<TzelSetup>(), 1);
}

TEST_F(SetupTest, FolderValuesAndMacros) {
  EXPECT_EQ(Setup.ApplicationDataPath(), Box.Data);
  EXPECT_EQ(Setup.ProgramFilesPath(), Box.Home + "/.local/opt");
  EXPECT_EQ(Setup.ProgramsPath(), Box.Programs);
  EXPECT_EQ(Setup.DesktopPath(), Box.Desktop);
  // TempPath is the one folder here that ends in a slash; the others are compared without one.
  EXPECT_EQ(Setup.TempPath(), Box.Temp + "/");
  EXPECT_EQ(Setup.SetupDataPath(), Box.SetupData);
  EXPECT_EQ(Setup.TempSetupPath(), Box.Temp + "/zelnora/Orvista");

  // The slash at the end is deliberate. "[InstallPath]/[ExeName]" first becomes "/opt/x//Orvista",
  // and the double slash is then reduced to one.
  Setup.InstallPath = "/opt/x/";
  const struct {
    const char* Text;
    std::string Expanded;
  } cases[] = {
      {"[ProgramFilesPath]/[Vendor]/[ApplicationName]", Box.Home + "/.local/opt/zelnora/Orvista"},
      {"[TempPath]/setup", Box.Temp + "/setup"},
      {"[InstallPath]/[ExeName]", "/opt/x/Orvista"},
      {"[ExePath][ExeName]", Box.Root + "/bin/Orvista"},
      {"[ProgramsPath]|[DesktopPath]|[AppDataPath]",
       Box.Programs + "|" + Box.Desktop + "|" + Box.Data},
      {"[vendor] [Vendor][Vendor]", "[vendor] zelnorazelnora"},  // case matters, every occurrence
      {"a///b////c", "a//b//c"},                                 // one pass over "//"
      // InstallPath goes first, so a macro inside it is expanded by the later ones.
      {"[InstallPath]", "/opt/x/"},
  };
  for (const auto& c : cases) EXPECT_EQ(Setup.ExpandPathMacros(c.Text), c.Expanded) << c.Text;
  // The text becomes "[Vendor]/[TempPath]", then "zelnora/" followed by the temp path. That path
  // starts with a slash of its own, so the resulting "//" shrinks to "/".
  Setup.InstallPath = "[Vendor]/[TempPath]";
  EXPECT_EQ(Setup.ExpandPathMacros("[InstallPath]"), "zelnora" + Box.Temp + "/");
}

TEST_F(SetupTest, SetupDataFolderNeedsAHome) {
  ::unsetenv("HOME");
  ::unsetenv("XDG_DATA_HOME");
  // The resolver set by the fixture still knows the old home, so the changed environment counts
  // only after this call.
  Setup.SetFolderResolver(TFolderResolver::ForCurrentProcess());
  // An empty path means that there is no setup data folder, and the check below then answers 0
  // (nothing installed) instead of raising.
  EXPECT_EQ(Setup.SetupDataPath(), "");
  EXPECT_EQ(Setup.CheckInstallation(), 0);
}

TEST_F(SetupTest, SetupXmlLayout) {
  // The last two values are the menu and the desktop shortcut, in that order. They differ so that
  // a mix-up would show in the text.
  TSetupDescription d{"zelnora", "Orvista", "Orvista", "1.3.4.944", "[ProgramFilesPath]/a&b",
                      true,      false};
  // The text must match byte for byte: lines end in CR LF, the ampersand is escaped, and the macro
  // in InstallPath is stored unexpanded.
  EXPECT_EQ(SetupXmlText(d),
            "<?xml version=\"1.0\"?>\r\n"
            "<setup>\r\n"
            "  <Vendor>zelnora</Vendor>\r\n"
            "  <ApplicationName>Orvista</ApplicationName>\r\n"
            "  <ExeName>Orvista</ExeName>\r\n"
            "  <Version>1.3.4.944</Version>\r\n"
            "  <InstallPath>[ProgramFilesPath]/a&amp;b</InstallPath>\r\n"
            "  <CreateMenuShortcut>True</CreateMenuShortcut>\r\n"
            "  <CreateDesktopShortcut>False</CreateDesktopShortcut>\r\n"
            "</setup>\r\n");
}

TEST_F(SetupTest, InstallationStateByVersion) {
  EXPECT_EQ(Setup.CheckInstallation(), 0);
  WriteFile(Box.SetupData + "/other.xml", "x");  // anything but setup.xml does not count
  EXPECT_EQ(Setup.CheckInstallation(), 0);

  // Pinned so that the table does not depend on the product's current version.
  Setup.Version = "1.3.4.944";
  const struct {
    const char* Installed;
    int32_t State;
  } cases[] = {
      {"1.3.4.10", 3},
      {"1.3.4.944", 3},
      {"1.2.9.1", 2},
      {"1.3.3.999", 2},
      {"1.4.0.0", 4},
      {"1.3.5.0", 4},
      {"2.0.0.0", 1},
      {"0.3.4.944", 1},
      {"1.3", 2},      // major 1 and build 3:
                       // minor and release 0
      {"x.3.4.1", 1},  // parsing stops at once: major 0
      {"1.3.4", 2},    // the third part becomes the build: release 0
  };
  for (const auto& c : cases) {
    TSetupDescription d{"zelnora", "Orvista", "Orvista", c.Installed, "/x", false, false};
    WriteInstalled(SetupXmlText(d));
    EXPECT_EQ(Setup.CheckInstallation(), c.State) << c.Installed;
  }
  // A record without a readable version is still a record, so the answer is 1 and not 0.
  WriteInstalled("<setup><Vendor>zelnora</Vendor></setup>");
  EXPECT_EQ(Setup.CheckInstallation(), 1);
  WriteInstalled("<setup><Version><b>1.3.4.1</b></Version></setup>");  // not a text node
  EXPECT_EQ(Setup.CheckInstallation(), 1);
  WriteInstalled("<setup><version>1.3.4.1</version></setup>");  // names are exact
  EXPECT_EQ(Setup.CheckInstallation(), 1);
}

TEST_F(SetupTest, FieldsAreTakenOnlyForTheSameVersion) {
  Setup.Version = "1.3.4.944";
  const struct {
    const char* Installed;
    bool Taken;
  } cases[] = {{"1.3.4.1", true}, {"1.2.0.0", true}, {"1.4.0.0", false}, {"2.3.4.1", false}};
  for (const auto& c : cases) {
    // Every round starts from known values, or fields taken in an earlier round would hide a
    // failure in this one.
    Setup.InstallPath = "/before";
    Setup.CreateMenuShortcut = Setup.CreateDesktopShortcut = false;
    WriteInstalled(
        SetupXmlText({"zelnora", "Orvista", "Orvista", c.Installed, "/after", true, true}));
    Setup.CheckInstallation();
    EXPECT_EQ(Setup.InstallPath, c.Taken ? "/after" : "/before") << c.Installed;
    EXPECT_EQ(Setup.CreateMenuShortcut, c.Taken) << c.Installed;
    EXPECT_EQ(Setup.CreateDesktopShortcut, c.Taken) << c.Installed;
  }
  // Missing elements leave the fields; booleans read in any case or as numbers.
  Setup.InstallPath = "/before";
  // This record has no InstallPath, and both "tRUE" and the number 2 must read as true.
  WriteInstalled(
      "<setup><Version>1.3.4.1</Version><CreateMenuShortcut>tRUE</CreateMenuShortcut>"
      "<CreateDesktopShortcut>2</CreateDesktopShortcut></setup>");
  Setup.CreateMenuShortcut = Setup.CreateDesktopShortcut = false;
  EXPECT_EQ(Setup.CheckInstallation(), 3);
  EXPECT_EQ(Setup.InstallPath, "/before");
  EXPECT_TRUE(Setup.CreateMenuShortcut);
  EXPECT_TRUE(Setup.CreateDesktopShortcut);
  // The menu shortcut is still true from the check before, so a false afterwards can only come
  // from the 0 in this record.
  WriteInstalled(
      "<setup><Version>1.3.4.1</Version><CreateMenuShortcut>0</CreateMenuShortcut></setup>");
  EXPECT_EQ(Setup.CheckInstallation(), 3);
  EXPECT_FALSE(Setup.CreateMenuShortcut);
}

// A record that exists but cannot be read raises TSetupError; it is not treated as missing. "yes",
// an empty element and "1x" all fail as booleans.
TEST_F(SetupTest, DamagedSetupXmlRaises) {
  Setup.Version = "1.3.4.944";
  for (const char* text : {
           "<setup><Version>1.3.4.1</Version>",  // not closed
           "",                                   // no root
           "<setup/><setup/>",                   // two roots
           "<setup><Version>1.3.4.1</Version><CreateMenuShortcut>yes</CreateMenuShortcut></setup>",
           "<setup><Version>1.3.4.1</Version><CreateDesktopShortcut></CreateDesktopShortcut></"
           "setup>",
           // A bad boolean raises even for another version.
           "<setup><Version>2.0</Version><CreateMenuShortcut>1x</CreateMenuShortcut></setup>",
       }) {
    WriteInstalled(text);
    EXPECT_THROW(Setup.CheckInstallation(), TSetupError) << text;
  }
}

TEST_F(SetupTest, ResourcesAreCarried) {
  for (const char* base : {"EULA", "ReleaseNotes", "Orvista"}) {
    const std::optional<QByteArray> bytes = SetupResource(base);
    // Asserted and not just expected, because the next line dereferences the optional.
    ASSERT_TRUE(bytes.has_value()) << base;
    // The lower limit catches a resource that was built in empty or as a stub.
    EXPECT_GT(bytes->size(), 100) << base;
  }
  EXPECT_TRUE(SetupResource("EULA")->contains("<html"));
  EXPECT_TRUE(SetupResource("ReleaseNotes")->contains(product::kVersion));
  EXPECT_EQ(SetupResourceFileName("Orvista"), "Orvista.msi");
  // The wizard shows the licence straight from its resource path.
  QFile eula(QStringLiteral(":/setup/EULA.html"));
  ASSERT_TRUE(eula.open(QIODevice::ReadOnly));
  EXPECT_EQ(eula.readAll(), *SetupResource("EULA"));
  // The lookup is exact in case, and an unknown or empty name gives no value instead of an error.
  EXPECT_FALSE(SetupResource("eula").has_value());
  EXPECT_FALSE(SetupResource("Missing").has_value());
  EXPECT_FALSE(SetupResource("").has_value());
}

TEST_F(SetupTest, InstallRunsEveryStepThroughTheInstallerTool) {
  // The macros stay in the field. They are expanded when the files are placed, while setup.xml
  // keeps the text as written here.
  Setup.InstallPath = "[ProgramFilesPath]/[Vendor]/[ApplicationName]";
  Setup.CreateMenuShortcut = true;
  Setup.RunInstall();
  const std::string temp = Box.Temp + "/zelnora/Orvista";
  // A step starts at the number where the one before it ended, so each inner boundary appears
  // twice: "completed 20" is followed by "start 20".
  EXPECT_EQ(Events, (std::vector<std::string>{
                        "start 0 Saving setup settings: " + temp,
                        "completed 20 Saving setup settings: " + temp,
                        "start 20 Copying the application to temporary folder",
                        "completed 40 Copying the application to temporary folder",
                        "start 40 Extracting setup files",
                        "completed 60 Extracting setup files",
                        "start 60 Executing .msi Installer",
                        "completed 80 Executing .msi Installer",
                        "start 80 Cleaning up the temporary folder",
                        "completed 100 Cleaning up the temporary folder",
                    }))
      << Setup.InstallerOutput;
  EXPECT_EQ(Progress, (std::vector<int32_t>{0, 20, 20, 40, 40, 60, 60, 80, 80, 100}));

  const std::string target = Box.Home + "/.local/opt/zelnora/Orvista";
  EXPECT_EQ(ReadFile(target + "/Orvista"), "program Orvista");
  EXPECT_EQ(ReadFile(target + "/EULA.html"), SetupResource("EULA")->toStdString());
  EXPECT_TRUE(Exists(target + "/docs/manual.html"));
  // Only the menu shortcut was asked for, so the desktop must stay without one.
  EXPECT_TRUE(Exists(Box.Programs + "/zelnora-Orvista.desktop"));
  EXPECT_FALSE(Exists(Box.Desktop + "/zelnora-Orvista.desktop"));
  // setup.xml records InstallPath as given; the next start finds this release installed.
  EXPECT_NE(ReadFile(Box.SetupData + "/setup.xml").find("<InstallPath>[ProgramFilesPath]/"),
            std::string::npos);
  EXPECT_EQ(Setup.CheckInstallation(), 3);

  // The temporary setup folder and the vendor folder above it are gone.
  EXPECT_FALSE(Exists(Box.Temp + "/zelnora"));
  EXPECT_TRUE(Setup.TempEntries.empty());
}

// The package is extracted under its own name, Orvista.msi, but the installer step asks for a
// package named after the program file, here Quasar.msi. That step therefore fails although
// extraction succeeded.
TEST_F(SetupTest, RenamedProgramFailsAtTheInstallerStep) {
  UseProgram("Quasar");
  bool packageExtracted = false;
  Setup.OnStepStart = [&](TzelSetup& s, const std::string& step, int32_t progress) {
    Recorder("start")(s, step, progress);
    // At 60 the files have been extracted and the cleanup has not yet run, so the temporary folder
    // can only be inspected from inside the callback.
    if (progress == 60) {
      packageExtracted = Exists(Box.Temp + "/zelnora/Orvista/Orvista.msi") &&
                         Exists(Box.Temp + "/zelnora/Orvista/Quasar") &&
                         !Exists(Box.Temp + "/zelnora/Orvista/Quasar.msi");
    }
  };
  Setup.RunInstall();
  EXPECT_TRUE(packageExtracted);
  // A failed step reports the middle of its range: the installer step runs from 60 to 80, so its
  // error comes at 70. Cleanup still starts at 80.
  EXPECT_EQ(Progress, (std::vector<int32_t>{0, 20, 20, 40, 40, 60, 60, 70, 80, 100}));
  EXPECT_NE(Setup.InstallerOutput.find("Quasar.msi"), std::string::npos) << Setup.InstallerOutput;
  // The first step saves the settings in the temporary folder only, so a failed installer leaves
  // no record of an installation.
  EXPECT_FALSE(Exists(Box.SetupData + "/setup.xml"));
  EXPECT_FALSE(Exists(Box.Temp + "/zelnora"));
}

TEST_F(SetupTest, FailedStepsAreReportedAndTheRestStillRuns) {
  // An installer tool that cannot be started and a setup file the program does not carry.
  Setup.InstallerPath = Box.Root + "/no such tool";
  Setup.AddSetupFile(Setup.ExePath + "Missing.dat");
  Setup.AddSetupFile(Setup.ExePath + "EULA.html");  // after the missing one: not reached
  Setup.RunInstall();
  // Two steps fail, extraction at 50 and the installer at 70, and each following step still
  // starts.
  EXPECT_EQ(Progress, (std::vector<int32_t>{0, 20, 20, 40, 40, 50, 60, 70, 80, 100}));
  EXPECT_NE(Setup.InstallerOutput.find("cannot start"), std::string::npos);
  EXPECT_FALSE(Exists(Box.Temp + "/zelnora"));
}

TEST_F(SetupTest, CleanupFailsWhenTheTemporaryFolderHoldsForeignFiles) {
  // A tool that does nothing and succeeds, so the installer step completes and only the cleanup
  // can fail.
  Setup.InstallerPath = "/bin/true";
  Setup.OnStepCompleted = [&](TzelSetup& s, const std::string& step, int32_t progress) {
    Recorder("completed")(s, step, progress);
    // At 80 the installer is done and the cleanup has not started, so the engine meets a file it
    // did not create.
    if (progress == 80) WriteFile(Box.Temp + "/zelnora/Orvista/foreign.txt", "keep me");
  };
  Setup.RunInstall();
  // The cleanup runs from 80 to 100 and reports its failure at 90.
  EXPECT_EQ(Progress, (std::vector<int32_t>{0, 20, 20, 40, 40, 60, 60, 80, 80, 90}));
  EXPECT_EQ(ReadFile(Box.Temp + "/zelnora/Orvista/foreign.txt"), "keep me");
  EXPECT_FALSE(Exists(Box.Temp + "/zelnora/Orvista/Orvista"));
  // The list of created entries is emptied even when the cleanup could not remove the folder.
  EXPECT_TRUE(Setup.TempEntries.empty());
}

TEST_F(SetupTest, FirstStepFailureRaises) {
  // A plain file in this place makes it impossible to create the folder of the same name.
  WriteFile(Box.Temp + "/zelnora", "a file where the vendor folder belongs");
  // Unlike later steps, the first one raises to the caller. No error event is recorded and no
  // other step starts.
  EXPECT_THROW(Setup.RunInstall(), TSetupError);
  EXPECT_EQ(Events, (std::vector<std::string>{"start 0 Saving setup settings: " + Box.Temp +
                                              "/zelnora/Orvista"}));
  EXPECT_EQ(ReadFile(Box.Temp + "/zelnora"), "a file where the vendor folder belongs");
  EXPECT_TRUE(Setup.TempEntries.empty());
}

// The temporary folder may be shared with other users (/tmp): a vendor or setup folder that is a
// link, or that others may write to, is not used; nothing is written through it.
TEST_F(SetupTest, TemporaryFoldersOthersCanReachAreRefused) {
  const std::string vendor = Box.Temp + "/zelnora";
  const std::string elsewhere = Box.Root + "/elsewhere";
  // The inner folder must exist already, so that a linked vendor folder would lead to a usable
  // setup folder if links were followed.
  fs::create_directories(elsewhere + "/Orvista");
  const struct {
    const char* What;
    std::function<void()> Prepare;
    std::string Untouched;  // a folder that must stay empty
  } cases[] = {
      {"vendor folder is a link", [&] { fs::create_directory_symlink(elsewhere, vendor); },
       elsewhere + "/Orvista"},
      {"setup folder is a link",
       [&] {
         fs::create_directories(vendor);
         fs::create_directory_symlink(elsewhere + "/Orvista", vendor + "/Orvista");
       },
       elsewhere + "/Orvista"},
      {"setup folder writable by everyone",
       [&] {
         fs::create_directories(vendor + "/Orvista");
         // The mode is set after creation because the process's umask would take bits away from a
         // newly made folder.
         fs::permissions(vendor + "/Orvista", fs::perms::all);
       },
       vendor + "/Orvista"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    c.Prepare();
    // Only Events is cleared. Progress keeps growing over the rounds, which is why the end of the
    // test looks at its last entry alone.
    Events.clear();
    EXPECT_THROW(Setup.RunInstall(), TSetupError);
    EXPECT_EQ(Events.size(), 1u);  // only the first step's start
    EXPECT_EQ(testing::ListTree(c.Untouched), "");
    EXPECT_TRUE(fs::is_directory(elsewhere + "/Orvista"));  // not removed through the link
    EXPECT_TRUE(Setup.TempEntries.empty());
    // remove_all deletes a link itself and not its target, so elsewhere survives for the next
    // round.
    fs::remove_all(vendor);
  }
  // A folder of the user's own that only the user may write to is used as it is.
  fs::create_directories(vendor);
  // Others may read but not write (mode 744), set explicitly so that the umask plays no part.
  fs::permissions(vendor, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  Setup.InstallerPath = "/bin/true";
  Setup.RunInstall();
  EXPECT_EQ(Progress.back(), 100);
  // The vendor folder existed before the run, yet the cleanup removes it too once it is empty.
  EXPECT_FALSE(Exists(vendor));
}

TEST_F(SetupTest, AdministratorCheck) {
  // The real answer is known in advance only for root, so other users skip this check.
  if (::geteuid() == 0) {
    EXPECT_TRUE(Setup.IsUserAdmin());
  }
  // Once set, AdminCheck decides the answer, whoever runs the test.
  Setup.AdminCheck = [] { return false; };
  EXPECT_FALSE(Setup.IsUserAdmin());
  Setup.AdminCheck = [] { return true; };
  EXPECT_TRUE(Setup.IsUserAdmin());
}

}  // namespace
}  // namespace orvista
