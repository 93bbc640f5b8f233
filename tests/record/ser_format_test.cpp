// The header's bytes at the format's offsets, the time base, names and free space.
#include "record/ser_format.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "record/recording_file.h"
#include "record_test_support.h"

namespace orvista::record {
namespace {

using test::ReadBytes;
using test::TTempFolder;

// Reads an unsigned little-endian number of up to eight bytes, without using the decoder that is
// under test.
uint64_t LittleEndianAt(const uint8_t* p, int size) {
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

// The numbers have distinct bytes, so a swapped byte order or a shifted field shows: width
// 0x01020304 must lie at offset 26 as 04 03 02 01. The last field starts at 170 and takes eight
// bytes, which gives the total of 178.
TEST(SerHeader, EveryFieldAtItsOffset) {
  TSerHeader h;
  h.ColorId = TSerColorId::BayerGBRG;
  h.Width = 0x01020304;
  h.Height = 0x0A0B0C0D;
  h.BitsPerPlane = 12;
  h.FrameCount = 0x00BEEF01;
  h.Observer = "Observer name";
  h.Instrument = "Instrument";
  h.Telescope = "Telescope";
  h.DateTimeLocal = 0x0123456789ABCDEF;
  h.DateTimeUtc = 0x0FEDCBA987654321;
  const auto b = EncodeSerHeader(h);
  ASSERT_EQ(b.size(), 178u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 14), "LUCAM-RECORDER");
  struct Field {
    const char* name;
    size_t offset;
    int size;
    uint64_t value;
  };
  const Field fields[] = {
      {"LuID", 14, 4, 0},
      {"ColorID", 18, 4, 10},
      {"LittleEndian", 22, 4, 0},
      {"ImageWidth", 26, 4, 0x01020304},
      {"ImageHeight", 30, 4, 0x0A0B0C0D},
      {"PixelDepthPerPlane", 34, 4, 12},
      {"FrameCount", 38, 4, 0x00BEEF01},
      {"DateTime", 162, 8, 0x0123456789ABCDEF},
      {"DateTime_UTC", 170, 8, 0x0FEDCBA987654321},
  };
  for (const Field& f : fields) {
    EXPECT_EQ(LittleEndianAt(&b[f.offset], f.size), f.value) << f.name;
  }
  const struct {
    size_t offset;
    std::string text;
  } texts[] = {{42, "Observer name"}, {82, "Instrument"}, {122, "Telescope"}};
  for (const auto& t : texts) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[t.offset]), t.text.size()), t.text);
    // The rest of each 40-byte field must be zero. "Observer name" has 13 characters, so bytes 55
    // to 81 are checked.
    for (size_t i = t.offset + t.text.size(); i < t.offset + 40; ++i) EXPECT_EQ(b[i], 0) << i;
  }
  // The round trip comes after the offset checks, because an encoder and decoder sharing the same
  // mistake would still agree with each other.
  const auto back = DecodeSerHeader(b.data(), b.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ColorId, h.ColorId);
  EXPECT_EQ(back->Width, h.Width);
  EXPECT_EQ(back->Observer, h.Observer);
  EXPECT_EQ(back->DateTimeUtc, h.DateTimeUtc);
}

// A sample takes one byte up to 8 bits and two bytes from 9 to 16. At 4 x 3, 10-bit Bayer gives 12
// * 2 = 24 bytes and 16-bit BGR gives 12 * 3 * 2 = 72.
TEST(SerHeader, ColourIdsAndFrameSizes) {
  const struct {
    TSerColorId id;
    int32_t value;
    int32_t bits;
    size_t bytesOf4x3;
  } cases[] = {
      {TSerColorId::Mono, 0, 8, 12},       {TSerColorId::Mono, 0, 16, 24},
      {TSerColorId::BayerRGGB, 8, 8, 12},  {TSerColorId::BayerGRBG, 9, 10, 24},
      {TSerColorId::BayerGBRG, 10, 8, 12}, {TSerColorId::BayerBGGR, 11, 16, 24},
      {TSerColorId::RGB, 100, 8, 36},      {TSerColorId::BGR, 101, 8, 36},
      {TSerColorId::BGR, 101, 16, 72},     {TSerColorId::Mono, 0, 1, 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int32_t>(c.id), c.value);
    EXPECT_EQ(SerFrameBytes(4, 3, c.id, c.bits), c.bytesOf4x3) << c.value << " " << c.bits;
  }
  // A size of zero is the answer for a depth outside 1 to 16 or an empty picture.
  EXPECT_EQ(SerFrameBytes(4, 3, TSerColorId::Mono, 17), 0u);
  EXPECT_EQ(SerFrameBytes(4, 3, TSerColorId::Mono, 0), 0u);
  EXPECT_EQ(SerFrameBytes(0, 3, TSerColorId::Mono, 8), 0u);
  EXPECT_FALSE(IsKnownSerColorId(1));
  EXPECT_FALSE(IsKnownSerColorId(16));  // a Bayer layout this program never writes
}

