// The installer tool against links planted below the folders it writes, runs killed at random
// points and a disk that fills up: the real tool in child processes over a sandbox.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "installer_fixture.h"
#include "setup/installer/install_record.h"
#include "tool_process.h"

namespace orvista {
namespace {

namespace fs = std::filesystem;
using testing::Exists;
using testing::ReadFile;
using testing::RunTool;
using testing::TToolResult;
using testing::TToolRun;
using testing::WriteFile;

// The bytes of a file, read in one go (large files are compared often here).
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Every entry below Folder with what it holds: a file's mode and bytes, a link's target.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::end(it);
       it.increment(ec)) {
    const std::string path = it->path().string();
    struct stat st {};
    ::lstat(path.c_str(), &st);
    std::string what;
    if (S_ISLNK(st.st_mode))
      what = "link -> " + fs::read_symlink(path, ec).string();
    else if (S_ISDIR(st.st_mode))
      what = "folder";
    else
      what = "file " + std::to_string(st.st_mode & 0777) + " " + Bytes(path);
    entries[path.substr(folder.size())] = what;
  }
  return entries;
}

// The names that differ between two snapshots, for failure messages.
std::string Difference(const std::map<std::string, std::string>& a,
                       const std::map<std::string, std::string>& b) {
  std::string text;
  for (const auto& [name, what] : a)
    if (!b.count(name) || b.at(name) != what) text += "  changed or gone: " + name + "\n";
  for (const auto& [name, what] : b)
    if (!a.count(name)) text += "  new: " + name + "\n";
  return text;
}

class InstallerSafetyTest : public testing::TInstallerFixture {
 protected:
  InstallerSafetyTest() {
    Bashrc = Box.Home + "/.bashrc";
    WriteFile(Bashrc, "the user's shell settings\n");
    ::chmod(Bashrc.c_str(), 0644);
    Outside = Box.Root + "/outside";
    fs::create_directories(Outside);
  }

  static void Link(const std::string& to, const std::string& at) {
    fs::create_directories(fs::path(at).parent_path());
    fs::create_symlink(to, at);
  }

  std::string Bashrc, Outside;
};

