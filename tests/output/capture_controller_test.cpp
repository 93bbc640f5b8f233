#include "output/capture_controller.h"

#include <gtest/gtest.h>

#include <QDate>
#include <cmath>
#include <filesystem>

#include "output/file_io.h"
#include "output/overlay_texts.h"
#include "output_test_support.h"
#include "recording_view.h"

namespace orvista {
namespace {

namespace fs = std::filesystem;
using test::ListFolder;
using test::TTempFolder;

// The window side of the capture controls: the record indicator and the start/stop buttons.
class TCaptureView : public test::TRecordingFrameView, public TCaptureIndicatorView {
 public:
  void RecordIndicatorChanged(bool red) override { Indicator.push_back(red); }
  void SequenceRecordingChanged(bool recording) override { Recording.push_back(recording); }
  bool IndicatorRed() const { return !Indicator.empty() && Indicator.back(); }

  std::vector<bool> Indicator;
  std::vector<bool> Recording;
};

constexpr double kSecond = 1.0 / kSecondsPerDay;

class CaptureControllerTest : public ::testing::Test {
 protected:
  CaptureControllerTest() : ErrorLabel(View), Controller(Settings, View, ErrorLabel) {
    Settings.CapturePath = Temp / "Pictures/Orvista";  // missing: created by the buttons
    Settings.CaptureFormat = kCaptureFormatPNG;
    Settings.StillImagePrefix = "capture_";
    Settings.MotionFolderPrefix = "seq_";
    Settings.SnapshotInterval = 5.0f;
    Controller.Clock = [this] { return Now; };
  }

  // One frame reaching the capture step at the current clock.
  void Frame() { Controller.CaptureStep(Screen); }

  TTempFolder Temp;
  TOrvistaSettings Settings;
  TCaptureView View;
  TCaptureErrorLabel ErrorLabel;
  TCaptureController Controller;
  QImage Screen = test::MakeTestPicture(64, 48);
  TDateTime Now = 45000.25;
};

TEST_F(CaptureControllerTest, StillCaptureWritesTheNextFrameOnce) {
  EXPECT_EQ(Controller.CaptureClick(), std::nullopt);
  EXPECT_TRUE(fs::is_directory(Settings.CapturePath));
  EXPECT_TRUE(Controller.StillCaptureRequested);
  EXPECT_TRUE(View.IndicatorRed());

  Frame();
  EXPECT_FALSE(Controller.StillCaptureRequested);
  EXPECT_FALSE(View.IndicatorRed());
  Frame();  // no request: nothing more
  ASSERT_EQ(ListFolder(Settings.CapturePath), std::vector<std::string>{"capture_0001.png"});
  EXPECT_EQ(test::DecodePngWithLibpng(Settings.CapturePath + "/capture_0001.png").Pixels,
            test::PixelsOf(Screen));

  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Controller.CaptureClick(), std::nullopt);
    Frame();
  }
  EXPECT_EQ(ListFolder(Settings.CapturePath),
            (std::vector<std::string>{"capture_0001.png", "capture_0002.png", "capture_0003.png"}));
  EXPECT_FALSE(View.CaptureErrorShown);
}

TEST_F(CaptureControllerTest, EmptyCapturePathIsRefusedAtTheClick) {
  Settings.CapturePath = "";
  EXPECT_EQ(Controller.CaptureClick(), "Cannot create empty directory");
  EXPECT_FALSE(Controller.StillCaptureRequested);
  EXPECT_EQ(Controller.MotionCapturePlayClick(), "Cannot create empty directory");
  EXPECT_FALSE(Controller.SequenceRecording);
  EXPECT_TRUE(View.Recording.empty());
  // Red while the button works, grey again since nothing is pending.
  EXPECT_EQ(View.Indicator, (std::vector<bool>{true, false, true, false}));
}