TEST(SerHeader, LongTextsAreCutWithoutSplittingACharacter) {
  TSerHeader h;
  h.Width = h.Height = 1;
  // The text is 41 bytes long. A plain cut at 40 would keep the first half of the last character,
  // so the whole character goes and 39 bytes remain.
  h.Observer = std::string(39, 'a') + "\xC3\xA9";  // 'é' would straddle byte 40
  h.Telescope = std::string(45, 't');
  const auto b = EncodeSerHeader(h);
  EXPECT_EQ(b[42 + 38], 'a');
  EXPECT_EQ(b[42 + 39], 0);
  EXPECT_EQ(b[82], 0);  // the instrument text starts clean
  const auto back = DecodeSerHeader(b.data(), b.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Observer, std::string(39, 'a'));
  // A text of 45 bytes fills its field to the last byte with no terminating zero, so the decoder
  // has to stop at the field's end by itself.
  EXPECT_EQ(back->Telescope, std::string(40, 't'));
}

TEST(SerHeader, DecodeRefusesWhatIsNotASerHeader) {
  TSerHeader h;
  h.Width = 4;
  h.Height = 3;
  const auto good = EncodeSerHeader(h);
  ASSERT_TRUE(DecodeSerHeader(good.data(), good.size()));
  // One byte less than a full header is already refused.
  EXPECT_FALSE(DecodeSerHeader(good.data(), 177));
  struct Poke {
    size_t at;
    uint8_t value;
  };
  // Each poke spoils one thing in a valid header: the file id, the colour id, the width, and the
  // depth, where 17 is just above the limit.
  for (const Poke p : {Poke{0, 'X'}, Poke{18, 7}, Poke{26, 0}, Poke{34, 17}}) {
    auto bad = good;
    if (p.at == 26)
      std::memset(&bad[26], 0, 4);  // width 0
    else
      bad[p.at] = p.value;
    EXPECT_FALSE(DecodeSerHeader(bad.data(), bad.size())) << p.at;
  }
}

// A tick is 100 nanoseconds, so 123456789 ns contribute 1234567 ticks and the remaining 89 ns are
// dropped. The file stamp goes down to whole seconds only.
TEST(SerTime, TicksCountFromYearOne) {
  EXPECT_EQ(SerTicksFromUnixNanos(0), 621355968000000000);
  // 2027-01-03T21:04:05.1234567Z
  const int64_t unixSeconds = 1799010245;
  const int64_t ticks = SerTicksFromUnixNanos(unixSeconds * 1000000000 + 123456789);
  EXPECT_EQ(ticks, 621355968000000000 + unixSeconds * 10000000 + 1234567);
  EXPECT_EQ(SerTicksToFileStamp(ticks), "2027-01-03T21-04-05Z");
  // Plain integer division would turn -50 / 100 into 0; rounding down gives -1, so time stays in
  // order across 1970.
  EXPECT_EQ(SerTicksFromUnixNanos(-50), 621355968000000000 - 1);  // floors before 1970
  // The sign in a POSIX TZ string is reversed: UTC-2 is two hours ahead of UTC, so local ticks are
  // larger. tzset makes the C library take up the change.
  setenv("TZ", "UTC-2", 1);
  tzset();
  EXPECT_EQ(SerLocalTicksFromUtc(ticks), ticks + 2 * 3600 * int64_t{10000000});
  unsetenv("TZ");
  tzset();
}

