// The colour overlay dialog under a real X server, driven with real mouse and key events: first
// opening, slider changes per channel, channel choice by box and label, "Apply to All Channels",
// "Reset Values", the transfer graph drawn pixel by pixel, the single hidden-not-destroyed
// instance, and the dialog's reports reaching a real processing queue.
#include "controls/overlay_color_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "controls/overlay_transfer_graph.h"
#include "image/overlay_canvas.h"
#include "queue_fixture.h"
#include "theme/flat_button.h"
#include "theme/themed_window.h"

namespace orvista {
namespace {

using TTriple = std::array<ChannelAdjustment, 3>;

constexpr ChannelAdjustment kIdentity{0.0f, 0.0f, 1.0f};
// The gamma of slider position 16, where gamma 1 stands: what a slider change gives.
const float kGamma16 = 16.0f / 33.0f + 0.5f;

class OverlayColorDialog : public test::QueueFixture {
 protected:
  void SetUp() override {
    Owner = std::make_unique<TzelThemedForm>();
    Owner->setWindowTitle(QStringLiteral("Orvista"));
    Owner->resize(400, 300);
    Owner->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Owner.get()));
    QLocale::setDefault(QLocale::c());
    Open();
  }
  void TearDown() override {
    Owner.reset();  // takes the dialog with it
    QLocale::setDefault(QLocale::c());
  }

  void Open() {
    ShowColourOverlayDialog(
        Owner.get(),
        [this](const ChannelAdjustment& r, const ChannelAdjustment& g, const ChannelAdjustment& b) {
          Reports.push_back({r, g, b});
          if (ForwardToQueue) Queue.SetOverlayAdjustments(r, g, b);
        });
    Dialog = ColourOverlayDialog();
    ASSERT_NE(Dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog));
  }

  template <class W = QWidget>
  W* Find(const char* name) const {
    auto* w = Dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Click(const char* name) { QTest::mouseClick(Find(name), Qt::LeftButton); }
  void Key(const char* slider, Qt::Key key) { QTest::keyClick(Find(slider), key); }

  std::array<int, 3> Sliders() const {
    return {Dialog->trk_Contrast->value(), Dialog->trk_Brightness->value(),
            Dialog->trk_Gamma->value()};
  }
  std::array<QString, 3> Labels() const {
    return {Dialog->lbl_Contrast->text(), Dialog->lbl_Brightness->text(),
            Dialog->lbl_Gamma->text()};
  }

  std::unique_ptr<TzelThemedForm> Owner;
  Tfrm_OverlayColorDLG* Dialog = nullptr;
  std::vector<TTriple> Reports;
  bool ForwardToQueue = false;
};

using Labels3 = std::array<QString, 3>;
using Sliders3 = std::array<int, 3>;

