#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "folders/folder_resolver.h"
#include "output/orvista_settings.h"
#include "output_test_support.h"

namespace orvista {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TTempFolder;
using test::WriteBytes;

// The id of a process that has ended and been reaped.
pid_t DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A child process that sleeps until it is killed.
class TLiveChild {
 public:
  TLiveChild() : Pid(::fork()) {
    if (Pid == 0) {
      for (;;) ::pause();
    }
  }
  ~TLiveChild() {
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, nullptr, 0);
  }
  const pid_t Pid;
};

std::string TempName(pid_t pid, int n) {
  return "Orvista.xml.tmp" + std::to_string(pid) + "-" + std::to_string(n);
}

// A user whose home, data folder and program all live in a temporary folder.
class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() : Folders({{{"HOME", Temp / "home"}}, Temp / "programs/Orvista/orvista"}) {
    // Only the program folder is created. The data folder stays missing, so a test gets the
    // fallback to the program folder unless it creates DataFolder() itself.
    fs::create_directories(Temp / "programs/Orvista");
  }
  // Only builds the path; tests that want the folder to exist must create it.
  std::string DataFolder() const { return Temp / "home/.local/share/zelnora/Orvista"; }

  // Must stay declared before Folders: members are constructed in declaration order, and the
  // constructor builds the resolver's paths from Temp.
  TTempFolder Temp;
  TFolderResolver Folders;
};

TEST_F(SettingsFileTest, DefaultsPointAtTheDocumentsFolder) {
  const TOrvistaSettings s = DefaultSettings(Folders);
  EXPECT_EQ(s.CapturePath, Temp / "home/Documents");
  EXPECT_EQ(s.CaptureFormat, kCaptureFormatJPEG);
  EXPECT_EQ(s.StillImagePrefix, "capture_");
  EXPECT_EQ(s.MotionFolderPrefix, "seq_");
  EXPECT_EQ(s.SnapshotInterval, 5.0f);
  EXPECT_EQ(s.ObjectName + s.ScopeName + s.KAMName + s.AquisitionMethod + s.Author, "");
  EXPECT_EQ(s.RecordingKind, kRecordingImageSequence);
  EXPECT_EQ(s.RecordFrameLimit + s.RecordSecondsLimit, 0);
}

TEST_F(SettingsFileTest, SettingsFolderIsTheMakerFolderOnlyWhenItExists) {
  // Without a data folder the settings live beside the program; creating the folder switches the
  // answer on the very next call.
  EXPECT_EQ(SettingsFolder(Folders), Temp / "programs/Orvista");
  fs::create_directories(DataFolder());
  EXPECT_EQ(SettingsFolder(Folders), DataFolder());
  EXPECT_EQ(SettingsFilePath(DataFolder()), DataFolder() + "/Orvista.xml");
  // A folder given with a trailing slash must not produce a double slash in the file path.
  EXPECT_EQ(SettingsFilePath(DataFolder() + "/"), DataFolder() + "/Orvista.xml");
}

TEST_F(SettingsFileTest, FirstStartUsesDefaultsAndCloseWritesTheFile) {
  const TStartupSettings start = LoadStartupSettings(Folders);
  // A missing file is the normal first start, not an error.
  EXPECT_EQ(start.Error, "");
  EXPECT_EQ(start.FileName, Temp / "programs/Orvista/Orvista.xml");
  EXPECT_TRUE(start.SaveAtClose);
  EXPECT_EQ(start.Settings, DefaultSettings(Folders));
  EXPECT_FALSE(fs::exists(start.FileName));  // nothing is written at start-up

  SaveSettings(start.FileName, start.Settings);
  const std::string xml = ReadBytes(start.FileName);
  // The line ends are part of the format: CR LF even on this platform.
  EXPECT_NE(xml.find("  <CaptureFormat>JPG</CaptureFormat>\r\n"), std::string::npos);
  EXPECT_NE(xml.find("  <cptxt_Author></cptxt_Author>\r\n"), std::string::npos);
  // This second load reads the file just written, so equality here proves a round trip through the
  // disk and not merely two sets of defaults.
  EXPECT_EQ(LoadStartupSettings(Folders).Settings, start.Settings);
  EXPECT_EQ(test::ListFolder(Temp / "programs/Orvista"),
            std::vector<std::string>{"Orvista.xml"});  // no temporary file left
}

