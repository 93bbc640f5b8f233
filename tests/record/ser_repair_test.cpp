// Files cut short by a crash become consistent again; finished files are left alone.
#include "record/ser_repair.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "record/ser_format.h"
#include "record_test_support.h"

namespace orvista::record {
namespace {

using test::ReadBytes;
using test::ReadSerFile;
using test::TTempFolder;
using test::WriteBytes;

// A 4 x 2 mono 16-bit file (16-byte frames) with the given header count, whole frames, extra
// bytes after them.
std::string MakeFile(int32_t count, int frames, const std::string& tail) {
  TSerHeader h;
  h.Width = 4;
  h.Height = 2;
  h.BitsPerPlane = 16;
  h.FrameCount = count;
  const auto header = EncodeSerHeader(h);
  std::string b(header.begin(), header.end());
  // Frame i is filled with its own letter, 'a' for 0 up to 'e' for 4 in the longest case, so a
  // frame that is lost, moved or mixed with the 'z' or 't' tail shows up when the frames are
  // compared.
  for (int i = 0; i < frames; ++i) b += std::string(16, static_cast<char>('a' + i));
  return b + tail;
}

TEST(SerRepair, RebuildsTheCountAndCutsWhatIsPartial) {
  const struct {
    const char* what;
    int32_t count;
    int frames;
    std::string tail;
    // True when the count or the length has to change: nine stray bytes and no whole frame leave
    // the count at 0, yet the file gets shorter.
    bool changed;
    int32_t framesAfter;
    uint64_t removed;
    size_t trailerBytes;  // kept after the frames
  } cases[] = {
      {"cut inside a frame", 0, 5, std::string(7, 'z'), true, 5, 7, 0},
      {"cut on a frame boundary", 0, 3, "", true, 3, 0, 0},
      {"cut inside the first frame", 0, 0, std::string(9, 'z'), true, 0, 9, 0},
      {"count written, trailer cut", 4, 4, std::string(13, 't'), true, 4, 13, 0},
      {"fewer frames than the count", 6, 2, std::string(3, 'z'), true, 2, 3, 0},
      {"finished with trailer", 3, 3, std::string(24, 't'), false, 3, 0, 24},
      {"finished without trailer", 3, 3, "", false, 3, 0, 0},
      {"empty recording", 0, 0, "", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTempFolder dir;
    const std::string path = dir / "x.ser";
    const std::string before = MakeFile(c.count, c.frames, c.tail);
    WriteBytes(path, before);
    EXPECT_EQ(NeedsSerRepair(path), c.changed);
    const TRepairResult r = RepairSerFile(path);
    EXPECT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Changed, c.changed);
    EXPECT_EQ(r.Frames, c.framesAfter);
    EXPECT_EQ(r.RemovedBytes, c.removed);
    const auto file = ReadSerFile(path);
    EXPECT_EQ(file.Count, c.framesAfter);
    // A trailer is kept only when complete, at 8 bytes per frame, so 24 for three. The first case
    // shrinks from 178 + 80 + 7 = 265 bytes to 258.
    EXPECT_EQ(file.Size, 178u + 16u * c.framesAfter + c.trailerBytes);
    // The count ends at byte 42 of the header, so comparing from there skips the field a repair
    // rewrites; the length stops at the new end because the cut bytes are gone.
    EXPECT_EQ(ReadBytes(path).substr(42), before.substr(42, file.Size - 42));  // data untouched
    for (int i = 0; i < c.framesAfter; ++i) {
      EXPECT_EQ(file.Frames[i], std::string(16, static_cast<char>('a' + i)));
    }
    EXPECT_FALSE(NeedsSerRepair(path));
    EXPECT_FALSE(RepairSerFile(path).Changed);  // a second repair finds nothing to do
  }
}

TEST(SerRepair, RefusesWhatIsNotASerFile) {
  TTempFolder dir;
  // Longer than the 178-byte header, so the refusal has to come from the contents and not from the
  // length.
  WriteBytes(dir / "junk.ser", std::string(300, 'j'));
  const auto junk = RepairSerFile(dir / "junk.ser");
  EXPECT_FALSE(junk.Ok);
  EXPECT_EQ(junk.Error, "\"" + dir / "junk.ser" + "\" is not a SER file");
  EXPECT_EQ(ReadBytes(dir / "junk.ser"), std::string(300, 'j'));
  const auto missing = RepairSerFile(dir / "missing.ser");
  EXPECT_FALSE(missing.Ok);
  EXPECT_NE(missing.Error.find("No such file or directory"), std::string::npos);
}

TEST(SerRepair, FindsOnlyUnfinishedSerFiles) {
  TTempFolder dir;
  WriteBytes(dir / "b_cut.ser", MakeFile(0, 2, "zz"));
  WriteBytes(dir / "a_cut.SER", MakeFile(0, 1, ""));
  WriteBytes(dir / "done.ser", MakeFile(2, 2, std::string(16, 't')));
  WriteBytes(dir / "cut.txt", MakeFile(0, 2, "zz"));
  WriteBytes(dir / "junk.ser", "not a ser file");
  // The link points to a file that is listed itself, so following it would report one recording
  // twice.
  ASSERT_EQ(::symlink((dir / "b_cut.ser").c_str(), (dir / "link.ser").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "folder.ser").c_str(), 0755), 0);
  // Comparing vectors checks the order too: a_cut.SER comes first although it was written second,
  // and its upper-case ending counts.
  EXPECT_EQ(FindUnfinishedSerFiles(dir.Path()),
            (std::vector<std::string>{dir / "a_cut.SER", dir / "b_cut.ser"}));
  EXPECT_TRUE(FindUnfinishedSerFiles(dir / "missing").empty());
}

}  // namespace
}  // namespace orvista::record