TEST_F(OverlayColorDialog, FirstOpeningShowsTheIdentityInTheLocalesNotationAndReportsNothing) {
  EXPECT_TRUE(Dialog->isWindow());
  EXPECT_EQ(Dialog->parent(), Owner.get());
  EXPECT_TRUE(Dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(Dialog->windowType(), Qt::Tool);
  EXPECT_FALSE(Dialog->isModal());
  EXPECT_TRUE(QTest::qWaitForWindowActive(Dialog));
  EXPECT_EQ(Find<QLabel>("lbl_theme_caption")->text(), QStringLiteral("Overlay Colour Controls"));
  for (const char* name :
       {"radio_Red", "radio_Green", "radio_Blue", "lbl_radio_Red", "lbl_radio_Green",
        "lbl_radio_Blue", "ckb_AllColors", "lbl_ckb_AllColors", "trk_Contrast", "trk_Brightness",
        "trk_Gamma", "lbl_Contrast", "lbl_Brightness", "lbl_Gamma", "btn_Reset", "img_graph",
        "btn_theme_close"})
    Find(name);
  EXPECT_EQ(Find<QLabel>("lbl_radio_Green")->text(), QStringLiteral("Green Channel"));
  EXPECT_EQ(Find<QLabel>("lbl_ckb_AllColors")->text(), QStringLiteral("Apply to All Channels"));
  EXPECT_EQ(Dialog->btn_Reset->text(), QStringLiteral("Reset Values"));
  EXPECT_EQ(Dialog->img_graph->size(), QSize(128, 128));
  EXPECT_TRUE(Dialog->radio_Red->isChecked());
  EXPECT_FALSE(Dialog->ckb_AllColors->isChecked());
  EXPECT_EQ(Dialog->trk_Contrast->maximum(), 200);
  EXPECT_EQ(Dialog->trk_Gamma->maximum(), 100);
  EXPECT_EQ(Sliders(), (Sliders3{100, 100, 16}));
  EXPECT_EQ(Labels(), (Labels3{"0.00", "0.00", "1.00"}));
  EXPECT_TRUE(Reports.empty());

  // A fresh instance under a locale with a decimal comma writes its values with the comma.
  Owner = std::make_unique<TzelThemedForm>();
  EXPECT_EQ(ColourOverlayDialog(), nullptr);
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  Open();
  EXPECT_EQ(Labels(), (Labels3{"0,00", "0,00", "1,00"}));
  Key("trk_Gamma", Qt::Key_Right);
  EXPECT_EQ(Labels(), (Labels3{"0,00", "0,00", "1,02"}));
}

TEST(OverlayColorMapping, PositionsAndValuesRoundTripAndTiesGoToEven) {
  EXPECT_EQ(Tfrm_OverlayColorDLG::ValueFromPosition(0), -1.0f);
  EXPECT_EQ(Tfrm_OverlayColorDLG::ValueFromPosition(100), 0.0f);
  EXPECT_EQ(Tfrm_OverlayColorDLG::ValueFromPosition(200), 1.0f);
  EXPECT_EQ(Tfrm_OverlayColorDLG::GammaFromPosition(0), 0.5f);
  EXPECT_EQ(Tfrm_OverlayColorDLG::GammaFromPosition(100), 100.0f / 33.0f + 0.5f);
  // The value is the float nearest to p / 33 + 0.5, also where a float quotient plus a float
  // half would land one unit off.
  const std::pair<int, float> nearest[] = {{3, 0.5909090909090909090f},
                                           {19, 1.0757575757575757575f},
                                           {54, 2.1363636363636363636f},
                                           {60, 2.3181818181818181818f}};
  for (const auto& [p, gamma] : nearest)
    EXPECT_EQ(Tfrm_OverlayColorDLG::GammaFromPosition(p), gamma) << "position " << p;
  for (int p = 0; p <= 200; ++p)
    EXPECT_EQ(Tfrm_OverlayColorDLG::PositionFromValue(Tfrm_OverlayColorDLG::ValueFromPosition(p)),
              p);
  for (int p = 0; p <= 100; ++p)
    EXPECT_EQ(Tfrm_OverlayColorDLG::PositionFromGamma(Tfrm_OverlayColorDLG::GammaFromPosition(p)),
              p);
  // Gamma 1 is position 16.5, which rounds to the even 16; 1.5 is 33, exactly.
  EXPECT_EQ(Tfrm_OverlayColorDLG::PositionFromGamma(1.0f), 16);
  EXPECT_EQ(Tfrm_OverlayColorDLG::PositionFromGamma(1.5f), 33);
  // Exact halves of contrast and brightness: 112.5 and 137.5.
  EXPECT_EQ(Tfrm_OverlayColorDLG::PositionFromValue(0.125f), 112);
  EXPECT_EQ(Tfrm_OverlayColorDLG::PositionFromValue(0.375f), 138);
  // The graph adds the rounded brightness offset to the contrast level; for every brightness
  // the slider gives, that is the rounding of the sum, since 128 times it is never a half.
  for (int p = 0; p <= 200; ++p) {
    const float b = Tfrm_OverlayColorDLG::ValueFromPosition(p);
    for (int c : {-12672, -1, 0, 1, 2, 3, 254})
      EXPECT_EQ(TRGBOverlayCanvas::BrightnessOffset(b) + c,
                static_cast<int>(std::nearbyint(128.0 * static_cast<double>(b) + c)))
          << "position " << p << " level " << c;
  }
  // Values beyond the ranges stand at the ends.
  EXPECT_EQ(Tfrm_OverlayColorDLG::PositionFromValue(7.0f), 200);
  EXPECT_EQ(Tfrm_OverlayColorDLG::PositionFromGamma(0.1f), 0);
}

TEST_F(OverlayColorDialog, ContrastToTheMaximumWithRedSelectedReportsRedOnly) {
  Key("trk_Contrast", Qt::Key_End);
  EXPECT_EQ(Dialog->trk_Contrast->value(), 200);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0][0], (ChannelAdjustment{1.0f, 0.0f, kGamma16}));
  EXPECT_EQ(Reports[0][1], kIdentity);
  EXPECT_EQ(Reports[0][2], kIdentity);
  EXPECT_EQ(Labels(), (Labels3{"1.00", "0.00", "0.98"}));
  EXPECT_EQ(Dialog->Adjustments, Reports[0]);
  // Every further step reports again, with all three channels.
  Key("trk_Contrast", Qt::Key_Left);
  ASSERT_EQ(Reports.size(), 2u);
  EXPECT_EQ(Reports[1][0].Contrast, 0.99f);
  EXPECT_EQ(Labels()[0], QStringLiteral("0.99"));
}