TEST_F(CaptureControllerTest, RecordingWritesTheFirstFrameAndThenOnePerInterval) {
  fs::create_directories(Settings.CapturePath + "/seq_0001");
  fs::create_directories(Settings.CapturePath + "/seq_0002");
  ASSERT_EQ(Controller.MotionCapturePlayClick(), std::nullopt);
  EXPECT_EQ(Controller.SequenceFolder, Settings.CapturePath + "/seq_0003");
  EXPECT_TRUE(fs::is_directory(Controller.SequenceFolder));
  EXPECT_EQ(View.Recording, std::vector<bool>{true});
  EXPECT_TRUE(View.IndicatorRed());

  // Frames every 0.4 s for 12 s: written at 0.4 s, then at the first frame at least 5 s after
  // the previous written one, 5.6 s and 10.8 s.
  const TDateTime start = Now;
  std::vector<int> written;
  for (int i = 1; i <= 30; ++i) {
    Now = start + 0.4 * i * kSecond;
    const size_t before = ListFolder(Controller.SequenceFolder).size();
    Frame();
    if (ListFolder(Controller.SequenceFolder).size() > before) written.push_back(i);
  }
  EXPECT_EQ(written, (std::vector<int>{1, 14, 27}));
  EXPECT_EQ(ListFolder(Controller.SequenceFolder),
            (std::vector<std::string>{"capture_0001.png", "capture_0002.png", "capture_0003.png"}));

  Controller.MotionCaptureStopClick();
  EXPECT_FALSE(Controller.SequenceRecording);
  EXPECT_EQ(View.Recording, (std::vector<bool>{true, false}));
  EXPECT_FALSE(View.IndicatorRed());
  Now += 10 * kSecond;
  Frame();
  EXPECT_EQ(ListFolder(Controller.SequenceFolder).size(), 3u);  // stopped: nothing more
}

TEST_F(CaptureControllerTest, ShortIntervalWritesEveryFrame) {
  Settings.SnapshotInterval = 0.01f;
  ASSERT_EQ(Controller.MotionCapturePlayClick(), std::nullopt);
  for (int i = 0; i < 10; ++i) {
    Frame();  // the first one at the very time of the click
    Now += 0.04 * kSecond;
  }
  EXPECT_EQ(ListFolder(Controller.SequenceFolder).size(), 10u);
}

TEST_F(CaptureControllerTest, ClockSetBackDoesNotPauseTheRecording) {
  ASSERT_EQ(Controller.MotionCapturePlayClick(), std::nullopt);
  Frame();
  Now -= 3600 * kSecond;  // summer time ends
  Frame();
  Now += 1 * kSecond;
  Frame();  // within the interval again
  EXPECT_EQ(ListFolder(Controller.SequenceFolder).size(), 2u);
}

TEST_F(CaptureControllerTest, StillRequestDuringRecordingWaitsForTheStop) {
  ASSERT_EQ(Controller.MotionCapturePlayClick(), std::nullopt);
  const std::string sequence = Controller.SequenceFolder;
  ASSERT_EQ(Controller.CaptureClick(), std::nullopt);
  // The capture folder changes in the settings: the running recording stays where it is.
  Settings.CapturePath = Temp / "elsewhere";
  for (int i = 0; i < 3; ++i) {
    Frame();
    Now += 6 * kSecond;
  }
  EXPECT_EQ(ListFolder(sequence).size(), 3u);
  EXPECT_FALSE(fs::exists(Settings.CapturePath));
  EXPECT_TRUE(Controller.StillCaptureRequested);

  Controller.MotionCaptureStopClick();
  EXPECT_TRUE(View.IndicatorRed());  // the still capture is still pending
  fs::create_directories(Settings.CapturePath);
  Frame();
  EXPECT_EQ(ListFolder(Settings.CapturePath), std::vector<std::string>{"capture_0001.png"});
  EXPECT_FALSE(View.IndicatorRed());
}

