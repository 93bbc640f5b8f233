// The red/blue shift dialog under a real X server, driven with real mouse clicks: its layout, the
// offsets and reports of the eight arrows, the single hidden-not-destroyed instance, and the
// reports moving the channels of frames in a real processing queue.
#include "controls/red_blue_shift_dlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <array>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "queue_fixture.h"
#include "readability.h"
#include "theme/image_button.h"
#include "theme/theme_palette.h"
#include "theme/themed_window.h"

namespace orvista {
namespace {

using TOffsets = std::array<int32_t, 4>;

// Each test gets a fresh owner window and a dialog opened through ShowRedBlueShiftDialog, whose
// callback appends each report to Reports. The owner is the dialog's parent, so dropping or
// replacing Owner destroys the dialog too, and Dialog must not be used again until Open() has
// fetched the new instance.
class ShiftDialog : public test::QueueFixture {
 protected:
  void SetUp() override {
    Owner = std::make_unique<TzelThemedForm>();
    Owner->resize(400, 300);
    Owner->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Owner.get()));
    Open();
  }
  // Taking the dialog down with its owner lets the next test start from zero offsets, and ends the
  // callback, which holds this, before the fixture goes.
  void TearDown() override { Owner.reset(); }

  void Open() {
    ShowRedBlueShiftDialog(Owner.get(), [this](int32_t rx, int32_t ry, int32_t bx, int32_t by) {
      Reports.push_back({rx, ry, bx, by});
      // The flag is read at each report, not when the dialog opens, so a test can still set it
      // after SetUp has run.
      if (ForwardToQueue) Queue.SetChannelShift(rx, ry, bx, by);
    });
    Dialog = RedBlueShiftDialog();
    ASSERT_NE(Dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog));
  }

  template <class W = QWidget>
  W* Find(const char* name) const {
    auto* w = Dialog->findChild<W*>(QString::fromLatin1(name));
    // A name that is not found is recorded as a failure, but the null pointer still goes back to
    // the caller.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Click(const char* name) { QTest::mouseClick(Find(name), Qt::LeftButton); }
  std::array<QString, 2> Labels() const {
    return {Dialog->lbl_redshift->text(), Dialog->lbl_blueshift->text()};
  }

  std::unique_ptr<TzelThemedForm> Owner;
  Tfrm_RedBlueShiftDLG* Dialog = nullptr;
  std::vector<TOffsets> Reports;
  bool ForwardToQueue = false;
};

using Labels2 = std::array<QString, 2>;

// Whether image holds a pixel close to colour.
bool HoldsColour(const QImage& image, QRgb colour) {
  // Text edges are blended with the background, so an exact match would be too strict. Each
  // channel may be off by up to 39: a wanted 255 accepts 216 and above.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - qRed(colour)) < 40 && std::abs(qGreen(p) - qGreen(colour)) < 40 &&
          std::abs(qBlue(p) - qBlue(colour)) < 40)
        return true;
    }
  return false;
}

