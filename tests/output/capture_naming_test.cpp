/*
 * Checks how free names for stills and sequence folders are picked: numbers come from counters
 * kept in the naming object and are tested against real directory entries. The fixture's Capture
 * asks for a name and then creates that file, so later calls find it taken, while a direct call to
 * NextStillName creates nothing in these tests. The order of calls inside a test matters, because
 * the object remembers its counters and the folder it last named in. Every test starts with a new
 * naming object and its own empty temporary folder.
 */
#include "output/capture_naming.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "output_test_support.h"

namespace orvista {
namespace {

namespace fs = std::filesystem;
using test::TTempFolder;
using test::WriteBytes;

class CaptureNamingTest : public ::testing::Test {
 protected:
  // Takes the next still name and creates the file, as a successful capture does.
  std::string Capture(const std::string& folder, const std::string& prefix = "capture_",
                      const std::string& ext = "jpg") {
    const std::string name = Naming.NextStillName(folder, prefix, ext);
    // An empty name means that no number is left. Without this check WriteBytes would try to open
    // the folder itself and throw.
    if (!name.empty()) WriteBytes(folder + "/" + name, "x");
    return name;
  }

  TTempFolder Temp;
  TCaptureNaming Naming;
};

TEST_F(CaptureNamingTest, NumbersHaveAtLeastFourDigits) {
  const std::pair<int32_t, const char*> cases[] = {
      {1, "capture_0001"}, {42, "capture_0042"}, {9999, "capture_9999"}, {10000, "capture_10000"}};
  for (const auto& [n, name] : cases) EXPECT_EQ(TCaptureNaming::NumberedName("capture_", n), name);
  EXPECT_EQ(TCaptureNaming::NumberedName("", 7), "0007");
}

TEST_F(CaptureNamingTest, EmptyFolderGivesConsecutiveNames) {
  EXPECT_EQ(Capture(Temp.Path()), "capture_0001.jpg");
  EXPECT_EQ(Capture(Temp.Path()), "capture_0002.jpg");
  EXPECT_EQ(Capture(Temp.Path()), "capture_0003.jpg");
  EXPECT_EQ(Capture(Temp.Path(), "m42_", "bmp"), "m42_0004.bmp");  // the counter goes on
  // A new object counts from 1 again, and m42_0004.bmp on disk does not push it past the free
  // lower numbers.
  TCaptureNaming fresh;
  EXPECT_EQ(fresh.NextStillName(Temp.Path(), "m42_", "bmp"), "m42_0001.bmp");
}

TEST_F(CaptureNamingTest, GapsAreFilledOnlyAfterARestart) {
  WriteBytes(Temp / "capture_0001.jpg", "x");
  WriteBytes(Temp / "capture_0003.jpg", "x");
  // The search starts at 1: 0001 is taken, 0002 is free. The next call starts at 3, finds it taken
  // and gives 0004.
  EXPECT_EQ(Capture(Temp.Path()), "capture_0002.jpg");
  EXPECT_EQ(Capture(Temp.Path()), "capture_0004.jpg");
  fs::remove(Temp / "capture_0002.jpg");
  EXPECT_EQ(Capture(Temp.Path()), "capture_0005.jpg");  // same folder: no restart
  fs::create_directories(Temp / "other");
  EXPECT_EQ(Capture(Temp / "other"), "capture_0001.jpg");
  EXPECT_EQ(Capture(Temp.Path()), "capture_0002.jpg");  // another folder in between: restart
}

TEST_F(CaptureNamingTest, CounterIsSharedByAllExtensions) {
  EXPECT_EQ(Capture(Temp.Path(), "capture_", "jpg"), "capture_0001.jpg");
  EXPECT_EQ(Capture(Temp.Path(), "capture_", "png"), "capture_0002.png");
  // After a restart only the current extension is looked at.
  TCaptureNaming fresh;
  EXPECT_EQ(fresh.NextStillName(Temp.Path(), "capture_", "png"), "capture_0001.png");
}

TEST_F(CaptureNamingTest, AnyEntryOfTheNameCountsAsTaken) {
  fs::create_directories(Temp / "capture_0001.jpg");                // a folder
  // A check that follows links would report this name as missing, so the entry itself has to be
  // looked at.
  fs::create_symlink(Temp / "nowhere", Temp / "capture_0002.jpg");  // a dangling link
  WriteBytes(Temp / "seq_0001", "a file, not a folder");
  EXPECT_EQ(Naming.NextStillName(Temp.Path(), "capture_", "jpg"), "capture_0003.jpg");
  // The stills have already reached 3, yet the folder search starts at 1: the two kinds of name
  // are counted separately.
  EXPECT_EQ(Naming.NextSequenceFolderName(Temp.Path(), "seq_"), "seq_0002");
}

TEST_F(CaptureNamingTest, TenThousandNamesThenNone) {
  for (int i = 1; i <= 9999; ++i)
    WriteBytes(Temp / TCaptureNaming::NumberedName("c", i) + ".png", "");
  EXPECT_EQ(Capture(Temp.Path(), "c", "png"), "c10000.png");
  EXPECT_EQ(Naming.NextStillName(Temp.Path(), "c", "png"), "");
  EXPECT_EQ(Naming.StillFileCounter, TCaptureNaming::kMaxNumber);
  EXPECT_EQ(Naming.NextStillName(Temp.Path(), "c", "png"), "");  // stays exhausted
  // No jpg file exists here, so the empty result comes from the used-up counter and not from the
  // disk.
  EXPECT_EQ(Naming.NextStillName(Temp.Path(), "c", "jpg"), "");  // until the folder changes
  // Folder x was never created. Naming in it still works and restarts the count.
  EXPECT_EQ(Naming.NextStillName(Temp / "x", "c", "jpg"), "c0001.jpg");
}

TEST_F(CaptureNamingTest, PrefixCannotLeaveTheFolder) {
  struct Case {
    const char* prefix;
    const char* name;
  };
  // Slashes turn into underscores while dots stay, so "../../" becomes ".._.._", which is a plain
  // part of a file name.
  const Case cases[] = {{"../../etc/cron.d/x", ".._.._etc_cron.d_x0001.jpg"},
                        {"/abs_", "_abs_0001.jpg"},
                        {"..", "..0001.jpg"},
                        {"", "0001.jpg"}};
  for (const Case& c : cases) {
    TCaptureNaming naming;
    const std::string name = naming.NextStillName(Temp.Path(), c.prefix, "jpg");
    EXPECT_EQ(name, c.name) << c.prefix;
    // lexically_normal resolves ".." in the text of the path, so a name that climbed out would
    // show a different parent.
    EXPECT_EQ(fs::path(Temp / name).lexically_normal().parent_path(), fs::path(Temp.Path()));
  }
  EXPECT_EQ(Naming.NextSequenceFolderName(Temp.Path(), "a/b"), "a_b0001");
}

TEST_F(CaptureNamingTest, FolderCounterRestartsOnlyAfterNamingInAnotherFolder) {
  // A recording into seq_0001 names its files inside that folder.
  EXPECT_EQ(Naming.NextSequenceFolderName(Temp.Path(), "seq_"), "seq_0001");
  fs::create_directories(Temp / "seq_0001");
  EXPECT_EQ(Naming.NextStillName(Temp / "seq_0001", "capture_", "jpg"), "capture_0001.jpg");
  fs::remove_all(Temp / "seq_0001");
  // The last naming call was for the sequence folder: the search restarts and reuses seq_0001.
  EXPECT_EQ(Naming.NextSequenceFolderName(Temp.Path(), "seq_"), "seq_0001");
  fs::create_directories(Temp / "seq_0001");
  EXPECT_EQ(Naming.NextStillName(Temp / "seq_0001", "capture_", "jpg"), "capture_0001.jpg");
  fs::remove_all(Temp / "seq_0001");
  // A still capture in the capture folder in between: the folder search goes on after 1.
  EXPECT_EQ(Naming.NextStillName(Temp.Path(), "capture_", "jpg"), "capture_0001.jpg");
  // The disk has no seq_0001 at this point, so the 2 can come only from the folder counter, which
  // the still capture left at 1.
  EXPECT_EQ(Naming.NextSequenceFolderName(Temp.Path(), "seq_"), "seq_0002");
}

}  // namespace
}  // namespace orvista