TEST_F(CaptureControllerTest, NoFreeSequenceFolderNameRefusesTheStart) {
  ASSERT_EQ(Controller.MotionCapturePlayClick(), std::nullopt);
  Controller.MotionCaptureStopClick();
  // Every number up to 10000 tried in this folder.
  Controller.Naming.SequenceFolderCounter = TCaptureNaming::kMaxNumber;
  const auto error = Controller.MotionCapturePlayClick();
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find(Settings.CapturePath), std::string::npos) << *error;
  EXPECT_FALSE(Controller.SequenceRecording);
  EXPECT_FALSE(View.IndicatorRed());
  EXPECT_EQ(View.Recording, (std::vector<bool>{true, false}));
}

// A recording whose folder cannot be created never starts: the real reason is returned once and
// no frame later reports a missing folder instead.
TEST_F(CaptureControllerTest, SequenceFolderThatCannotBeCreatedRefusesTheStart) {
  test::WriteBytes(Temp / "file", "x");
  struct TCase {
    std::string CapturePath;
    std::string Reason;
  };
  const TCase cases[] = {
      {Temp / "file/captures", "Not a directory"},                    // the capture folder itself
      {Temp / (std::string(300, 'n') + "/x"), "File name too long"},  // a component too long
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.CapturePath.substr(Temp.Path().size()));
    View.Indicator.clear();
    Settings.CapturePath = c.CapturePath;
    const auto error = Controller.MotionCapturePlayClick();
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(c.Reason), std::string::npos) << *error;
    EXPECT_FALSE(Controller.SequenceRecording);
    EXPECT_TRUE(View.Recording.empty());
    EXPECT_FALSE(View.IndicatorRed());
    Frame();
    EXPECT_FALSE(View.CaptureErrorShown) << View.CaptureError;
  }
}

TEST_F(CaptureControllerTest, FailedStillWriteIsReportedAndClearedByTheNextSuccess) {
  test::WriteBytes(Temp / "file", "x");
  Settings.CapturePath = Temp / "file/sub";            // cannot be created: its parent is a file
  ASSERT_EQ(Controller.CaptureClick(), std::nullopt);  // not reported at the click
  Frame();
  EXPECT_TRUE(View.CaptureErrorShown);
  EXPECT_NE(View.CaptureError.find(Temp / "file/sub/capture_0001.png"), std::string::npos)
      << View.CaptureError;
  EXPECT_NE(View.CaptureError.find("Not a directory"), std::string::npos) << View.CaptureError;
  EXPECT_FALSE(Controller.StillCaptureRequested);
  EXPECT_FALSE(View.IndicatorRed());

  Settings.CapturePath = Temp / "good";
  ASSERT_EQ(Controller.CaptureClick(), std::nullopt);
  Frame();
  EXPECT_FALSE(View.CaptureErrorShown);
  EXPECT_EQ(ListFolder(Settings.CapturePath), std::vector<std::string>{"capture_0001.png"});
}

TEST_F(CaptureControllerTest, FailedSequenceWritesKeepTheRecordingGoing) {
  ASSERT_EQ(Controller.MotionCapturePlayClick(), std::nullopt);
  {
    test::TFileSizeLimit full(64);
    Frame();
    EXPECT_TRUE(View.CaptureErrorShown);
    EXPECT_NE(View.CaptureError.find("File too large"), std::string::npos) << View.CaptureError;
    Now += 1 * kSecond;
    View.CaptureErrorShown = false;
    Frame();  // not due yet: a failed write also starts a new interval
    EXPECT_FALSE(View.CaptureErrorShown);
  }
  EXPECT_TRUE(Controller.SequenceRecording);
  EXPECT_TRUE(ListFolder(Controller.SequenceFolder).empty());  // no partial file
  View.CaptureErrorShown = true;
  Now += 5 * kSecond;
  Frame();
  EXPECT_FALSE(View.CaptureErrorShown);
  EXPECT_EQ(ListFolder(Controller.SequenceFolder), std::vector<std::string>{"capture_0001.png"});
}