TEST_F(InstallerSafetyTest, LinksBelowTheInstallFoldersAreRefused) {
  const struct {
    const char* What;
    std::function<void()> Plant;
  } cases[] = {
      {"docs links to a folder elsewhere", [&] { Link(Outside, Target + "/docs"); }},
      {"a file's place links to the user's file", [&] { Link(Bashrc, Target + "/EULA.html"); }},
      {"the backup folder links elsewhere",
       [&] {
         WriteFile(Target + "/EULA.html", "the user's own text");
         Link(Outside, Box.SetupData + "/backup");
       }},
      {"the setup data folder links elsewhere", [&] { Link(Outside, Box.SetupData); }},
      {"the same, the data folder named with a '.' part",
       [&] {
         ::setenv("XDG_DATA_HOME", (Box.Root + "/./data/").c_str(), 1);
         Link(Outside, Box.SetupData);
       }},
      {"the menu entry links to the user's file", [&] { Link(Bashrc, MenuEntry()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    c.Plant();
    const auto before = Snapshot(Box.Root);
    const TProcessResult r = Install(Target, true, true);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Output.find("is a link"), std::string::npos) << r.Output;
    const auto after = Snapshot(Box.Root);
    EXPECT_TRUE(after == before) << Difference(before, after);
    fs::remove_all(Box.Home + "/.local");
    fs::remove_all(Box.Data);
    ::setenv("XDG_DATA_HOME", Box.Data.c_str(), 1);
  }
}

TEST_F(InstallerSafetyTest, LinksAtTemporaryNamesAreNotWrittenThrough) {
  fs::create_directories(Target + "/docs");
  fs::create_directories(Box.SetupData);
  fs::create_directories(Box.Desktop);
  TToolRun run(ORVISTA_MSIEXEC_PATH, InstallArguments(Target, true, true));
  const std::string pid = std::to_string(run.Pid());
  for (const std::string& file :
       {Target + "/Orvista", Target + "/msiexec", Target + "/docs/manual.html",
        Box.SetupData + "/setup.xml", DesktopEntry()})
    Link(Bashrc, file + ".orvista-new-" + pid);
  Link(Bashrc, Box.SetupData + "/install-record.xml.new");
  const auto before = Snapshot(Box.Root);
  const TToolResult r = run.Wait();
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(ReadFile(Bashrc), "the user's shell settings\n");
  struct stat st {};
  ASSERT_EQ(::stat(Bashrc.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(ReadFile(Target + "/Orvista"), "program 1");
  EXPECT_EQ(ReadFile(Target + "/docs/manual.html"), ReadFile(ORVISTA_MANUAL_PATH));

  ASSERT_EQ(Uninstall().ExitCode, 0);
  // The planted links are left alone, but for a leftover new record, which the tool replaces.
  auto expected = before;
  expected.erase(Box.SetupData.substr(Box.Root.size()) + "/install-record.xml.new");
  const auto after = Snapshot(Box.Root);
  EXPECT_TRUE(after == expected) << Difference(expected, after);
}

TEST_F(InstallerSafetyTest, TheTypedTargetMayRunThroughALink) {
  // A home on another disk: the folder the user typed is reached through a link.
  fs::create_directories(Box.Root + "/disk");
  Link(Box.Root + "/disk", Box.Root + "/sky");
  const auto before = Snapshot(Box.Root);
  const std::string target = Box.Root + "/sky/Orvista";
  const TProcessResult r = Install(target, false, false);
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(ReadFile(Box.Root + "/disk/Orvista/Orvista"), "program 1");
  ASSERT_EQ(Uninstall().ExitCode, 0);
  const auto after = Snapshot(Box.Root);
  EXPECT_TRUE(after == before) << Difference(before, after);
}

TEST_F(InstallerSafetyTest, UninstallNeverRemovesThroughALink) {
  ASSERT_EQ(Install(Target, false, false).ExitCode, 0);
  // Someone swaps the docs folder for a link to a folder of the user's.
  fs::remove_all(Target + "/docs");
  WriteFile(Outside + "/manual.html", "the user's manual");
  Link(Outside, Target + "/docs");
  const TProcessResult r = Uninstall();
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Output.find(Target + "/docs is a link"), std::string::npos) << r.Output;
  EXPECT_EQ(ReadFile(Outside + "/manual.html"), "the user's manual");
  EXPECT_FALSE(Exists(Target + "/Orvista"));
  // What was left stays recorded; with the link gone the uninstall completes.
  const std::string record = ReadFile(Box.SetupData + "/install-record.xml");
  EXPECT_NE(record.find("docs/manual.html"), std::string::npos) << record;
  EXPECT_EQ(record.find(Target + "/Orvista\""), std::string::npos) << record;
  fs::remove(Target + "/docs");
  const TProcessResult again = Uninstall();
  ASSERT_EQ(again.ExitCode, 0) << again.Output;
  EXPECT_FALSE(Exists(Target));
}

TEST_F(InstallerSafetyTest, UninstallPrintsWhatItRemoved) {
  WriteFile(Target + "/EULA.html", "the user's own text");
  WriteFile(DesktopEntry(), "the user's own entry");
  ASSERT_EQ(Install(Target, true, true).ExitCode, 0);
  const TToolResult r = RunTool(ORVISTA_MSIEXEC_PATH, {"/X", Package});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const std::string data = Box.SetupData;
  EXPECT_EQ(r.Out,
            "restored desktop entry " + DesktopEntry() + " (the file it had replaced)\n" +
                "removed menu entry " + MenuEntry() + "\n" +   //
                "removed " + data + "/setup.xml\n" +           //
                "removed " + Target + "/docs/manual.html\n" +  //
                "removed " + Target + "/orvista.svg\n" +       //
                "removed " + Target + "/ReleaseNotes.txt\n" +  //
                "restored " + Target + "/EULA.html (the file it had replaced)\n" + "removed " +
                Target + "/Orvista.msi\n" +           //
                "removed " + Target + "/msiexec\n" +  //
                "removed " + Target + "/Orvista\n" +  //
                "removed " + data + "/install-record.xml\n" + "removed folder " + Box.Programs +
                "\n" +                                         //
                "removed folder " + Target + "/docs\n" +       //
                "removed folder " + data + "/backup\n" +       //
                "removed folder " + data + "\n" +              //
                "removed folder " + Box.Data + "/zelnora\n" +  //
                "removed folder " + Box.Data + "\n");
  EXPECT_EQ(ReadFile(DesktopEntry()), "the user's own entry");
}

TEST_F(InstallerSafetyTest, RecordOfAnEarlierVersionStillUninstalls) {
  // A record as the tool wrote it before it kept bases and run names, and no journal.
  WriteFile(Target + "/EULA.html", "the user's own text");
  const auto before = Snapshot(Box.Root);
  ASSERT_EQ(Install(Target, true, false).ExitCode, 0);
  const std::string recordPath = Box.SetupData + "/install-record.xml";
  std::string record = ReadFile(recordPath);
  const size_t run = record.find(" run=\"");
  ASSERT_NE(run, std::string::npos) << record;
  record.erase(run, record.find('"', run + 6) + 1 - run);
  for (size_t base; (base = record.find("  <base ")) != std::string::npos;)
    record.erase(base, record.find('\n', base) + 1 - base);
  WriteFile(recordPath, record);
  ASSERT_EQ(Uninstall().ExitCode, 0);
  const auto after = Snapshot(Box.Root);
  EXPECT_TRUE(after == before) << Difference(before, after);
}

// The entries of a snapshot outside the package folder, which the tests change between runs.
std::map<std::string, std::string> WithoutPackageFolder(
    std::map<std::string, std::string> entries) {
  for (auto it = entries.begin(); it != entries.end();)
    it = it->first.rfind("/tmp", 0) == 0 ? entries.erase(it) : std::next(it);
  return entries;
}

// Every file below the folders the tool writes that the record does not name.
std::vector<std::string> Unrecorded(const std::vector<std::string>& folders,
                                    const installer::TInstallRecord& record,
                                    const std::vector<std::string>& own) {
  std::vector<std::string> found;
  for (const std::string& folder : folders) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::end(it);
         it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
      const std::string path = it->path().string();
      bool named = std::find(own.begin(), own.end(), path) != own.end();
      for (const installer::TRecordEntry& e : record.Entries)
        named = named || e.Path == path || e.Backup == path;
      if (!named) found.push_back(path);
    }
  }
  return found;
}

TEST_F(InstallerSafetyTest, UpdatesKilledAtRandomPointsLeaveNothingBehind) {
  // The user's own desktop entry: the install replaces it, updates without the desktop shortcut
  // put it back, and the uninstall leaves it as it was.
  WriteFile(DesktopEntry(), "the user's own entry");
  const auto before = WithoutPackageFolder(Snapshot(Box.Root));
  // A runnable program of some size, so that the kills land while it is copied as well.
  auto writeProgram = [&](int version) {
    WriteFile(Beside + "/Orvista", "#!/bin/sh\necho started " + std::to_string(version) + " >&2\n" +
                                       std::string(1 << 20, '#') + "\n");
  };
  const std::string journal = Box.SetupData + "/install-journal";
  const std::string recordPath = Box.SetupData + "/install-record.xml";

  writeProgram(0);
  ASSERT_EQ(Install(Target, true, true).ExitCode, 0);
  writeProgram(1);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Install(Target, false, true).ExitCode, 0);
  const auto whole = std::chrono::steady_clock::now() - start;

  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long long> delay(
      0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
  int interrupted = 0;
  for (int i = 0; i < 200; ++i) {
    writeProgram(i + 2);
    TToolRun run(ORVISTA_MSIEXEC_PATH, InstallArguments(Target, random() % 2, random() % 2));
    run.Release();
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    run.Kill();
    const TToolResult r = run.Wait();
    if (!r.Killed) {
      ASSERT_EQ(r.ExitCode, 0) << r.Err;
    }
    if (r.Killed && Exists(journal)) ++interrupted;
    // Whenever the kill came, the program starts and the record reads.
    const TProcessResult started = RunProcess(Target + "/Orvista", {});
    ASSERT_EQ(started.ExitCode, 0) << "run " << i << ": " << started.Output;
    ASSERT_EQ(started.Output.rfind("started ", 0), 0u) << "run " << i << ": " << started.Output;
    ASSERT_NO_THROW(ASSERT_TRUE(installer::ReadInstallRecord(recordPath))) << "run " << i;
  }
  std::printf(
      "%d of 200 runs killed on the way (a whole run: %lld us)\n", interrupted,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(whole).count()));
  // The kills must have come at points spread over the runs, not only before or after them.
  EXPECT_GE(interrupted, 20);

  // The next run finishes or undoes what the last kill left; then every file is recorded.
  ASSERT_EQ(Install(Target, true, true).ExitCode, 0);
  EXPECT_FALSE(Exists(journal));
  const std::optional<installer::TInstallRecord> record = installer::ReadInstallRecord(recordPath);
  ASSERT_TRUE(record);
  EXPECT_EQ(Unrecorded({Target, Box.SetupData, Box.Programs, Box.Desktop}, *record, {recordPath}),
            std::vector<std::string>{});

  const TProcessResult removed = Uninstall();
  ASSERT_EQ(removed.ExitCode, 0) << removed.Output;
  const auto after = WithoutPackageFolder(Snapshot(Box.Root));
  EXPECT_TRUE(after == before) << Difference(before, after);
  EXPECT_EQ(ReadFile(DesktopEntry()), "the user's own entry");
}