TEST_F(OverlayColorDialog, ChoosingAnotherChannelShowsItsValuesAndReportsNothing) {
  Key("trk_Brightness", Qt::Key_End);  // red brightness +1
  Key("trk_Gamma", Qt::Key_Right);     // red gamma 17/33 + 0.5
  ASSERT_EQ(Reports.size(), 2u);

  Click("radio_Green");
  EXPECT_TRUE(Dialog->radio_Green->isChecked());
  EXPECT_EQ(Sliders(), (Sliders3{100, 100, 16}));
  EXPECT_EQ(Labels(), (Labels3{"0.00", "0.00", "1.00"}));
  EXPECT_EQ(Reports.size(), 2u);

  // The caption label selects its radio button.
  Click("lbl_radio_Red");
  EXPECT_TRUE(Dialog->radio_Red->isChecked());
  EXPECT_FALSE(Dialog->radio_Green->isChecked());
  EXPECT_EQ(Sliders(), (Sliders3{100, 200, 17}));
  EXPECT_EQ(Labels(), (Labels3{"0.00", "1.00", "1.02"}));
  EXPECT_EQ(Reports.size(), 2u);

  // An edit now goes to blue alone, chosen through its label.
  Click("lbl_radio_Blue");
  Key("trk_Contrast", Qt::Key_Home);
  ASSERT_EQ(Reports.size(), 3u);
  EXPECT_EQ(Reports[2][0], (ChannelAdjustment{0.0f, 1.0f, 17.0f / 33.0f + 0.5f}));
  EXPECT_EQ(Reports[2][1], kIdentity);
  EXPECT_EQ(Reports[2][2], (ChannelAdjustment{-1.0f, 0.0f, kGamma16}));
}

TEST_F(OverlayColorDialog, ApplyToAllChannelsCopiesTheSelectedChannelAndEditsAllThree) {
  Click("lbl_radio_Green");
  Key("trk_Contrast", Qt::Key_Home);  // green contrast -1
  Key("trk_Gamma", Qt::Key_End);      // green gamma at the maximum
  const ChannelAdjustment green{-1.0f, 0.0f, 100.0f / 33.0f + 0.5f};
  ASSERT_EQ(Reports.size(), 2u);
  ASSERT_EQ(Reports[1][1], green);

  Click("lbl_ckb_AllColors");
  EXPECT_TRUE(Dialog->ckb_AllColors->isChecked());
  ASSERT_EQ(Reports.size(), 3u);
  EXPECT_EQ(Reports[2], (TTriple{green, green, green}));
  for (QRadioButton* radio : {Dialog->radio_Red, Dialog->radio_Green, Dialog->radio_Blue})
    EXPECT_FALSE(radio->isEnabled());
  // A disabled channel choice does not answer its label.
  Click("lbl_radio_Blue");
  EXPECT_TRUE(Dialog->radio_Green->isChecked());

  Key("trk_Brightness", Qt::Key_Right);
  ASSERT_EQ(Reports.size(), 4u);
  const ChannelAdjustment brighter{-1.0f, 0.01f, green.Gamma};
  EXPECT_EQ(Reports[3], (TTriple{brighter, brighter, brighter}));

  // Unticking gives the choice back and changes nothing else.
  Click("ckb_AllColors");
  EXPECT_FALSE(Dialog->ckb_AllColors->isChecked());
  EXPECT_TRUE(Dialog->radio_Red->isEnabled());
  EXPECT_EQ(Reports.size(), 4u);
  EXPECT_EQ(Dialog->Adjustments, Reports[3]);
}