// A run of unsuitable bytes becomes a single dash, and dots and dashes at the start are dropped,
// so a device name can neither leave the folder nor make a hidden file. The two bytes of the
// accented letter give one dash, and a name with nothing left becomes "Camera".
TEST(RecordingFile, DeviceNamesBecomeSafeFileNames) {
  const struct {
    const char* device;
    const char* safe;
  } cases[] = {
      {"Orvista Sky Simulator", "Orvista-Sky-Simulator"},
      {"../../etc/passwd", "etc-passwd"},
      {".hidden", "hidden"},
      {"USB2.0 Camera: HD (046d:0825)", "USB2.0-Camera-HD-046d-0825"},
      {"  /dev/video0  ", "dev-video0"},
      {"Caméra", "Cam-ra"},
      {"", "Camera"},
      {"///", "Camera"},
      {"a\nb\tc", "a-b-c"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeDeviceName(c.device), c.safe) << c.device;
  // The length is capped at 80 characters, leaving room for the time stamp and suffix.
  EXPECT_EQ(SafeDeviceName(std::string(200, 'x')).size(), 80u);
  const int64_t t = SerTicksFromUnixNanos(int64_t{1799010245} * 1000000000);
  EXPECT_EQ(RecordingFileName(t, "Orvista Sky Simulator"),
            "2027-01-03T21-04-05Z_Orvista-Sky-Simulator.ser");
  EXPECT_EQ(RecordingFileName(t, "Orvista Sky Simulator", 3),
            "2027-01-03T21-04-05Z_Orvista-Sky-Simulator-3.ser");
}

TEST(RecordingFile, NeverReplacesAnExistingFileOrFollowsALink) {
  TTempFolder dir;
  const int64_t t = SerTicksFromUnixNanos(int64_t{1799010245} * 1000000000);
  const std::string first = dir / RecordingFileName(t, "Cam");
  test::WriteBytes(first, "keep me");
  const std::string target = dir / "target";
  test::WriteBytes(target, "target");
  // The plain name is taken by a file and number 2 by a link, so creation must move on to number
  // 3. Opening through the link would have changed the target, which is read back below.
  ASSERT_EQ(::symlink(target.c_str(), (dir / RecordingFileName(t, "Cam", 2)).c_str()), 0);
  const TCreatedFile created = CreateRecordingFile(dir.Path(), t, "Cam");
  ASSERT_GE(created.Fd, 0) << created.Error;
  ::close(created.Fd);
  EXPECT_EQ(created.Path, dir / RecordingFileName(t, "Cam", 3));
  EXPECT_EQ(ReadBytes(first), "keep me");
  EXPECT_EQ(ReadBytes(target), "target");
}

// The expected text is built from the errno value, so the reason must be that of the failed system
// call and not a general message.
TEST(RecordingFile, UnusableFolderGivesTheSystemsReason) {
  TTempFolder dir;
  test::WriteBytes(dir / "plain", "x");
  const struct {
    std::string folder;
    int error;
  } cases[] = {{dir / "missing", ENOENT}, {dir / "plain", ENOTDIR}};
  for (const auto& c : cases) {
    const TCreatedFile r = CreateRecordingFile(c.folder, SerTicksNowUtc(), "Cam");
    EXPECT_EQ(r.Fd, -1);
    EXPECT_EQ(r.Error, "Cannot record into \"" + c.folder + "\": " + std::strerror(c.error));
  }
  EXPECT_EQ(FreeDiskBytes(dir / "missing"), -1);
  EXPECT_GT(FreeDiskBytes(dir.Path()), 0);
}

// A folder without write permission. Root ignores permission bits, so the attempt runs in a
// child that gives up root first.
TEST(RecordingFile, ReadOnlyFolderGivesTheSystemsReason) {
  TTempFolder dir;
  // Everyone may still enter and list the folder, including the unprivileged user below, so only
  // the missing write permission can cause the failure.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    // The group goes first, because after setuid the process may no longer change it. Status 2
    // makes the parent's check fail if root could not be given up.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    const TCreatedFile r = CreateRecordingFile(dir.Path(), SerTicksNowUtc(), "Cam");
    // An unexpected success is sent as text too, so the comparison in the parent fails and shows
    // it. The child leaves through _exit, which skips destructors; its copy of the folder object
    // would otherwise delete the folder the parent still uses.
    const std::string text = r.Fd >= 0 ? "created" : r.Error;
    [[maybe_unused]] const ssize_t n = ::write(fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[512];
  // The loop ends when the child exits, since the parent's own write end is already closed.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(text, "Cannot record into \"" + dir.Path() + "\": " + std::strerror(EACCES));
  EXPECT_TRUE(test::ListFolder(dir.Path()).empty());
}

}  // namespace
}  // namespace orvista::record