// One typo in a hand-edited file must not cost the user the file: start-up moves it aside under a
// free name and says where, and the save at close then writes a fresh file beside it.
TEST_F(SettingsFileTest, UnreadableFileIsMovedAsideAndSurvivesTheSaveAtClose) {
  fs::create_directories(DataFolder());
  const std::string file = DataFolder() + "/Orvista.xml";
  // Well-formed XML whose interval is not a whole number. The valid CapturePath in front of it is
  // dropped too: start-up falls back to the complete defaults instead of a half-read mixture.
  const std::string broken =
      "<Orvista><CapturePath>/data/sky</CapturePath><SnapshotInterval>2.5</SnapshotInterval>"
      "</Orvista>";
  // The second pass finds the first name taken by the file from the first pass and must go on to
  // "-2" rather than replace it.
  for (const char* aside : {"Orvista.xml.unreadable", "Orvista.xml.unreadable-2"}) {
    SCOPED_TRACE(aside);
    WriteBytes(file, broken);
    const TStartupSettings start = LoadStartupSettings(Folders);
    EXPECT_EQ(start.Settings, DefaultSettings(Folders));
    EXPECT_TRUE(start.SaveAtClose);
    EXPECT_EQ(start.MovedTo, DataFolder() + "/" + aside);
    // The message has to name the original file, its new place and the element at fault, so that
    // the user can repair the text and put it back.
    for (const std::string& told : {file, start.MovedTo, std::string("SnapshotInterval")})
      EXPECT_NE(start.Error.find(told), std::string::npos) << start.Error;

    SaveSettings(start.FileName, start.Settings);  // what closing the window does
    EXPECT_EQ(ReadBytes(DataFolder() + "/" + aside), broken);
    EXPECT_EQ(LoadSettings(file), DefaultSettings(Folders));
  }
  // Moving does not repair anything: the file put aside still fails to load under its new name.
  EXPECT_THROW(LoadSettings(DataFolder() + "/Orvista.xml.unreadable"), TSettingsError);
}

TEST_F(SettingsFileTest, UnreadableFileThatCannotBeMovedIsNeverSavedOver) {
  fs::create_directories(DataFolder());
  const std::string file = DataFolder() + "/Orvista.xml";
  WriteBytes(file, "<Orvista>");
  // Every name it could be moved to is taken.
  WriteBytes(file + ".unreadable", "");
  // The numbering starts at 2 because the plain suffix counts as the first name; together that
  // makes 1000 occupied names.
  for (int n = 2; n <= 1000; ++n) WriteBytes(file + ".unreadable-" + std::to_string(n), "");
  const TStartupSettings start = LoadStartupSettings(Folders);
  // With nowhere to move the file, this flag is what protects it: the caller must not save at
  // close when it is false.
  EXPECT_FALSE(start.SaveAtClose);
  EXPECT_EQ(start.MovedTo, "");
  EXPECT_NE(start.Error.find("will not be saved"), std::string::npos) << start.Error;
  EXPECT_EQ(ReadBytes(file), "<Orvista>");
  EXPECT_EQ(ReadBytes(file + ".unreadable"), "");
}

TEST_F(SettingsFileTest, LoadFailsForFoldersAndMissingFiles) {
  EXPECT_THROW(LoadSettings(Temp / "missing.xml"), TSettingsError);
  fs::create_directories(Temp / "dir.xml");
  EXPECT_THROW(LoadSettings(Temp / "dir.xml"), TSettingsError);
  // A folder in place of the file is reported at start-up rather than silently ignored.
  fs::create_directories(Temp / "programs/Orvista/Orvista.xml");
  // Contrast with a missing file, which gives an empty Error and a normal first start.
  EXPECT_NE(LoadStartupSettings(Folders).Error, "");
}