// Each input the user can give reports once when it changes a value and not at all when it only
// chooses a channel or changes nothing.
TEST_F(OverlayColorDialog, EachInputReportsOnceOrNotAtAll) {
  const auto wheel = [](QWidget* w, int notches) {
    const QPointF inside = QRectF(w->rect()).center();
    QWheelEvent event(inside, w->mapToGlobal(inside), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
  };
  const struct {
    const char* what;
    const char* control;
    std::function<void(QWidget*)> input;
    Sliders3 sliders;  // afterwards
    const char* checked;
    size_t reports;
  } cases[] = {
      {"slider: page up",
       "trk_Contrast",
       [](QWidget* w) { QTest::keyClick(w, Qt::Key_PageUp); },
       {110, 100, 16},
       "radio_Red",
       1},
      {"slider: wheel",
       "trk_Brightness",
       [&](QWidget* w) { wheel(w, 1); },
       {100, 103, 16},
       "radio_Red",
       1},
      {"slider: click beside the handle",
       "trk_Gamma",
       [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 4, 10)); },
       {100, 100, 26},
       "radio_Red",
       1},
      {"slider: home, then home and left at the minimum",
       "trk_Gamma",
       [](QWidget* w) {
         for (Qt::Key k : {Qt::Key_Home, Qt::Key_Home, Qt::Key_Left}) QTest::keyClick(w, k);
       },
       {100, 100, 0},
       "radio_Red",
       1},
      {"selected channel clicked again",
       "radio_Red",
       [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); },
       {100, 100, 16},
       "radio_Red",
       0},
      {"next channel by arrow key",
       "radio_Red",
       [](QWidget* w) { QTest::keyClick(w, Qt::Key_Down); },
       {100, 100, 16},
       "radio_Green",
       0},
      {"all channels: space, space",
       "ckb_AllColors",
       [](QWidget* w) {
         QTest::keyClick(w, Qt::Key_Space);
         QTest::keyClick(w, Qt::Key_Space);
       },
       {100, 100, 16},
       "radio_Red",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Dialog->radio_Red->click();
    Dialog->btn_Reset->click();
    Reports.clear();
    QWidget* control = Find(c.control);
    control->setFocus();
    c.input(control);
    EXPECT_EQ(Sliders(), c.sliders);
    EXPECT_TRUE(Find<QRadioButton>(c.checked)->isChecked());
    EXPECT_EQ(Reports.size(), c.reports);
  }
}

TEST_F(OverlayColorDialog, ResetReportsTheIdentityAndPutsTheSlidersBack) {
  Key("trk_Contrast", Qt::Key_End);
  Click("radio_Blue");
  Key("trk_Gamma", Qt::Key_Home);
  Key("trk_Brightness", Qt::Key_Home);
  const QImage edited = Dialog->Graph();
  ASSERT_EQ(Reports.size(), 3u);

  Click("btn_Reset");
  ASSERT_EQ(Reports.size(), 4u);
  EXPECT_EQ(Reports[3], (TTriple{kIdentity, kIdentity, kIdentity}));
  EXPECT_EQ(Sliders(), (Sliders3{100, 100, 16}));
  EXPECT_EQ(Labels(), (Labels3{"0.00", "0.00", "1.00"}));
  EXPECT_TRUE(Dialog->radio_Blue->isChecked());
  EXPECT_NE(edited, Dialog->Graph());
  EXPECT_EQ(Dialog->Graph(), DrawTransferGraph(kIdentity, kIdentity, kIdentity));
}

TEST_F(OverlayColorDialog, TheGraphOnScreenFollowsEveryChange) {
  const auto shown = [&] {
    return Dialog->img_graph->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  EXPECT_EQ(shown(), DrawTransferGraph(kIdentity, kIdentity, kIdentity));
  Key("trk_Brightness", Qt::Key_End);
  const QImage expected = DrawTransferGraph({0.0f, 1.0f, kGamma16}, kIdentity, kIdentity);
  EXPECT_EQ(Dialog->Graph(), expected);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == expected; }));
}

// The pixels of the graph for red brightness +1 with everything else neutral, worked by hand.
TEST(OverlayTransferGraph, RedBrightnessFullGraphPixels) {
  const QImage g = DrawTransferGraph({0.0f, 1.0f, 1.0f}, kIdentity, kIdentity);
  ASSERT_EQ(g.size(), QSize(128, 128));
  const auto at = [&](int x, int y) { return g.pixel(x, y) & 0xFFFFFFu; };
  // Column 127 is background all the way (every curve's last point is its excluded end):
  // row 127 - r holds red min(255, 2r + 128) and green = blue = 2r.
  for (int r = 0; r < 128; ++r) {
    const unsigned red = std::min(255, 2 * r + 128);
    EXPECT_EQ(at(127, 127 - r), (red << 16) | (2u * r << 8) | (2u * r)) << "row " << r;
  }
  // The red curve: up the left edge from the bottom to y 64, then the diagonal y = 63 - x, then
  // clipped along the top edge for the inputs 128 and above (x 64..126).
  for (int y = 64; y < 127; ++y) EXPECT_EQ(at(0, y), 0xFF0000u) << "y " << y;
  for (int x = 0; x < 64; ++x) EXPECT_EQ(at(x, 63 - x), 0xFF0000u) << "x " << x;
  for (int x = 64; x < 127; ++x) EXPECT_EQ(at(x, 0), 0xFF0000u) << "x " << x;
  // Green and blue coincide on y = 127 - x; blue is drawn last and covers green.
  for (int x = 0; x < 127; ++x) EXPECT_EQ(at(x, 127 - x), 0x0000FFu) << "x " << x;
  // Away from the curves the background shows; at x 1, row 10 (r 117) and row 100 (r 27).
  EXPECT_EQ(at(1, 10), 0xFFEAEAu);
  EXPECT_EQ(at(1, 100), 0xB63636u);
}