TEST_F(CaptureControllerTest, UnknownFormatIsReportedNotSilentlySkipped) {
  Settings.CaptureFormat = 9;
  ASSERT_EQ(Controller.CaptureClick(), std::nullopt);
  Frame();
  EXPECT_NE(View.CaptureError.find("unknown image format 9"), std::string::npos);
  EXPECT_TRUE(ListFolder(Settings.CapturePath).empty());
}

// Rows of the image that hold a pixel brighter than the black background, within [x0, x1).
std::vector<int> LitColumns(const QImage& image, int top, int bottom, int x0, int x1) {
  std::vector<int> columns;
  for (int x = x0; x < x1; ++x) {
    for (int y = top; y < bottom; ++y) {
      if ((image.pixel(x, y) & 0x00FFFFFFu) != 0) {
        columns.push_back(x);
        break;
      }
    }
  }
  return columns;
}

TEST_F(CaptureControllerTest, OverlayTextsLabelsDateAndRightAlignedAuthor) {
  QImage screen(320, 240, QImage::Format_RGB32);
  screen.fill(0);
  const int h = screen.height(), w = screen.width();
  Controller.StampTexts(screen);
  // Line k covers rows H-64+12k .. H-53+12k. Empty object name: nothing on the first line.
  EXPECT_TRUE(LitColumns(screen, h - 64, h - 52, 0, w).empty());
  for (int line = 1; line <= 4; ++line) {
    const auto lit = LitColumns(screen, h - 64 + 12 * line, h - 54 + 12 * line, 0, w);
    ASSERT_FALSE(lit.empty()) << "line " << line;
    EXPECT_GE(lit.front(), 4) << "line " << line;
    EXPECT_LE(lit.front(), 6) << "line " << line;
  }
  EXPECT_TRUE(LitColumns(screen, h - 16, h, w / 2, w).empty());  // no author

  Settings.ObjectName = "Jupiter";
  Settings.Author = "Ann Example";
  screen.fill(0);
  Controller.StampTexts(screen);
  EXPECT_FALSE(LitColumns(screen, h - 64, h - 52, 0, w).empty());
  const auto author = LitColumns(screen, h - 16, h, w / 2, w);
  ASSERT_FALSE(author.empty());
  EXPECT_GE(author.back(), w - 4 - 3);  // right edge 4 pixels from the image's edge
  EXPECT_LT(author.back(), w - 4 + 2);
  // White text: the brightest pixel is pure white.
  uint32_t brightest = 0;
  for (int x : author)
    for (int y = h - 16; y < h; ++y) brightest = std::max(brightest, screen.pixel(x, y) & 0xFFu);
  EXPECT_EQ(brightest, 0xFFu);
}

TEST(OverlayDateTimeText, ShortDateAndLongTimeWithoutZone) {
  // 2024-03-09 14:05:07 as days since 1899-12-30.
  const TDateTime when =
      QDate(1899, 12, 30).daysTo(QDate(2024, 3, 9)) + (14 * 3600 + 5 * 60 + 7) / kSecondsPerDay;
  EXPECT_EQ(OverlayDateTimeText(when, QLocale(QLocale::German, QLocale::Germany)).toStdString(),
            "09.03.24 14:05:07");
  const std::string us =
      OverlayDateTimeText(when, QLocale(QLocale::English, QLocale::UnitedStates)).toStdString();
  EXPECT_EQ(us.substr(0, 7), "3/9/24 ");
  EXPECT_NE(us.find("2:05:07"), std::string::npos) << us;
  EXPECT_EQ(us.find_first_of("0123456789", us.find("PM")), std::string::npos) << us;
  // Just before midnight does not round into a time of 24:00.
  EXPECT_EQ(OverlayDateTimeText(std::floor(when) + 1.0 - 1e-10,
                                QLocale(QLocale::German, QLocale::Germany))
                .toStdString(),
            "10.03.24 00:00:00");
}

}  // namespace
}  // namespace orvista
