// The installer tool as the setup engine runs it (installer_fixture.h).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "installer_fixture.h"
#include "setup/installer/desktop_entry.h"

namespace orvista {
namespace {

namespace fs = std::filesystem;
using testing::Exists;
using testing::ListTree;
using testing::ReadFile;
using testing::WriteFile;

using InstallerToolTest = testing::TInstallerFixture;

// The Exec value of a desktop entry read back the way a launcher does: string escapes first,
// then the quoting of the one argument.
std::string ExecProgram(const std::string& entry) {
  // The leading newline ties the match to the start of a line, so a key that merely ends in
  // "Exec=", such as TryExec, is not taken.
  const size_t start = entry.find("\nExec=");
  if (start == std::string::npos) return "<no Exec>";
  // The 6 is the length of "\nExec=". The search for the end starts at start + 1 because start
  // itself is a newline. If Exec is the last line and has no newline after it, the count becomes
  // huge and substr cuts it at the end of the text.
  const std::string value = entry.substr(start + 6, entry.find('\n', start + 1) - start - 6);
  std::string unescaped;
  for (size_t i = 0; i < value.size(); ++i) {
    // Only a doubled backslash is folded here; one before any other character stays for the
    // quoting pass below. Four backslashes in the file become two here and one in the returned
    // program.
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') ++i;
    unescaped += value[i];
  }
  // The quotes are required even though some paths would work without them. The marker text can
  // never equal a path, so the caller's comparison fails and shows the value.
  if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"')
    return "<unquoted " + unescaped + ">";
  std::string program;
  // The bounds leave out the surrounding quotes. A backslash or a percent sign is dropped and the
  // character after it is taken as it stands, so \$ gives $ and %% gives %.
  for (size_t i = 1; i + 1 < unescaped.size(); ++i) {
    if (unescaped[i] == '\\')
      ++i;
    else if (unescaped[i] == '%')
      ++i;
    program += unescaped[i];
  }
  return program;
}

TEST_F(InstallerToolTest, InstallAndUninstallRoundTrip) {
  // A target folder with blanks, quotes and shell characters, next to files of the user's own.
  const std::string target = Box.Root + "/My \"Sky\" $HOME `x` 100% \\Tools/Orvista";
  // This file lies in the parent of the target, so the uninstall has to stop at the target folder
  // and leave the parent alone.
  WriteFile(Box.Root + "/My \"Sky\" $HOME `x` 100% \\Tools/mine.txt", "user file");
  WriteFile(Box.Programs + "/other.desktop", "user entry");
  // Taken before the install, so that the comparison after the uninstall shows anything left
  // behind in the data folder.
  const std::string dataBefore = ListTree(Box.Data);

  const TProcessResult installed = Install(target, true, true);
  ASSERT_EQ(installed.ExitCode, 0) << installed.Output;
  EXPECT_EQ(installed.Output, "");
  EXPECT_EQ(ListTree(target),
            "EULA.html\nOrvista\nOrvista.msi\nReleaseNotes.txt\ndocs/\ndocs/manual.html\nmsiexec\n"
            "orvista.svg\n");
  EXPECT_EQ(ReadFile(target + "/Orvista"), "program 1");
  EXPECT_EQ(ReadFile(target + "/ReleaseNotes.txt"), "notes 1");
  EXPECT_EQ(ReadFile(target + "/docs/manual.html"), ReadFile(ORVISTA_MANUAL_PATH));
  EXPECT_EQ(ReadFile(target + "/orvista.svg"), ReadFile(ORVISTA_ICON_PATH));
  EXPECT_EQ(ReadFile(target + "/msiexec"), ReadFile(ORVISTA_MSIEXEC_PATH));
  EXPECT_EQ(ReadFile(target + "/Orvista.msi"), ReadFile(Package));
  for (const char* exe : {"/Orvista", "/msiexec"}) {
    struct stat st {};
    ASSERT_EQ(::stat((target + exe).c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions, which must be
    // exactly rwxr-xr-x.
    EXPECT_EQ(st.st_mode & 0777, 0755u) << exe;
  }
  EXPECT_EQ(ReadFile(Box.SetupData + "/setup.xml"), ReadFile(Beside + "/setup.xml"));
  EXPECT_TRUE(Exists(Box.SetupData + "/install-record.xml"));

  for (const std::string& entry : {MenuEntry(), DesktopEntry()}) {
    const TProcessResult valid = RunProcess("/usr/bin/desktop-file-validate", {entry});
    EXPECT_EQ(valid.ExitCode, 0) << entry << "\n" << valid.Output;
    // The validator can exit with 0 and still print warnings or hints, so its output has to be
    // empty as well.
    EXPECT_EQ(valid.Output, "") << entry;
    const std::string text = ReadFile(entry);
    EXPECT_EQ(ExecProgram(text), target + "/Orvista") << text;
  }
  // The Icon value is a plain string: only the backslash is escaped.
  std::string icon = target + "/orvista.svg";
  // Replacing the first backslash is enough as long as the sandbox root has none: the target
  // contains just one, in front of "Tools".
  icon.replace(icon.find('\\'), 1, "\\\\");
  EXPECT_NE(ReadFile(MenuEntry()).find("\nIcon=" + icon + "\n"), std::string::npos);

  // The installed tool removes exactly what was installed.
  const TProcessResult removed = RunProcess(target + "/msiexec", {"/X", target + "/Orvista.msi"});
  ASSERT_EQ(removed.ExitCode, 0) << removed.Output;
  // The msiexec that ran and the package it was given are both inside this folder, so the tool has
  // also removed its own program file.
  EXPECT_FALSE(Exists(target));
  EXPECT_EQ(ReadFile(Box.Root + "/My \"Sky\" $HOME `x` 100% \\Tools/mine.txt"), "user file");
  EXPECT_EQ(ReadFile(Box.Programs + "/other.desktop"), "user entry");
  EXPECT_FALSE(Exists(MenuEntry()));
  EXPECT_FALSE(Exists(Box.Desktop));  // created by the install, empty again
  EXPECT_EQ(ListTree(Box.Data), dataBefore);

  // The record went with the first uninstall, so a second one must report an error rather than
  // succeed without doing anything.
  const TProcessResult again = Uninstall();
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_NE(again.Output.find("not installed"), std::string::npos) << again.Output;
}

TEST_F(InstallerToolTest, ArgumentsWithOrWithoutQuotes) {
  // The quotes in the second form are characters of the arguments themselves, which the tool has
  // to strip. That form also mixes in lower-case options and a quoted property value.
  const std::vector<std::vector<std::string>> forms = {
      {"/I", Package, "TARGETDIR=" + Target},
      {"/i", "\"" + Package + "\"", "TARGETDIR=\"" + Target + "\"", "DOMENUSHORTCUT=\"1\""},
  };
  for (const auto& form : forms) {
    const TProcessResult r = Run(form);
    ASSERT_EQ(r.ExitCode, 0) << form[1] << "\n" << r.Output;
    EXPECT_EQ(ReadFile(Target + "/Orvista"), "program 1");
    // Uninstalling inside the loop gives the second form an empty target, so its files cannot be
    // left over from the first.
    ASSERT_EQ(Run({"/x", "\"" + Package + "\""}).ExitCode, 0);
    EXPECT_FALSE(Exists(Target));
  }
}

TEST_F(InstallerToolTest, BadArgumentsAreRefused) {
  // Exit code 2 goes with a command line that is malformed or incomplete, 1 with one that is well
  // formed but names something the tool cannot accept or find.
  const struct {
    std::vector<std::string> Arguments;
    int ExitCode;
    const char* Message;
  } cases[] = {
      {{}, 2, "missing arguments"},
      {{"/Q", Package}, 2, "unknown option"},
      {{"/I", Package}, 2, "needs TARGETDIR"},
      {{"/I", Package, "TARGETDIR=" + Target, "DOMENUSHORTCUT=yes"}, 2, "must be 0 or 1"},
      {{"/I", Package, "TARGETDIR=" + Target, "REBOOT=1"}, 2, "unknown property"},
      {{"/I", Package, "TARGETDIR=relative/folder"}, 1, "absolute"},
      {{"/I", Package, "TARGETDIR=" + Target + "\nx"}, 1, "control character"},
      {{"/I", Box.Root + "/none.msi", "TARGETDIR=" + Target}, 1, "missing file"},
      {{"/I", Beside + "/EULA.html", "TARGETDIR=" + Target}, 1, "not a package"},
      {{"/X", Package}, 1, "not installed"},
  };
  for (const auto& c : cases) {
    const TProcessResult r = Run(c.Arguments);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << c.Message;
    EXPECT_NE(r.Output.find(c.Message), std::string::npos) << r.Output;
  }
  // Checked once after all cases: a single refused run that created the target or the setup data
  // would show here.
  EXPECT_FALSE(Exists(Target));
  EXPECT_FALSE(Exists(Box.SetupData));
}

TEST_F(InstallerToolTest, FailedInstallIsRolledBack) {
  // A file of the user's own where the install writes, then a failure later in the same run.
  WriteFile(Target + "/EULA.html", "the user's own text");
  const struct {
    const char* What;
    std::function<void()> Break;
    const char* Message;
  } cases[] = {
      {"a file where the docs folder belongs", [&] { WriteFile(Target + "/docs", "not a folder"); },
       "docs exists and is not a folder"},
      {"a missing source file", [&] { fs::remove(Beside + "/ReleaseNotes.txt"); },
       "ReleaseNotes.txt"},
  };
  for (const auto& c : cases) {
    const std::string before = ListTree(Box.Root);
    c.Break();
    // The rollback is measured against the tree after Break, since that is what the install found;
    // the obstacle itself must survive too.
    const std::string broken = ListTree(Box.Root);
    const TProcessResult r = Install(Target, true, true);
    EXPECT_EQ(r.ExitCode, 1) << c.What;
    EXPECT_NE(r.Output.find("install failed"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find(c.Message), std::string::npos) << r.Output;
    EXPECT_EQ(ListTree(Box.Root), broken) << c.What;
    // The tree listing shows names only, so the content is compared separately to prove that the
    // overwritten file was put back.
    EXPECT_EQ(ReadFile(Target + "/EULA.html"), "the user's own text");
    // Repaired, the install goes through.
    fs::remove(Target + "/docs");
    // Both repairs run after either case. That is harmless: fs::remove just returns false for a
    // missing path, and the notes are rewritten with the same text.
    WriteFile(Beside + "/ReleaseNotes.txt", "notes 1");
    EXPECT_EQ(ListTree(Box.Root), before) << c.What;
  }
}

TEST_F(InstallerToolTest, ReplacedUserFileComesBackAtUninstall) {
  WriteFile(Target + "/EULA.html", "the user's own text");
  ASSERT_EQ(Install(Target, false, false).ExitCode, 0);
  EXPECT_EQ(ReadFile(Target + "/EULA.html"), SetupResource("EULA")->toStdString());
  // The EULA now in place is the installer's own. If this run saved it as the user's file, the
  // uninstall below would restore the wrong text.
  ASSERT_EQ(Install(Target, false, false).ExitCode, 0);  // a refresh keeps the user's copy
  const TProcessResult r = Uninstall();
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // The folder stays because the restored file is in it, and nothing else may remain beside it.
  EXPECT_EQ(ListTree(Target), "EULA.html\n");
  EXPECT_EQ(ReadFile(Target + "/EULA.html"), "the user's own text");
  EXPECT_FALSE(Exists(Box.SetupData));
}

TEST_F(InstallerToolTest, UpdateReplacesTheEarlierInstall) {
  ASSERT_EQ(Install(Target, true, true).ExitCode, 0);
  const std::string record = ReadFile(Box.SetupData + "/install-record.xml");

  // The program, the notes and setup.xml all change next to the same package, so each check below
  // can tell a refreshed file from a stale one.
  WriteFile(Beside + "/Orvista", "program 2");
  WriteFile(Beside + "/ReleaseNotes.txt", "notes 2");
  WriteSetupXml("/recorded again");
  const TProcessResult updated = Install(Target, true, false);
  ASSERT_EQ(updated.ExitCode, 0) << updated.Output;
  EXPECT_EQ(ReadFile(Target + "/Orvista"), "program 2");
  EXPECT_EQ(ReadFile(Target + "/ReleaseNotes.txt"), "notes 2");
  EXPECT_NE(ReadFile(Box.SetupData + "/setup.xml").find("/recorded again"), std::string::npos);
  EXPECT_TRUE(Exists(MenuEntry()));
  EXPECT_FALSE(Exists(DesktopEntry()));  // no longer asked for
  EXPECT_FALSE(Exists(Box.SetupData + "/backup"));
  const std::string updatedRecord = ReadFile(Box.SetupData + "/install-record.xml");
  // Equal first and last positions mean the name does not occur twice, so the record has not kept
  // the dropped desktop shortcut alongside the menu one.
  EXPECT_EQ(updatedRecord.find("zelnora-Orvista.desktop\""),
            updatedRecord.rfind("zelnora-Orvista.desktop\""));
  EXPECT_NE(record, updatedRecord);

  // The update is as removable as a first install.
  ASSERT_EQ(Uninstall().ExitCode, 0);
  EXPECT_FALSE(Exists(Target));
  EXPECT_FALSE(Exists(MenuEntry()));
  EXPECT_FALSE(Exists(Box.Data + "/zelnora"));
}

TEST_F(InstallerToolTest, UpdateIntoAnotherFolderMovesTheInstall) {
  ASSERT_EQ(Install(Target, false, false).ExitCode, 0);
  const std::string moved = Box.Root + "/moved";
  ASSERT_EQ(Install(moved, false, false).ExitCode, 0);
  EXPECT_EQ(ReadFile(moved + "/Orvista"), "program 1");
  // The second install has to clear the earlier folder itself, because the record then leads the
  // uninstall to the new one.
  EXPECT_FALSE(Exists(Target + "/Orvista"));
  ASSERT_EQ(Uninstall().ExitCode, 0);
  EXPECT_FALSE(Exists(moved));
  EXPECT_FALSE(Exists(Target));
}

TEST(DesktopEntryTest, ExecQuoting) {
  // Inside the quotes, the double quote, dollar sign, backquote and backslash each get a
  // backslash, while a percent sign is doubled. A blank needs nothing more than the quotes.
  const struct {
    const char* Path;
    const char* Quoted;
  } cases[] = {
      {"/opt/Orvista/Orvista", "\"/opt/Orvista/Orvista\""},
      {"/a b/c", "\"/a b/c\""},
      {"/a\"b/$c/`d`/e\\f", "\"/a\\\"b/\\$c/\\`d\\`/e\\\\f\""},
      {"/100%/x", "\"/100%%/x\""},
  };
  for (const auto& c : cases) EXPECT_EQ(installer::QuoteExecArgument(c.Path), c.Quoted);
  const std::string text = installer::DesktopEntryText(
      {"Orvista", "Comment", "Science;Astronomy;", "/a\\b/Orvista", "/a\\b/orvista.svg"});
  // Two levels add up here: quoting turns the one backslash of the path into two, and the string
  // escape of the entry turns those into four.
  EXPECT_NE(text.find("\nExec=\"/a\\\\\\\\b/Orvista\"\n"), std::string::npos) << text;
  // Icon goes through the string escape alone, so the same backslash appears only twice and the
  // value has no quotes.
  EXPECT_NE(text.find("\nIcon=/a\\\\b/orvista.svg\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace orvista