TEST(OverlayTransferGraph, LinesAreOnePixelWideWithoutTheirEndPixel) {
  struct TCase {
    const char* Name;
    QPoint From, To;
    std::vector<QPoint> Pixels;
  };
  const TCase cases[] = {
      {"steep, half-way tie moves on", {0, 0}, {1, 4}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {"flat, backwards", {3, 0}, {0, 1}, {{3, 0}, {2, 0}, {1, 1}}},
      {"diagonal up", {0, 3}, {3, 0}, {{0, 3}, {1, 2}, {2, 1}}},
      {"vertical from outside", {1, 6}, {1, 2}, {{1, 4}, {1, 3}}},
      {"to its own start", {2, 2}, {2, 2}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QImage image(5, 5, QImage::Format_RGB32);
    image.fill(Qt::black);
    DrawLineTo(image, c.From, c.To, qRgb(255, 255, 255));
    std::vector<QPoint> lit;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x)
        if ((image.pixel(x, y) & 0xFFFFFFu) != 0) lit.push_back({x, y});
    std::vector<QPoint> expected = c.Pixels;
    std::sort(expected.begin(), expected.end(),
              [](QPoint a, QPoint b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); });
    EXPECT_EQ(lit, expected);
  }
}

TEST_F(OverlayColorDialog, ClosingHidesReopeningKeepsTheValuesAndADeadOwnerMeansAFreshDialog) {
  Key("trk_Brightness", Qt::Key_End);
  Click("radio_Green");
  ASSERT_EQ(Reports.size(), 1u);
  Tfrm_OverlayColorDLG* first = Dialog;

  // The caption drags the tool window.
  QWidget* handle = Find("img_theme_top_caption");
  const QPoint start = Dialog->pos();
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(60, 10));
  QTest::mouseMove(handle, QPoint(90, 30));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Dialog->pos() == start + QPoint(30, 20); }));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(90, 30));

  Click("btn_theme_close");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Dialog->isVisible(); }));
  EXPECT_EQ(ColourOverlayDialog(), first);

  Open();
  EXPECT_EQ(Dialog, first);
  EXPECT_TRUE(Dialog->isVisible());
  EXPECT_TRUE(Dialog->radio_Green->isChecked());
  EXPECT_EQ(Sliders(), (Sliders3{100, 100, 16}));
  Click("radio_Red");
  EXPECT_EQ(Sliders(), (Sliders3{100, 200, 16}));
  EXPECT_EQ(Dialog->Adjustments[0].Brightness, 1.0f);
  EXPECT_EQ(Reports.size(), 1u);

  Owner = std::make_unique<TzelThemedForm>();
  EXPECT_EQ(ColourOverlayDialog(), nullptr);
  Open();
  EXPECT_EQ(Dialog->Adjustments, (TTriple{kIdentity, kIdentity, kIdentity}));
  EXPECT_EQ(Reports.size(), 1u);
}

TEST_F(OverlayColorDialog, ReportsReachTheQueueAndChangeTheNextFrame) {
  ForwardToQueue = true;
  ASSERT_TRUE(Switch(kSwitchColorOverlay, 1));
  DeliverColour(16, 8, 0x404040);
  EXPECT_EQ(ScreenPixel(5, 3), 0x404040u);

  Key("trk_Brightness", Qt::Key_End);  // red brightness +1 (gamma from position 16)
  DeliverColour(16, 8, 0x404040);
  // 64 through gamma 16/33 + 0.5 is 63, plus the offset 128.
  EXPECT_EQ(ScreenPixel(5, 3), 0xBF4040u);
  EXPECT_EQ(ScreenPixel(5, 3) >> 16, TRGBOverlayCanvas::OutputLevel(64, Reports.back()[0]));

  Click("btn_Reset");
  DeliverColour(16, 8, 0x404040);
  EXPECT_EQ(ScreenPixel(5, 3), 0x404040u);
}

}  // namespace
}  // namespace orvista