TEST_F(SettingsFileTest, FailedSaveKeepsThePreviousFile) {
  const std::string file = Temp / "Orvista.xml";
  TOrvistaSettings old = DefaultSettings(Folders);
  SaveSettings(file, old);
  const std::string before = ReadBytes(file);

  TOrvistaSettings changed = old;
  // Makes the new document far longer than the limit below, so the write is bound to break off
  // part way.
  changed.ObjectName = std::string(4000, 'x');
  {
    // The disk "fills up" after 100 bytes: the new file cannot be written completely.
    test::TFileSizeLimit full(100);
    // The save has to fail while the limit object is alive; the block ends before the checks,
    // which look at what the failure left behind.
    EXPECT_THROW(SaveSettings(file, changed), TSettingsError);
  }
  // Compared as bytes first: a truncated or partly replaced file would show here even if it still
  // happened to parse.
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(LoadSettings(file), old);
  EXPECT_EQ(test::ListFolder(Temp.Path()),
            (std::vector<std::string>{"Orvista.xml", "programs"}));  // no temporary file left
}

TEST_F(SettingsFileTest, SaveIntoAFolderThatCannotExistFails) {
  WriteBytes(Temp / "plain-file", "x");
  // Caught by hand instead of with EXPECT_THROW because the message is checked too: it must hold
  // both the path and the system's reason. FAIL covers the case that nothing is thrown.
  try {
    SaveSettings(Temp / "plain-file/Orvista.xml", DefaultSettings(Folders));
    FAIL() << "no error";
  } catch (const TSettingsError& e) {
    EXPECT_NE(std::string(e.what()).find("plain-file/Orvista.xml"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
  }
  EXPECT_THROW(SaveSettings("", DefaultSettings(Folders)), TSettingsError);
}

TEST_F(SettingsFileTest, SaveKeepsPermissionsAndFollowsALink) {
  fs::create_directories(Temp / "real");
  const std::string real = Temp / "real/Orvista.xml";
  WriteBytes(real, "old");
  ::chmod(real.c_str(), 0640);
  // A save that was killed left its temporary file beside the real file, not beside the link.
  WriteBytes(real + ".tmp" + std::to_string(DeadPid()) + "-0", "<Orv");
  fs::create_symlink(real, Temp / "Orvista.xml");

  TOrvistaSettings s = DefaultSettings(Folders);
  s.Author = "linked";
  SaveSettings(Temp / "Orvista.xml", s);
  EXPECT_TRUE(fs::is_symlink(Temp / "Orvista.xml"));
  EXPECT_EQ(LoadSettings(real).Author, "linked");
  EXPECT_EQ(test::ListFolder(Temp / "real"), std::vector<std::string>{"Orvista.xml"});
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A save killed half-way (power cut, kill -9, a crash in another thread) leaves its temporary
// file behind. Real kills of child processes in the middle of their saves: the settings file is
// whole after every kill, the next killed child's saves removed what the one before left, and the
// next start removes what the last one left.
TEST_F(SettingsFileTest, TemporariesOfKilledSavesAreRemovedByTheNextSaveOrStart) {
  fs::create_directories(DataFolder());
  const std::string file = DataFolder() + "/Orvista.xml";
  TOrvistaSettings first = DefaultSettings(Folders);
  first.ObjectName = std::string(200000, 'M');
  TOrvistaSettings second = first;
  second.Author = "second";
  SaveSettings(file, first);

  for (int kill = 0; kill < 4; ++kill) {
    SCOPED_TRACE(kill);
    const pid_t child = ::fork();
    if (child == 0) {
      for (int n = 0;; ++n) SaveSettings(file, n % 2 == 0 ? second : first);
    }
    // Stop the child while one of its temporary files exists, then kill it there.
    const std::string prefix = "Orvista.xml.tmp" + std::to_string(child) + "-";
    std::string caught;
    for (int look = 0; caught.empty() && look < 100000; ++look) {
      for (const std::string& name : test::ListFolder(DataFolder()))
        if (name.rfind(prefix, 0) == 0) caught = name;
      if (caught.empty()) continue;
      ::kill(child, SIGSTOP);
      ::waitpid(child, nullptr, WUNTRACED);
      if (!fs::exists(DataFolder() + "/" + caught)) {  // renamed just before the stop
        caught.clear();
        ::kill(child, SIGCONT);
      }
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_FALSE(caught.empty()) << "the child never stood inside a save";
    EXPECT_EQ(test::ListFolder(DataFolder()), (std::vector<std::string>{"Orvista.xml", caught}));
    const TOrvistaSettings onDisk = LoadSettings(file);  // never cut
    EXPECT_TRUE(onDisk == first || onDisk == second);
  }

  const TStartupSettings start = LoadStartupSettings(Folders);
  EXPECT_EQ(start.Error, "");
  EXPECT_TRUE(start.Settings == first || start.Settings == second);
  EXPECT_EQ(test::ListFolder(DataFolder()), std::vector<std::string>{"Orvista.xml"});
}

// Only this program's temporary names of processes that are gone are removed, at start-up and at
// every save; everything else in the folder stays as it is.
TEST_F(SettingsFileTest, OnlyTemporariesOfEndedProcessesAreRemoved) {
  const TLiveChild live;
  const std::string dead = std::to_string(DeadPid());
  const std::vector<std::string> removed = {TempName(std::stoi(dead), 0),
                                            TempName(std::stoi(dead), 17)};
  const std::vector<std::string> keptFiles = {
      TempName(::getpid(), 0),   // this process: a save of its own may be under way
      TempName(live.Pid, 3),     // another program still running
      TempName(1, 0),            // the init process
      TempName(0, 0),            // no process has id 0
      "Orvista.xml.tmp" + dead,  // not the whole pattern
      "Orvista.xml.tmp" + dead + "-",
      "Orvista.xml.tmp" + dead + "-1x",
      "Orvista.xml.tmp-" + dead + "-0",
      "Orvista.xml.tmp+" + dead + "-0",
      "Orvista.xml.tmp0" + dead + "-0",
      "Orvista.xml.tmp" + dead + "-0.old",
      "Orvista.xml.tmp" + dead + "-02",
      "Other.xml.tmp" + dead + "-0",  // another file's
      "xOrvista.xml.tmp" + dead + "-0",
      "Orvista.xml.unreadable",
      "precious",
  };
  const std::string folderName = "Orvista.xml.tmp" + dead + "-7";
  const std::string linkName = "Orvista.xml.tmp" + dead + "-8";

  const std::string folder = DataFolder();
  const auto plant = [&] {
    fs::create_directories(folder);
    for (const std::string& name : removed) WriteBytes(folder + "/" + name, "partial");
    for (const std::string& name : keptFiles) WriteBytes(folder + "/" + name, name);
    fs::create_directories(folder + "/" + folderName);
    fs::create_symlink(folder + "/precious", folder + "/" + linkName);
  };
  std::vector<std::string> kept = keptFiles;
  kept.insert(kept.end(), {folderName, linkName});
  std::sort(kept.begin(), kept.end());

  const struct {
    const char* name;
    std::function<void()> run;
  } triggers[] = {
      {"start", [&] { EXPECT_EQ(LoadStartupSettings(Folders).Error, ""); }},
      {"save", [&] { SaveSettings(folder + "/Orvista.xml", DefaultSettings(Folders)); }},
  };
  for (const auto& trigger : triggers) {
    SCOPED_TRACE(trigger.name);
    fs::remove_all(folder);
    plant();
    trigger.run();
    std::vector<std::string> left = test::ListFolder(folder);
    left.erase(std::remove(left.begin(), left.end(), "Orvista.xml"), left.end());
    EXPECT_EQ(left, kept);
    for (const std::string& name : keptFiles) EXPECT_EQ(ReadBytes(folder + "/" + name), name);
    EXPECT_TRUE(fs::is_symlink(folder + "/" + linkName));
  }
}

}  // namespace
}  // namespace orvista