TEST_F(InstallerSafetyTest, TargetOnAnotherFileSystemThanTheBackups) {
  // The copies of replaced files live in the setup data folder; putting one back into a target
  // on another file system copies it there and renames it into place.
  char folder[] = "/dev/shm/orvista-target-XXXXXX";
  struct stat shm {
  }, box{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(Box.Root.c_str(), &box) != 0 ||
      shm.st_dev == box.st_dev || ::mkdtemp(folder) == nullptr)
    GTEST_SKIP() << "no second file system at /dev/shm";
  const std::string disk = folder;
  struct TRemoveAtEnd {
    std::string Path;
    ~TRemoveAtEnd() {
      std::error_code ec;
      fs::remove_all(Path, ec);
    }
  } removeAtEnd{disk};
  Target = disk + "/Orvista";
  WriteFile(Target + "/EULA.html", "the user's own text");
  const auto before = Snapshot(disk);
  ASSERT_EQ(Install(Target, false, false).ExitCode, 0);

  // An update that fails half-way puts the earlier files back.
  const auto installed = Snapshot(disk);
  WriteFile(Beside + "/Orvista", "program 2");
  fs::remove(Beside + "/ReleaseNotes.txt");
  const TProcessResult failed = Install(Target, false, false);
  EXPECT_EQ(failed.ExitCode, 1);
  EXPECT_NE(failed.Output.find("ReleaseNotes.txt"), std::string::npos) << failed.Output;
  const auto rolledBack = Snapshot(disk);
  EXPECT_TRUE(rolledBack == installed) << Difference(installed, rolledBack);
  EXPECT_EQ(ReadFile(Target + "/Orvista"), "program 1");

  ASSERT_EQ(Uninstall().ExitCode, 0);
  const auto after = Snapshot(disk);
  EXPECT_TRUE(after == before) << Difference(before, after);
  EXPECT_FALSE(Exists(Box.SetupData));
}

