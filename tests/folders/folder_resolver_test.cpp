/*
 * Checks how the resolver derives its folders from three inputs: a map of environment variables,
 * an executable path and the user-dirs file on disk. The fixture builds a fresh directory tree for
 * each test, and its helper makes resolvers whose variables come from a map, so the real
 * environment plays no part. Tests that need a user-dirs file write it before they create the
 * resolver. The last test alone goes through the real process environment, which it changes for a
 * moment and then puts back.
 */
#include "folders/folder_resolver.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orvista {
namespace {

namespace fs = std::filesystem;

// A home folder under a temporary root, with an optional user-dirs file.
class FolderResolverTest : public ::testing::Test {
 protected:
  // mkdtemp overwrites the trailing XXXXXX in place, so it needs a writable string. The .config
  // folder has to exist because ofstream creates files but not their parent folders.
  FolderResolverTest() {
    std::string pattern = (fs::temp_directory_path() / "orvista-folders-XXXXXX").string();
    Root = ::mkdtemp(pattern.data());
    Home = Root + "/home";
    fs::create_directories(Home + "/.config");
  }
  ~FolderResolverTest() override { fs::remove_all(Root); }

  // emplace leaves an existing key alone, so a HOME passed by a test wins over the fixture's.
  TFolderResolver Resolver(std::map<std::string, std::string> vars = {}) const {
    vars.emplace("HOME", Home);
    return TFolderResolver({vars, Root + "/opt/Orvista/orvista"});
  }
  void WriteUserDirs(const std::string& text) const {
    std::ofstream(Home + "/.config/user-dirs.dirs") << text;
  }

  std::string Root;
  std::string Home;
};

TEST_F(FolderResolverTest, DefaultsUnderHome) {
  const TFolderResolver r = Resolver();
  EXPECT_EQ(r.ApplicationData(), Home + "/.local/share");
  EXPECT_EQ(r.Documents(), Home + "/Documents");
  EXPECT_EQ(r.Desktop(), Home + "/Desktop");
  EXPECT_EQ(r.ProgramFiles(), Home + "/.local/opt");
  EXPECT_EQ(r.Programs(), Home + "/.local/share/applications");
  EXPECT_EQ(r.ExecutableFolder(), Root + "/opt/Orvista");
}

TEST_F(FolderResolverTest, DataHomeVariableMustBeAbsolute) {
  EXPECT_EQ(Resolver({{"XDG_DATA_HOME", Root + "/data/"}}).ApplicationData(), Root + "/data");
  EXPECT_EQ(Resolver({{"XDG_DATA_HOME", Root + "/data"}}).Programs(), Root + "/data/applications");
  // A relative value would depend on the working folder: ignored, as the XDG rules say.
  EXPECT_EQ(Resolver({{"XDG_DATA_HOME", "data"}}).ApplicationData(), Home + "/.local/share");
}

TEST_F(FolderResolverTest, UserDirsFileNamesDocumentsAndDesktop) {
  // The last entry spans two literals around Root. Its escaped quotes become plain ones and its
  // closing slash goes, which gives Root/shared/My "Docs".
  WriteUserDirs(
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
      "XDG_DOCUMENTS_DIR=\"" +
      Root + "/shared/My \\\"Docs\\\"/\"\n");  // the later line wins
  const TFolderResolver r = Resolver();
  EXPECT_EQ(r.Desktop(), Home + "/Schreibtisch");
  EXPECT_EQ(r.Documents(), Root + "/shared/My \"Docs\"");
}

TEST_F(FolderResolverTest, MalformedUserDirsLinesAreIgnored) {
  for (const std::string line :
       {"XDG_DOCUMENTS_DIR=\"relative/docs\"", "XDG_DOCUMENTS_DIR=\"$HOMEX/docs\"",
        "XDG_DOCUMENTS_DIR=\"$HOME/unterminated",
        "XDG_DOCUMENTS_DIR=", "# XDG_DOCUMENTS_DIR=\"/commented\""}) {
    // Opening the stream truncates the file, so each pass sees one bad line alone. With $HOMEX, a
    // plain prefix match on $HOME would wrongly accept the line.
    WriteUserDirs(line + "\n");
    EXPECT_EQ(Resolver().Documents(), Home + "/Documents") << line;
  }
}

TEST_F(FolderResolverTest, ConfigHomeVariableLocatesUserDirs) {
  fs::create_directories(Root + "/cfg");
  std::ofstream(Root + "/cfg/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  // Only the file's location moves: $HOME inside it still expands to Home, not to the
  // configuration folder.
  EXPECT_EQ(Resolver({{"XDG_CONFIG_HOME", Root + "/cfg"}}).Documents(), Home + "/Papers");
}

TEST_F(FolderResolverTest, TemporaryFolderFallsBackInOrder) {
  EXPECT_EQ(Resolver({{"TEMP", "/t1/"}, {"TMP", "/t2"}, {"TMPDIR", "/t3"}}).Temporary(), "/t1");
  EXPECT_EQ(Resolver({{"TEMP", ""}, {"TMP", "/t2"}, {"TMPDIR", "/t3"}}).Temporary(), "/t2");
  EXPECT_EQ(Resolver({{"TMPDIR", "/t3"}}).Temporary(), "/t3");
  EXPECT_EQ(Resolver().Temporary(), "/tmp");
}

TEST(FolderResolver, WithoutHomeTheHomeFoldersAreUnknown) {
  const TFolderResolver r({{}, "/usr/bin/orvista"});
  EXPECT_EQ(r.ApplicationData(), "");
  EXPECT_EQ(r.Documents(), "");
  EXPECT_EQ(r.Desktop(), "");
  EXPECT_EQ(r.ProgramFiles(), "");
  EXPECT_EQ(r.Programs(), "");
  EXPECT_EQ(r.ExecutableFolder(), "/usr/bin");
  EXPECT_EQ(TFolderResolver({{}, "/orvista"}).ExecutableFolder(), "/");
  EXPECT_EQ(TFolderResolver({{}, ""}).ExecutableFolder(), "");
}

TEST(FolderResolver, CurrentProcessReadsItsEnvironmentAndExecutable) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old != nullptr ? old : "";
  ::setenv("XDG_DATA_HOME", "/srv/orvista-data", 1);
  // The variable is restored before the expectations, so a failing one cannot leave it changed for
  // later tests.
  const TFolderResolver r = TFolderResolver::ForCurrentProcess();
  if (old != nullptr)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(r.ApplicationData(), "/srv/orvista-data");
  // equivalent compares the files themselves, so the differing path text of the /proc link does
  // not matter.
  EXPECT_TRUE(fs::equivalent(r.ExecutablePath(), "/proc/self/exe"));
}

}  // namespace
}  // namespace orvista