TEST_F(ShiftDialog, OpensAsAToolWindowWithTwoArrowCrossesAndReportsNothing) {
  EXPECT_TRUE(Dialog->isWindow());
  EXPECT_EQ(Dialog->parent(), Owner.get());
  EXPECT_EQ(Dialog->windowType(), Qt::Tool);
  EXPECT_TRUE(Dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(QTest::qWaitForWindowActive(Dialog));
  EXPECT_EQ(Find<QLabel>("lbl_theme_caption")->text(), QStringLiteral("Red/Blue Channels Shift"));
  EXPECT_EQ(Labels(), (Labels2{"0, 0", "0, 0"}));
  EXPECT_TRUE(Reports.empty());

  // Each square frame holds its four arrows in a cross around its centre.
  for (const char* channel : {"red", "blue"}) {
    SCOPED_TRACE(channel);
    QWidget* square = Find(channel[0] == 'r' ? "Shape1" : "Shape2");
    EXPECT_EQ(square->width(), square->height());
    // Builds the object name, such as "btn_red_up", and returns the button's centre. The button
    // must be a direct child of the square, since only then is its geometry in the same
    // coordinates as square->rect().
    const auto arrow = [&](const char* dir) {
      const QByteArray name = QByteArray("btn_") + channel + "_" + dir;
      auto* b = Find<TzelImageButton>(name.constData());
      EXPECT_EQ(b->parentWidget(), square);
      return b->geometry().center();
    };
    const QPoint c = square->rect().center();
    const QPoint up = arrow("up"), down = arrow("down"), left = arrow("left"),
                 right = arrow("right");
    EXPECT_EQ(up.x(), down.x());
    EXPECT_EQ(left.y(), right.y());
    EXPECT_LT(up.y(), c.y());
    EXPECT_GT(down.y(), c.y());
    EXPECT_LT(left.x(), c.x());
    EXPECT_GT(right.x(), c.x());
    // A square with an even side has no middle pixel, so integer centres may differ by one.
    EXPECT_NEAR(up.x(), c.x(), 1);
    EXPECT_NEAR(left.y(), c.y(), 1);
  }
  // The red square and label lie left of (and the label above) the blue ones; both labels are
  // bold and drawn in their channel's colour (light enough to read on the dark background); the
  // squares in their pen colour.
  EXPECT_LT(Find("Shape1")->x(), Dialog->lbl_redshift->x());
  EXPECT_LT(Dialog->lbl_redshift->x() + Dialog->lbl_redshift->width(), Find("Shape2")->x());
  EXPECT_LT(Dialog->lbl_redshift->y(), Dialog->lbl_blueshift->y());
  EXPECT_TRUE(Dialog->lbl_redshift->alignment().testFlag(Qt::AlignHCenter));
  for (auto [label, colour] : {std::pair{Dialog->lbl_redshift, theme::kRedChannelText.rgb()},
                               std::pair{Dialog->lbl_blueshift, theme::kBlueChannelText.rgb()}}) {
    EXPECT_TRUE(label->font().bold());
    EXPECT_TRUE(HoldsColour(label->grab().toImage(), colour));
  }
  // Gathering the findings in one string makes a failure print them all; an empty string means
  // that no text was reported.
  std::ostringstream unreadable;
  for (const auto& check : test::UnreadableTexts(Dialog)) unreadable << check << "\n";
  EXPECT_EQ(unreadable.str(), "");
  const QImage red = Find("Shape1")->grab().toImage();
  // The outermost pixels are sampled at a corner and in the middle of an edge, where the frame's
  // line runs clear of the arrows. The mask drops the alpha byte.
  EXPECT_EQ(red.pixel(0, 0) & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(red.pixel(red.width() - 1, red.height() / 2) & 0xFFFFFFu, 0xFF0000u);
  const QImage blue = Find("Shape2")->grab().toImage();
  EXPECT_EQ(blue.pixel(blue.width() / 2, blue.height() - 1) & 0xFFFFFFu, 0x0000FFu);
}

TEST_F(ShiftDialog, EveryArrowClickMovesItsOffsetByOneAndReportsAllFour) {
  Click("btn_red_right");
  Click("btn_red_right");
  Click("btn_red_up");
  EXPECT_EQ(Labels(), (Labels2{"2, -1", "0, 0"}));
  // Y grows downwards, so the click on "up" gives -1. Each report carries the full state after its
  // click, not the step.
  EXPECT_EQ(Reports, (std::vector<TOffsets>{{1, 0, 0, 0}, {2, 0, 0, 0}, {2, -1, 0, 0}}));

  Reports.clear();
  Click("btn_blue_left");
  Click("btn_blue_right");
  // Blue goes to -1 and back to 0, while red's 2, -1 is repeated unchanged in both reports.
  EXPECT_EQ(Reports, (std::vector<TOffsets>{{2, -1, -1, 0}, {2, -1, 0, 0}}));
  EXPECT_EQ(Labels(), (Labels2{"2, -1", "0, 0"}));

  Reports.clear();
  // Red x goes from 2 by four steps to -2, red y from -1 by two to 1, and blue y from 0 through -1
  // and 0 to 1.
  for (const char* b :
       {"btn_red_left", "btn_red_left", "btn_red_left", "btn_red_left", "btn_red_down",
        "btn_red_down", "btn_blue_up", "btn_blue_down", "btn_blue_down"})
    Click(b);
  ASSERT_EQ(Reports.size(), 9u);
  EXPECT_EQ(Reports.back(), (TOffsets{-2, 1, 0, 1}));
  EXPECT_EQ(Labels(), (Labels2{"-2, 1", "0, 1"}));
  EXPECT_EQ((TOffsets{Dialog->RedX, Dialog->RedY, Dialog->BlueX, Dialog->BlueY}), Reports.back());
}

TEST_F(ShiftDialog, ClosingHidesReopeningKeepsTheOffsetsAndADeadOwnerMeansAFreshDialog) {
  Click("btn_red_down");
  Click("btn_blue_left");
  ASSERT_EQ(Reports.size(), 2u);
  Tfrm_RedBlueShiftDLG* first = Dialog;

  Click("btn_theme_close");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Dialog->isVisible(); }));
  Open();
  EXPECT_EQ(Dialog, first);
  EXPECT_TRUE(Dialog->isVisible());
  EXPECT_EQ(Labels(), (Labels2{"0, 1", "-1, 0"}));
  EXPECT_EQ(Reports.size(), 2u);
  Click("btn_blue_up");
  // The new click adds to the offsets kept while hidden: red y 1 and blue x -1 are still there.
  EXPECT_EQ(Reports.back(), (TOffsets{0, 1, -1, -1}));

  // The new owner is built first; the assignment then destroys the old one and its dialog, after
  // which first and Dialog both dangle.
  Owner = std::make_unique<TzelThemedForm>();
  EXPECT_EQ(RedBlueShiftDialog(), nullptr);
  Open();
  EXPECT_NE(Dialog, nullptr);
  EXPECT_EQ(Labels(), (Labels2{"0, 0", "0, 0"}));
  // Two reports came before closing and one after reopening; opening the fresh dialog adds none.
  EXPECT_EQ(Reports.size(), 3u);
}

