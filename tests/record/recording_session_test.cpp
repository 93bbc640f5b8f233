// The recording session between a source's frames and the file: every source code lands in the
// file as the SER frame it should be (read back field by field), the screen picture as BGR, and
// a source that changes its frames mid-recording ends it with a valid file and a message.
#include "record/recording_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "image/fourcc.h"
#include "record_test_support.h"

namespace orvista::record {
namespace {

using test::ReadSerFile;
using test::TTempFolder;

// The ring is 4 MiB, far more than the few small frames these tests offer.
TRecordingOptions Options(const std::string& folder) {
  TRecordingOptions o;
  o.Folder = folder;
  o.Device = "Session Camera";
  o.RingBytes = size_t{4} << 20;
  return o;
}

// A helper that returns a value cannot use ASSERT, so a failed start is only noted here and a null
// session returned. Callers assert on the pointer before using it.
std::unique_ptr<TRecordingSession> StartOrFail(TRecordingSession::TKind kind,
                                               const TSourceFormat& source,
                                               const std::string& folder) {
  auto started = TRecordingSession::Start(kind, source, Options(folder));
  EXPECT_TRUE(started.Session) << started.Error;
  return std::move(started.Session);
}

// The frame borrows the string's bytes. Passing a temporary is fine within a single TakeFrame
// call, because it lives until that full expression ends. The ticks given here are what the tests
// expect in the file's trailer.
TzelTapFrame Tap(const TSourceFormat& f, const std::string& bytes, int64_t ticks) {
  TzelTapFrame t;
  t.Width = f.Width;
  t.Height = f.Height;
  t.FourCC = f.FourCC;
  t.Data = reinterpret_cast<const uint8_t*>(bytes.data());
  t.Size = bytes.size();
  t.UtcTicks = ticks;
  return t;
}

// Bytes whose every value depends on its place: a flipped or shifted frame shows.
std::string Ramp(size_t n, uint8_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed) & 0xFF);
  return s;
}

// Code 0 rows run bottom-up: the file's rows are the same rows, top row first.
std::string FlipRows(const std::string& bytes, size_t rowBytes) {
  std::string out;
  for (size_t y = bytes.size() / rowBytes; y-- > 0;) out += bytes.substr(y * rowBytes, rowBytes);
  return out;
}

// The expected picture comes from the decoder itself, so the session tests check that the right
// layout is chosen for a code and the result stored unchanged, not the colour arithmetic.
std::string YuvDecoded(TYuvToBGR24::TLayout layout, int32_t w, int32_t h,
                       const std::string& bytes) {
  TYuvToBGR24 decoder(layout, w, h);
  std::string out(static_cast<size_t>(w) * h * 3, '\0');
  EXPECT_TRUE(decoder.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                             reinterpret_cast<uint8_t*>(out.data())));
  return out;
}