TEST_F(InstallerSafetyTest, ARunAtWorkIsNotTakenForAKilledOne) {
  ASSERT_EQ(Install(Target, false, false).ExitCode, 0);
  const auto before = Snapshot(Box.Root);
  // The journal of a run still at work, which holds its lock.
  const std::string journal = Box.SetupData + "/install-journal";
  const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const std::string step = "create\t" + Target + "/Orvista\n";
  ASSERT_EQ(::write(fd, step.data(), step.size()), static_cast<ssize_t>(step.size()));
  for (const TProcessResult& r : {Install(Target, false, false), Uninstall()}) {
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Output.find("another run of the installer is at work"), std::string::npos)
        << r.Output;
  }
  fs::remove(journal);
  ::close(fd);
  const auto after = Snapshot(Box.Root);
  EXPECT_TRUE(after == before) << Difference(before, after);
}

TEST_F(InstallerSafetyTest, AFullDiskLeavesNothingPartial) {
  WriteFile(DesktopEntry(), "the user's own entry");
  ASSERT_EQ(Install(Target, true, true).ExitCode, 0);
  // An update by the tool on a disk with that many bytes free.
  auto update = [&](long long free) {
    std::vector<std::string> arguments{std::to_string(free)};
    for (const std::string& a : InstallArguments(Target, true, true)) arguments.push_back(a);
    return RunTool(ORVISTA_MSIEXEC_DISK_FULL_PATH, arguments);
  };
  const std::string noSpace = std::string(": ") + std::strerror(ENOSPC);
  bool copyFailed = false;
  // A failed update names the file and the system's reason, and leaves every file as it was:
  // no partial copy, temporary, journal or new record stays.
  auto failsCleanly = [&](long long free, const std::string& mustName) {
    SCOPED_TRACE("free " + std::to_string(free));
    const auto before = Snapshot(Box.Root);
    const TToolResult r = update(free);
    if (r.ExitCode == 0) return false;
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_NE(r.Err.find("install failed: cannot "), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(noSpace), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(mustName), std::string::npos) << r.Err;
    const auto after = Snapshot(Box.Root);
    EXPECT_TRUE(after == before) << Difference(before, after);
    copyFailed = copyFailed || r.Err.find(Box.SetupData + "/backup/") != std::string::npos;
    return true;
  };

  // Disks that fill up at points spread over the update, until one has room enough.
  WriteFile(Beside + "/Orvista", "program 2");
  const long long step = static_cast<long long>(fs::file_size(ORVISTA_MSIEXEC_DISK_FULL_PATH)) / 5;
  for (long long free = 0; failsCleanly(free, ""); free += step) ASSERT_LT(free, 40 * step);
  EXPECT_TRUE(copyFailed) << "no disk filled up while a replaced file was copied";

  // The same update again: what it needs in all, then disks that fill up in its last writes.
  WriteFile(Beside + "/Orvista", "program 3");
  const TToolResult measured = update(-1);
  ASSERT_EQ(measured.ExitCode, 0) << measured.Err;
  const long long needed = std::atoll(measured.Err.c_str() + measured.Err.rfind("written ") + 8);
  WriteFile(Beside + "/Orvista", "program 4");
  for (long long missing : {1, 100, 400})
    EXPECT_TRUE(failsCleanly(needed - missing, Box.SetupData + "/install-record.xml.new"));
  EXPECT_EQ(update(needed).ExitCode, 0);
  EXPECT_EQ(ReadFile(Target + "/Orvista"), "program 4");

  ASSERT_EQ(Uninstall().ExitCode, 0);
  EXPECT_EQ(ReadFile(DesktopEntry()), "the user's own entry");
}

}  // namespace
}  // namespace orvista
