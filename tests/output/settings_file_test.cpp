#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "output/orvista_settings.h"
#include "output_test_support.h"
#include "folders/folder_resolver.h"

namespace orvista {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TTempFolder;
using test::WriteBytes;

// A user whose home, data folder and program all live in a temporary folder.
class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() : Folders({{{"HOME", Temp / "home"}}, Temp / "programs/Orvista/orvista"}) {
    fs::create_directories(Temp / "programs/Orvista");
  }
  std::string DataFolder() const { return Temp / "home/.local/share/zelnora/Orvista"; }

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
}

TEST_F(SettingsFileTest, SettingsFolderIsTheMakerFolderOnlyWhenItExists) {
  EXPECT_EQ(SettingsFolder(Folders), Temp / "programs/Orvista");
  fs::create_directories(DataFolder());
  EXPECT_EQ(SettingsFolder(Folders), DataFolder());
  EXPECT_EQ(SettingsFilePath(DataFolder()), DataFolder() + "/Orvista.xml");
  EXPECT_EQ(SettingsFilePath(DataFolder() + "/"), DataFolder() + "/Orvista.xml");
}

TEST_F(SettingsFileTest, FirstStartUsesDefaultsAndCloseWritesTheFile) {
  const TStartupSettings start = LoadStartupSettings(Folders);
  EXPECT_EQ(start.Error, "");
  EXPECT_EQ(start.FileName, Temp / "programs/Orvista/Orvista.xml");
  EXPECT_TRUE(start.SaveAtClose);
  EXPECT_EQ(start.Settings, DefaultSettings(Folders));
  EXPECT_FALSE(fs::exists(start.FileName));  // nothing is written at start-up

  SaveSettings(start.FileName, start.Settings);
  const std::string xml = ReadBytes(start.FileName);
  EXPECT_NE(xml.find("  <CaptureFormat>JPG</CaptureFormat>\r\n"), std::string::npos);
  EXPECT_NE(xml.find("  <cptxt_Author></cptxt_Author>\r\n"), std::string::npos);
  EXPECT_EQ(LoadStartupSettings(Folders).Settings, start.Settings);
  EXPECT_EQ(test::ListFolder(Temp / "programs/Orvista"),
            std::vector<std::string>{"Orvista.xml"});  // no temporary file left
}

// One typo in a hand-edited file must not cost the user the file: start-up moves it aside under a
// free name and says where, and the save at close then writes a fresh file beside it.
TEST_F(SettingsFileTest, UnreadableFileIsMovedAsideAndSurvivesTheSaveAtClose) {
  fs::create_directories(DataFolder());
  const std::string file = DataFolder() + "/Orvista.xml";
  const std::string broken =
      "<Orvista><CapturePath>/data/sky</CapturePath><SnapshotInterval>2.5</SnapshotInterval>"
      "</Orvista>";
  for (const char* aside : {"Orvista.xml.unreadable", "Orvista.xml.unreadable-2"}) {
    SCOPED_TRACE(aside);
    WriteBytes(file, broken);
    const TStartupSettings start = LoadStartupSettings(Folders);
    EXPECT_EQ(start.Settings, DefaultSettings(Folders));
    EXPECT_TRUE(start.SaveAtClose);
    EXPECT_EQ(start.MovedTo, DataFolder() + "/" + aside);
    for (const std::string& told : {file, start.MovedTo, std::string("SnapshotInterval")})
      EXPECT_NE(start.Error.find(told), std::string::npos) << start.Error;

    SaveSettings(start.FileName, start.Settings);  // what closing the window does
    EXPECT_EQ(ReadBytes(DataFolder() + "/" + aside), broken);
    EXPECT_EQ(LoadSettings(file), DefaultSettings(Folders));
  }
  EXPECT_THROW(LoadSettings(DataFolder() + "/Orvista.xml.unreadable"), TSettingsError);
}

TEST_F(SettingsFileTest, UnreadableFileThatCannotBeMovedIsNeverSavedOver) {
  fs::create_directories(DataFolder());
  const std::string file = DataFolder() + "/Orvista.xml";
  WriteBytes(file, "<Orvista>");
  // Every name it could be moved to is taken.
  WriteBytes(file + ".unreadable", "");
  for (int n = 2; n <= 1000; ++n) WriteBytes(file + ".unreadable-" + std::to_string(n), "");
  const TStartupSettings start = LoadStartupSettings(Folders);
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
  EXPECT_NE(LoadStartupSettings(Folders).Error, "");
}

TEST_F(SettingsFileTest, FailedSaveKeepsThePreviousFile) {
  const std::string file = Temp / "Orvista.xml";
  TOrvistaSettings old = DefaultSettings(Folders);
  SaveSettings(file, old);
  const std::string before = ReadBytes(file);

  TOrvistaSettings changed = old;
  changed.ObjectName = std::string(4000, 'x');
  {
    // The disk "fills up" after 100 bytes: the new file cannot be written completely.
    test::TFileSizeLimit full(100);
    EXPECT_THROW(SaveSettings(file, changed), TSettingsError);
  }
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(LoadSettings(file), old);
  EXPECT_EQ(test::ListFolder(Temp.Path()),
            (std::vector<std::string>{"Orvista.xml", "programs"}));  // no temporary file left
}

TEST_F(SettingsFileTest, SaveIntoAFolderThatCannotExistFails) {
  WriteBytes(Temp / "plain-file", "x");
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
  fs::create_symlink(real, Temp / "Orvista.xml");

  TOrvistaSettings s = DefaultSettings(Folders);
  s.Author = "linked";
  SaveSettings(Temp / "Orvista.xml", s);
  EXPECT_TRUE(fs::is_symlink(Temp / "Orvista.xml"));
  EXPECT_EQ(LoadSettings(real).Author, "linked");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace orvista