// Each case records two frames in its own folder and compares the file with bytes worked out from
// the source. At 6 x 4 the source sizes are 72 bytes for BGR, 48 for YUY2 and 16-bit samples, 36
// for the 4:2:0 layouts and 24 for 8-bit single-plane codes.
TEST(RecordingSession, EverySourceCodeIsRecordedAsItsSerFrame) {
  constexpr int32_t W = 6, H = 4;
  struct TCase {
    const char* Name;
    uint32_t FourCC;
    size_t SourceBytes;
    int32_t ColorId, Depth;
    // The file's frame of the source bytes.
    std::string (*Expected)(const std::string& source);
  };
  // The lambdas capture nothing, which is what lets them convert to plain function pointers; W and
  // H are usable inside because they are constants. Raw codes expect their bytes back untouched,
  // bottom-up BGR expects its rows reversed, and YUV expects decoded BGR.
  const TCase cases[] = {
      {"BGR bottom-up", kFourCC_RGB, W * H * 3, 101, 8,
       [](const std::string& s) { return FlipRows(s, W * 3); }},
      {"YUY2", kFourCC_YUY2, W * H * 2, 101, 8,
       [](const std::string& s) { return YuvDecoded(TYuvToBGR24::TLayout::YUY2, W, H, s); }},
      {"I420", kFourCC_I420, W * H * 3 / 2, 101, 8,
       [](const std::string& s) { return YuvDecoded(TYuvToBGR24::TLayout::I420, W, H, s); }},
      {"GREY", MakeFourCC('G', 'R', 'E', 'Y'), W * H, 0, 8, [](const std::string& s) { return s; }},
      {"Y800", MakeFourCC('Y', '8', '0', '0'), W * H, 0, 8, [](const std::string& s) { return s; }},
      {"Y16", MakeFourCC('Y', '1', '6', ' '), W * H * 2, 0, 16,
       [](const std::string& s) { return s; }},
      {"RGGB", MakeFourCC('R', 'G', 'G', 'B'), W * H, 8, 8, [](const std::string& s) { return s; }},
      {"BA81", MakeFourCC('B', 'A', '8', '1'), W * H, 11, 8,
       [](const std::string& s) { return s; }},
      {"GB16", MakeFourCC('G', 'B', '1', '6'), W * H * 2, 10, 16,
       [](const std::string& s) { return s; }},
      // The sources' name of 16-bit BGGR (V4L2's BYR2, GStreamer's bggr16le).
      {"BG16", kFourCC_BGGR16, W * H * 2, 11, 16, [](const std::string& s) { return s; }},
      {"GRBG", kFourCC_GRBG8, W * H, 9, 8, [](const std::string& s) { return s; }},
      {"NV12", kFourCC_NV12, W * H * 3 / 2, 101, 8,
       [](const std::string& s) { return YuvDecoded(TYuvToBGR24::TLayout::NV12, W, H, s); }},
      {"NV21", kFourCC_NV21, W * H * 3 / 2, 101, 8,
       [](const std::string& s) { return YuvDecoded(TYuvToBGR24::TLayout::NV21, W, H, s); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder dir;
    const TSourceFormat source{W, H, c.FourCC};
    auto session = StartOrFail(TRecordingSession::TKind::CameraFrames, source, dir.Path());
    ASSERT_TRUE(session);
    // Sources may pad the end of a frame: the padding is not recorded.
    const std::string a = Ramp(c.SourceBytes, 1) + "pad", b = Ramp(c.SourceBytes, 90);
    session->TakeFrame(Tap(source, a, 1000));
    session->TakeFrame(Tap(source, b, 2000));
    const std::string path = session->Recording().Path();
    // The file is read only after Stop, once the frame count and trailer can be expected in it.
    session->Stop();
    EXPECT_EQ(session->OfferedFrames(), 2u);
    const auto file = ReadSerFile(path);
    EXPECT_EQ(file.ColorId, c.ColorId);
    EXPECT_EQ(file.Depth, c.Depth);
    EXPECT_EQ(file.Width, W);
    EXPECT_EQ(file.Height, H);
    ASSERT_EQ(file.Count, 2);
    // The first frame was offered with three extra bytes, so the expectation is built from the
    // part before them.
    EXPECT_EQ(file.Frames[0], c.Expected(a.substr(0, c.SourceBytes)));
    EXPECT_EQ(file.Frames[1], c.Expected(b));
    // The reader fills Trailer only when its length is exact, so this also shows that no padding
    // bytes slipped in between the frames.
    EXPECT_EQ(file.Trailer, (std::vector<int64_t>{1000, 2000}));
  }
}

// One case per reason: a compressed code, an odd width for YUY2, an odd height for I420 and a
// width of zero. The error must contain the format's text so that the user can tell what was
// refused.
TEST(RecordingSession, CodesWithoutASerFrameAreRefusedAtStart) {
  TTempFolder dir;
  const TSourceFormat refused[] = {{640, 480, MakeFourCC('M', 'J', 'P', 'G')},
                                   {641, 480, kFourCC_YUY2},
                                   {640, 481, kFourCC_I420},
                                   {0, 480, kFourCC_RGB}};
  for (const TSourceFormat& f : refused) {
    auto started =
        TRecordingSession::Start(TRecordingSession::TKind::CameraFrames, f, Options(dir.Path()));
    EXPECT_FALSE(started.Session) << SourceFormatText(f);
    EXPECT_NE(started.Error.find(SourceFormatText(f)), std::string::npos) << started.Error;
  }
  // Refusal has to come before a file is created, otherwise empty recordings would be left behind.
  EXPECT_TRUE(test::ListFolder(dir.Path()).empty());
}

// The device changes its frames: the recording ends by itself, the file holds the frames before
// the change and nothing else, and the message names both formats. A later frame of the old
// format does not start anything again.
TEST(RecordingSession, AChangedSourceFormatEndsTheRecordingWithAValidFile) {
  struct TCase {
    TSourceFormat From, To;
    const char* Message;
  };
  // The first case changes only the size, the second only the code, and the third goes from colour
  // to a single plane.
  const TCase cases[] = {
      {{8, 4, kFourCC_YUY2}, {16, 8, kFourCC_YUY2}, "from 8 x 4 YUY2 to 16 x 8 YUY2"},
      {{8, 4, kFourCC_YUY2}, {8, 4, kFourCC_I420}, "from 8 x 4 YUY2 to 8 x 4 I420"},
      {{8, 4, kFourCC_RGB}, {8, 4, MakeFourCC('G', 'R', 'E', 'Y')}, "from 8 x 4 BGR to 8 x 4 GREY"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    TTempFolder dir;
    auto session = StartOrFail(TRecordingSession::TKind::CameraFrames, c.From, dir.Path());
    ASSERT_TRUE(session);
    // Three bytes per pixel is enough for each of the codes used: 96 bytes where 8 x 4 YUY2 needs
    // 64, and 384 where 16 x 8 needs 256. A frame can therefore not be turned away for being
    // short, which leaves the changed format as the reason.
    const std::string frame = Ramp(c.From.Width * c.From.Height * 3, 3);
    const std::string other = Ramp(c.To.Width * c.To.Height * 3, 4);
    for (int i = 0; i < 3; ++i) session->TakeFrame(Tap(c.From, frame, 100 + i));
    session->TakeFrame(Tap(c.To, other, 200));
    session->TakeFrame(Tap(c.From, frame, 300));
    // Stop is deliberately not called: the loop ends only when the recording finishes on its own
    // after the changed frame.
    while (!session->Recording().IsFinished())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(session->Recording().StopCause(), TStopCause::FormatChanged);
    EXPECT_NE(session->Message().find(c.Message), std::string::npos) << session->Message();
    EXPECT_NE(session->Message().find("(3 frames written)"), std::string::npos)
        << session->Message();
    // The old-format frame with ticks 300 came after the change, so a count of four would mean the
    // recording had carried on.
    const auto file = ReadSerFile(session->Recording().Path());
    EXPECT_EQ(file.Count, 3);
    EXPECT_TRUE(file.TrailerExact);
    // A second file here would mean that the late frame had started a new recording.
    EXPECT_EQ(test::ListFolder(dir.Path()).size(), 1u);
  }
}

// An 8 x 4 YUY2 frame takes 8 * 4 * 2 = 64 bytes, so 63 is one short. The first frame must
// survive, and the short one is counted as a refused format.
TEST(RecordingSession, AShortYuvFrameEndsTheRecordingInsteadOfWritingGarbage) {
  TTempFolder dir;
  const TSourceFormat f{8, 4, kFourCC_YUY2};
  auto session = StartOrFail(TRecordingSession::TKind::CameraFrames, f, dir.Path());
  ASSERT_TRUE(session);
  session->TakeFrame(Tap(f, Ramp(64, 1), 10));
  session->TakeFrame(Tap(f, Ramp(63, 1), 20));
  session->Stop();
  // The later Stop call must not replace the cause already set by the short frame.
  EXPECT_EQ(session->Recording().StopCause(), TStopCause::FormatChanged);
  EXPECT_EQ(ReadSerFile(session->Recording().Path()).Count, 1);
  EXPECT_EQ(session->Recording().Stats().RefusedFormat, 1u);
}

// Only PushScreen feeds this kind of session. The tap frame carries ticks 5 and the screen ticks
// 7, so the trailer tells which of the two was stored.
TEST(RecordingSession, ProcessedFramesRecordTheScreenAsBgrAndIgnoreTheTap) {
  TTempFolder dir;
  auto session = StartOrFail(TRecordingSession::TKind::ProcessedFrames, {3, 2, 0}, dir.Path());
  ASSERT_TRUE(session);
  // The low byte of a pixel is blue: 0x00112233 is stored as 33 22 11 and the top byte is dropped.
  // Rows keep their order.
  const uint32_t screen[6] = {0x00112233, 0x00445566, 0x00778899,
                              0x00AABBCC, 0x00DDEEFF, 0x00010203};
  const std::string bytes = Ramp(18, 0);
  session->TakeFrame(Tap({3, 2, kFourCC_RGB}, bytes, 5));
  EXPECT_EQ(session->PushScreen(screen, 3, 2, 7), TPushResult::Queued);
  // A screen of another size ends it.
  EXPECT_EQ(session->PushScreen(screen, 2, 3, 8), TPushResult::Refused);
  session->Stop();
  const auto file = ReadSerFile(session->Recording().Path());
  EXPECT_EQ(file.ColorId, 101);
  ASSERT_EQ(file.Count, 1);
  EXPECT_EQ(file.Frames[0], std::string("\x33\x22\x11\x66\x55\x44\x99\x88\x77"
                                        "\xCC\xBB\xAA\xFF\xEE\xDD\x03\x02\x01",
                                        18));
  EXPECT_EQ(file.Trailer, std::vector<int64_t>{7});
}

}  // namespace
}  // namespace orvista::record