TEST_F(ShiftDialog, ReportsMoveTheRedPictureOfTheNextFrame) {
  ForwardToQueue = true;
  ASSERT_TRUE(Switch(kSwitchRedBlueShift, 1));
  constexpr int32_t w = 16, h = 12;
  // One white pixel at (6, 5) on black.
  std::vector<uint32_t> pixels(w * h, 0);
  // Pixels are stored row by row, so (6, 5) is index 5 * 16 + 6 = 86.
  pixels[5 * w + 6] = 0xFFFFFF;
  Source.Deliver(test::MakeBGR24Frame(w, h, pixels));
  // With the switch on but all offsets still zero, the picture must come through unmoved.
  EXPECT_EQ(ScreenPixel(6, 5), 0xFFFFFFu);

  Click("btn_red_right");
  Click("btn_red_right");
  Click("btn_red_up");
  Source.Deliver(test::MakeBGR24Frame(w, h, pixels));
  // Red lies two pixels right and one above; green and blue stay.
  EXPECT_EQ(ScreenPixel(8, 4), 0xFF0000u);
  EXPECT_EQ(ScreenPixel(6, 5), 0x00FFFFu);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!((x == 8 && y == 4) || (x == 6 && y == 5))) {
        // ASSERT stops at the first stray pixel instead of printing up to 190 failures.
        ASSERT_EQ(ScreenPixel(x, y), 0u) << x << "," << y;
      }
}

}  // namespace
}  // namespace orvista
