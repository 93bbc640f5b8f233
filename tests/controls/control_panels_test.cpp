// The control panels on a themed window under a real X server, driven with real mouse and key
// events, reporting to a real processing queue: the accordion's layout, the switch codes and their
// values, the stack-count refusal while a frame is in work, caption labels, the progressive count
// display and the tool-dialog buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "controls/control_panels_view.h"
#include "pipeline/frame_processor.h"
#include "theme/theme.h"
#include "theme/themed_window.h"
#include "theme/titled_panel.h"

namespace orvista {
namespace {

// The window around the queue, showing nothing but the progressive count, which it forwards to
// the panels as the main window does.
class PanelsWindow : public TScreenView, public TTrackingView, public TCaptureErrorLabelView {
 public:
  void ProgressiveCountChanged(int32_t count) override {
    if (Panels != nullptr) Panels->ShowPanelValue(kSwitchProgressiveCountDisplay, count);
  }
  void FrameCountChanged(uint64_t) override {}
  void ScreenResized(int32_t, int32_t) override {}
  void ScreenUpdated() override {}
  void StopSources() override {}
  void ReportError(const std::string&) override {}
  void ClearError() override {}
  void FocusFactorChanged(const std::string&) override {}
  void TargetMarkerMoved(int32_t, int32_t) override {}
  void TrackerMarkerMoved(int32_t, int32_t) override {}
  void TargetSelected(int32_t, int32_t, const std::vector<uint8_t>&) override {}
  void ShowCaptureError(const std::string&) override {}
  void HideCaptureError() override {}

  // Not owned; the fixture keeps the panels and sets this pointer once they exist.
  Tfrm_ControlPanelsView* Panels = nullptr;
};

class ControlPanels : public ::testing::Test {
 protected:
  // The program's application-wide style sheet (tool tips take the theme from it), under which
  // fonts reach moved widgets differently.
  static void SetUpTestSuite() { qApp->setStyleSheet(TzelTheme::StyleSheet()); }
  static void TearDownTestSuite() { qApp->setStyleSheet(QString()); }

  void SetUp() override {
    // The main window's start-up as far as the queue is concerned, at a small frame size.
    Queue.ResizeProcessing(kWidth, kHeight);
    Queue.RebuildStackRing(1);
    Host.setWindowTitle(QStringLiteral("Orvista"));
    Host.resize(943, 644);
    Panels = Tfrm_ControlPanelsView::CreateControlPanels(
        Host.Client(), 6, 76, 16,
        [this](int32_t code, int32_t value, bool& accept) {
          // Recorded before the queue decides, so refused changes appear in Reports too. The queue
          // then answers through accept, which tells the panels whether to keep the new value.
          Reports.emplace_back(code, value);
          Queue.SetProcessingSwitch(code, value, accept);
        },
        [this](const ChannelAdjustment& r, const ChannelAdjustment&, const ChannelAdjustment&) {
          // This handler and the two after it keep one value each, enough to tell which of them
          // was called and with what.
          OverlayGamma = r.Gamma;
        },
        [this](const ConvolutionFilter& f, bool, bool, bool) { FilterSize = f.Size; },
        [this](int32_t redX, int32_t, int32_t, int32_t) { ShiftRedX = redX; });
    View.Panels = Panels.get();
    Host.show();
    // Key events and focus need a window that is shown and active. A fatal failure here keeps the
    // test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Host));
    Host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Host));
  }

  // Searches the whole tree under Host, which works because the panels are created on its client
  // area. An unknown name fails the test with that name and returns null. The default type is
  // enough for clicks and visibility; reading a value needs the real class.
  template <class W = QWidget>
  W* Find(const char* name) const {
    auto* w = Host.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString Text(const char* label) const { return Find<QLabel>(label)->text(); }
  void Click(const char* name) { QTest::mouseClick(Find(name), Qt::LeftButton); }
  // With no report yet this gives nullopt, so a comparison with a pair fails cleanly where back()
  // on an empty vector would be undefined.
  std::optional<std::pair<int32_t, int32_t>> LastReport() const {
    if (Reports.empty()) return std::nullopt;
    return Reports.back();
  }
  // One grey 24-bit frame through the queue.
  void DeliverFrame() {
    // 8 x 6 pixels at 3 bytes make 144 bytes, and the same 0x40 in each channel makes the grey.
    std::vector<uint8_t> bytes(kWidth * kHeight * 3, 0x40);
    Queue.ProcessFrame(kWidth, kHeight, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  static constexpr int kWidth = 8;
  static constexpr int kHeight = 6;
  // The order of the members matters. ErrorLabel is built from View, and Queue from both, so they
  // follow in that order. Panels comes last and is therefore destroyed first, while the queue and
  // the values its handlers reach through this still exist, and before the window that carries the
  // widgets.
  TzelThemedForm Host;
  PanelsWindow View;
  TCaptureErrorLabel ErrorLabel{View};
  TFrameProcessor Queue{View, View, ErrorLabel};
  std::vector<std::pair<int32_t, int32_t>> Reports;
  float OverlayGamma = 0.0f;
  int32_t FilterSize = 0;
  int32_t ShiftRedX = 0;
  std::unique_ptr<Tfrm_ControlPanelsView> Panels;
};

using Pair = std::pair<int32_t, int32_t>;

// The three panel rectangles as x, y, width and height, relative to the client area that is their
// parent.
struct Column {
  QRect enhancement, alteration, stacking;
};

void ExpectColumn(const Tfrm_ControlPanelsView& panels, const Column& c) {
  EXPECT_EQ(panels.Panel(TControlPanel::SignalEnhancement)->geometry(), c.enhancement);
  EXPECT_EQ(panels.Panel(TControlPanel::SignalAlteration)->geometry(), c.alteration);
  EXPECT_EQ(panels.Panel(TControlPanel::SignalStacking)->geometry(), c.stacking);
}

TEST_F(ControlPanels, StartWithSignalEnhancementOpenEverySwitchOffAndNothingReported) {
  QWidget* client = Host.Client();
  for (TControlPanel p : {TControlPanel::SignalEnhancement, TControlPanel::SignalAlteration,
                          TControlPanel::SignalStacking}) {
    EXPECT_EQ(Panels->Panel(p)->parentWidget(), client);
    EXPECT_TRUE(Panels->Panel(p)->isVisible());
  }
  // The column starts at 6, 76 with gaps of 16, as passed in SetUp, and a closed panel is 16 high.
  // The open one ends at 76 + 312 = 388, so the next starts at 404 and the last at 404 + 16 + 16 =
  // 436.
  ExpectColumn(*Panels, {{6, 76, 216, 312}, {6, 404, 216, 16}, {6, 436, 216, 16}});
  // The open panel hides its own open button; the closed ones show theirs.
  EXPECT_FALSE(Find("btn_pnl_signalenhancement_open")->isVisible());
  EXPECT_TRUE(Find("btn_pnl_signalalteration_open")->isVisible());
  EXPECT_TRUE(Find("btn_pnl_signalstacking_open")->isVisible());
  EXPECT_EQ(Panels->Panel(TControlPanel::SignalStacking)->Title(),
            QStringLiteral("Signal Stacking"));

  EXPECT_EQ(Text("lbl_StackAmplitude"), QStringLiteral("1X"));
  EXPECT_EQ(Text("lbl_OutputAmplitude"), QStringLiteral("1X"));
  EXPECT_EQ(Text("lbl_ProgressiveCount"), QStringLiteral("0"));
  EXPECT_EQ(Find<QSpinBox>("ed_StackCount")->value(), 1);
  EXPECT_EQ(Panels->LastStackCount(), 1);
  const QList<QCheckBox*> boxes = client->findChildren<QCheckBox*>();
  // The number is checked first because the loop below would also pass on an empty list. The
  // caption test further down has one row for each of these boxes.
  EXPECT_EQ(boxes.size(), 14);
  for (const QCheckBox* box : boxes) EXPECT_FALSE(box->isChecked()) << box->objectName().data();
  EXPECT_TRUE(Reports.empty());
}

TEST_F(ControlPanels, OpenButtonsWorkAsAnAccordion) {
  struct Step {
    const char* button;
    Column column;
    const char* hiddenButton;
  };
  // Each step starts from the layout the one before left, and its button must be visible to be
  // clicked, so the order counts. With stacking open the tops are 76, 108 and 140, each 16 + 16
  // apart; with alteration open the last top is 108 + 96 + 16 = 220. The final step returns to the
  // start layout.
  const Step steps[] = {
      {"btn_pnl_signalstacking_open",
       {{6, 76, 216, 16}, {6, 108, 216, 16}, {6, 140, 216, 152}},
       "btn_pnl_signalstacking_open"},
      {"btn_pnl_signalalteration_open",
       {{6, 76, 216, 16}, {6, 108, 216, 96}, {6, 220, 216, 16}},
       "btn_pnl_signalalteration_open"},
      {"btn_pnl_signalenhancement_open",
       {{6, 76, 216, 312}, {6, 404, 216, 16}, {6, 436, 216, 16}},
       "btn_pnl_signalenhancement_open"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.button);
    Click(s.button);
    ExpectColumn(*Panels, s.column);
    for (const char* b : {"btn_pnl_signalenhancement_open", "btn_pnl_signalalteration_open",
                          "btn_pnl_signalstacking_open"}) {
      // Comparing as string_view compares the characters; two plain char pointers would compare
      // addresses.
      EXPECT_EQ(Find(b)->isVisible(), std::string_view(b) != s.hiddenButton) << b;
    }
  }
  EXPECT_TRUE(Reports.empty());
}

TEST_F(ControlPanels, TrackBarsShowTheirValueAndReportIt) {
  struct Case {
    const char* track;
    const char* label;
    int32_t code;
    int32_t ProcessingOptions::*field;
  };
  for (const Case& c :
       {Case{"trk_OutputAmplitude", "lbl_OutputAmplitude", 10, &ProcessingOptions::OutputAmplitude},
        Case{"trk_StackAmplitude", "lbl_StackAmplitude", 4, &ProcessingOptions::StackAmplitude}}) {
    SCOPED_TRACE(c.track);
    auto* track = Find<QSlider>(c.track);
    Reports.clear();
    // From the keyboard, one step at a time up to 7.
    track->setFocus();
    for (int i = 0; i < 6; ++i) QTest::keyClick(track, Qt::Key_Right);
    EXPECT_EQ(Text(c.label), QStringLiteral("7X"));
    EXPECT_EQ(Reports,
              (std::vector<Pair>{
                  {c.code, 2}, {c.code, 3}, {c.code, 4}, {c.code, 5}, {c.code, 6}, {c.code, 7}}));
    EXPECT_EQ(Queue.Options().*c.field, 7);

    // Dragging the handle past the right end stops at 20.
    const int middle = track->height() / 2;
    const QPoint handle(QStyle::sliderPositionFromValue(1, 20, 7, track->width() - 8) + 4, middle);
    const QPoint beyond(track->width() + 40, middle);
    QTest::mousePress(track, Qt::LeftButton, {}, handle);
    QTest::mouseMove(track, beyond);
    QTest::mouseRelease(track, Qt::LeftButton, {}, beyond);
    EXPECT_EQ(Text(c.label), QStringLiteral("20X"));
    EXPECT_EQ(LastReport(), Pair(c.code, 20));
    EXPECT_EQ(Queue.Options().*c.field, 20);
  }
}

TEST_F(ControlPanels, StackCountChangeDuringAFrameReturnsToTheLastAcceptedCount) {
  auto* count = Find<QSpinBox>("ed_StackCount");
  count->setFocus();
  // The user's key press is handled while the queue is inside a frame (re-entrant event
  // handling): the queue refuses it and the spin edit goes back.
  int refusedDuringFrame = 0;
  Queue.BindCaptureSteps(nullptr, [&](const QImage&) {
    ASSERT_TRUE(Queue.FrameBusy());
    QTest::keyClick(count, Qt::Key_Up);
    EXPECT_EQ(count->value(), Panels->LastStackCount());
    ++refusedDuringFrame;
  });
  DeliverFrame();
  EXPECT_EQ(refusedDuringFrame, 1);
  EXPECT_EQ(Reports, (std::vector<Pair>{{3, 2}}));
  EXPECT_EQ(count->value(), 1);
  EXPECT_EQ(Queue.Options().StackCount, 1);
  EXPECT_EQ(Queue.Stacker().RingLength(), 1);

  // Between frames the change is taken and the ring rebuilt.
  QTest::keyClick(count, Qt::Key_Up);
  EXPECT_EQ(count->value(), 2);
  EXPECT_EQ(Panels->LastStackCount(), 2);
  EXPECT_EQ(Queue.Options().StackCount, 2);
  EXPECT_EQ(Queue.Stacker().RingLength(), 2);

  // A refusal returns to the last accepted count, not to the start value.
  DeliverFrame();
  EXPECT_EQ(Reports.back(), Pair(3, 3));
  EXPECT_EQ(count->value(), 2);
  EXPECT_EQ(Queue.Options().StackCount, 2);

  // A typed count is reported the same way once the user presses Enter.
  Queue.BindCaptureSteps(nullptr, nullptr);
  count->selectAll();
  QTest::keyClicks(count, QStringLiteral("12"));
  QTest::keyClick(count, Qt::Key_Return);
  EXPECT_EQ(Reports.back(), Pair(3, 12));
  EXPECT_EQ(Queue.Options().StackCount, 12);
  EXPECT_EQ(Queue.Stacker().RingLength(), 12);
}

// One notch of a mouse wheel over the widget, upwards for a positive count.
void Wheel(QWidget* widget, int notches) {
  const QPointF inside = QRectF(widget->rect()).center();
  QWheelEvent wheel(inside, widget->mapToGlobal(inside), QPoint(), QPoint(0, 120 * notches),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
}

// Every change is reported exactly once, however the user makes it: typing a number and Enter
// (the spin box itself announces the value a second time on Enter), arrow, page and end keys,
// the mouse wheel, leaving the box. An input that changes nothing reports nothing.
TEST_F(ControlPanels, EveryChangeIsReportedOnceWhateverTheInput) {
  using Input = std::function<void(QWidget*)>;
  const auto type = [](const char* text, Qt::Key end) -> Input {
    return [text, end](QWidget* w) {
      static_cast<QSpinBox*>(w)->selectAll();
      QTest::keyClicks(w, QString::fromLatin1(text));
      QTest::keyClick(w, end);
    };
  };
  const auto keys = [](std::vector<Qt::Key> list) -> Input {
    return [list](QWidget* w) {
      for (Qt::Key k : list) QTest::keyClick(w, k);
    };
  };
  const struct {
    const char* what;
    const char* control;
    int32_t code;
    int32_t start;
    Input input;
    std::vector<Pair> reports;
  } cases[] = {
      {"count: type, Return", "ed_StackCount", 3, 1, type("7", Qt::Key_Return), {{3, 7}}},
      {"count: type two digits, keypad Enter",
       "ed_StackCount",
       3,
       1,
       type("12", Qt::Key_Enter),
       {{3, 12}}},
      {"count: type over another count",
       "ed_StackCount",
       3,
       3,
       type("15", Qt::Key_Return),
       {{3, 15}}},
      {"count: type, Return twice",
       "ed_StackCount",
       3,
       1,
       [&](QWidget* w) {
         type("4", Qt::Key_Return)(w);
         QTest::keyClick(w, Qt::Key_Return);
       },
       {{3, 4}}},
      {"count: type, leave the box", "ed_StackCount", 3, 1, type("6", Qt::Key_Tab), {{3, 6}}},
      {"count: type the same count", "ed_StackCount", 3, 5, type("5", Qt::Key_Return), {}},
      {"count: arrow up, Return",
       "ed_StackCount",
       3,
       1,
       keys({Qt::Key_Up, Qt::Key_Return}),
       {{3, 2}}},
      {"count: arrow down at the minimum", "ed_StackCount", 3, 1, keys({Qt::Key_Down}), {}},
      {"count: page up", "ed_StackCount", 3, 1, keys({Qt::Key_PageUp}), {{3, 11}}},
      {"count: wheel", "ed_StackCount", 3, 1, [](QWidget* w) { Wheel(w, 1); }, {{3, 2}}},
      {"stack amplification: arrows",
       "trk_StackAmplitude",
       4,
       1,
       keys({Qt::Key_Right, Qt::Key_Left}),
       {{4, 2}, {4, 1}}},
      {"stack amplification: end, home",
       "trk_StackAmplitude",
       4,
       1,
       keys({Qt::Key_End, Qt::Key_Home}),
       {{4, 20}, {4, 1}}},
      {"stack amplification: left at the minimum",
       "trk_StackAmplitude",
       4,
       1,
       keys({Qt::Key_Left, Qt::Key_Home}),
       {}},
      {"output amplification: page up",
       "trk_OutputAmplitude",
       10,
       1,
       keys({Qt::Key_PageUp}),
       {{10, 2}}},
      {"output amplification: wheel",
       "trk_OutputAmplitude",
       10,
       5,
       [](QWidget* w) { Wheel(w, -1); },
       {{10, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Panels->ShowPanelValue(c.code, c.start);
    Reports.clear();
    QWidget* control = Find(c.control);
    control->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->hasFocus(); }));
    c.input(control);
    EXPECT_EQ(Reports, c.reports);
  }
  EXPECT_EQ(Queue.Options().StackCount, 2);
  EXPECT_EQ(Queue.Stacker().RingLength(), 2);
}

// Every text of the panels shows whole: each label is at least as large as its text in the
// program's font and style, each box holds its indicator, and all lie inside their open panel
// below the caption bar.
TEST_F(ControlPanels, EveryTextShowsWhole) {
  // The widest value texts.
  Panels->ShowPanelValue(kSwitchStackAmplitude, 20);
  Panels->ShowPanelValue(kSwitchOutputAmplitude, 20);
  Panels->ShowPanelValue(kSwitchProgressiveCountDisplay, 99999);
  const struct {
    TControlPanel panel;
    int labels;
  } panels[] = {{TControlPanel::SignalEnhancement, 12},
                {TControlPanel::SignalAlteration, 3},
                {TControlPanel::SignalStacking, 6}};
  for (const auto& p : panels) {
    Panels->OpenPanel(p.panel);
    TzelTitledPanel* panel = Panels->Panel(p.panel);
    SCOPED_TRACE(panel->Title().toStdString());
    const QRect body(0, Tfrm_ControlPanelsView::kCaptionBarHeight, panel->width(),
                     panel->height() - Tfrm_ControlPanelsView::kCaptionBarHeight);
    int labels = 0;
    for (QLabel* label : panel->findChildren<QLabel*>()) {
      SCOPED_TRACE(label->objectName().toStdString());
      ++labels;
      EXPECT_TRUE(body.contains(label->geometry()));
      EXPECT_LE(label->sizeHint().width(), label->width());
      EXPECT_LE(label->sizeHint().height(), label->height());
      EXPECT_LE(label->fontMetrics().boundingRect(label->text()).width(), label->width());
    }
    // A box without text: its indicator, not the spacing before a text, has to fit.
    for (QCheckBox* box : panel->findChildren<QCheckBox*>()) {
      SCOPED_TRACE(box->objectName().toStdString());
      EXPECT_TRUE(body.contains(box->geometry()));
      QStyleOptionButton option;
      option.initFrom(box);
      EXPECT_TRUE(box->rect().contains(
          box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box)));
    }
    EXPECT_EQ(labels, p.labels);
  }
}

TEST_F(ControlPanels, CaptionLabelsToggleTheirBoxAndReportLikeTheBox) {
  struct Case {
    const char* box;
    int32_t code;
    bool ProcessingOptions::*field;
    const char* openButton;
    const char* caption;
  };
  const char* enhancement = "btn_pnl_signalenhancement_open";
  const char* alteration = "btn_pnl_signalalteration_open";
  const char* stacking = "btn_pnl_signalstacking_open";
  const Case cases[] = {
      {"SubstractDarkFrame", 1, &ProcessingOptions::SubtractDarkFrame, enhancement,
       "Subtract Dark Frame"},
      {"StackFrames", 2, &ProcessingOptions::StackFrames, enhancement, "Stack Frames"},
      {"StackMinimum", 5, &ProcessingOptions::StackMinimum, enhancement, "Use the Minimum Value "},
      {"SubstractBias", 6, &ProcessingOptions::SubtractBias, enhancement, "Subtract Bias Frame"},
      {"ApplyFlatCorrection", 7, &ProcessingOptions::ApplyFlatCorrection, enhancement,
       "Apply Flat Frame Correction"},
      {"DownSample", 8, &ProcessingOptions::DownSample, enhancement,
       "Group Pixels 2x2 (downsample)"},
      {"SubstractSecondaryDarkFrame", 9, &ProcessingOptions::SubtractSecondaryDarkFrame,
       enhancement, "Subtract Secondary Dark Frame"},
      {"ColorOverlay", 11, &ProcessingOptions::ColorOverlay, alteration, "Do Color Overlay"},
      {"ApplyFilter", 12, &ProcessingOptions::ApplyFilter, alteration, "Apply Filter"},
      {"RedBlueShift", 13, &ProcessingOptions::RedBlueShift, alteration, "Shift Red/Blue"},
      {"DiscardLowFocus", 14, &ProcessingOptions::DiscardLowFocus, stacking,
       "Discard low focus frames"},
      {"TrackTarget", 15, &ProcessingOptions::TrackTarget, stacking, "Track Target"},
      {"DriftImage", 16, &ProcessingOptions::DriftImage, stacking,
       "Drift Image as the Target Moves"},
      {"ProgressiveStack", 17, &ProcessingOptions::ProgressiveStack, stacking,
       "Progressive Stacking (Still Frames)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    if (Find(c.openButton)->isVisible()) Click(c.openButton);
    auto* box = Find<QCheckBox>(("ckb_" + std::string(c.box)).c_str());
    auto* label = Find<QLabel>(("lbl_ckb_" + std::string(c.box)).c_str());
    EXPECT_EQ(label->text(), QString::fromLatin1(c.caption));
    EXPECT_FALSE(label->toolTip().isEmpty());
    EXPECT_FALSE(box->toolTip().isEmpty());
    // The caption lies inside its open panel, where the user can reach it, and is not cut off.
    EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry())) << c.caption;
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    Reports.clear();

    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(Queue.Options().*c.field);
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(Queue.Options().*c.field);
    // The box itself reports the same way, from the mouse and from the space key.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(Queue.Options().*c.field);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(Queue.Options().*c.field);
    EXPECT_EQ(Reports, (std::vector<Pair>{{c.code, 1}, {c.code, 0}, {c.code, 1}, {c.code, 0}}));
  }
}

TEST_F(ControlPanels, ProgressiveCountIsShownAndResetWithItsSwitch) {
  Click("btn_pnl_signalstacking_open");
  Click("ckb_ProgressiveStack");
  EXPECT_TRUE(Queue.Options().ProgressiveStack);
  for (int i = 0; i < 3; ++i) DeliverFrame();
  EXPECT_EQ(Queue.ProgressiveCount(), 3);
  EXPECT_EQ(Text("lbl_ProgressiveCount"), QStringLiteral("3"));

  // Unticking and ticking again each start the count over, in the panel and in the queue.
  Click("lbl_ckb_ProgressiveStack");
  EXPECT_FALSE(Queue.Options().ProgressiveStack);
  EXPECT_EQ(Text("lbl_ProgressiveCount"), QStringLiteral("0"));
  EXPECT_EQ(Queue.ProgressiveCount(), 0);
  Panels->ShowPanelValue(18, 3);
  Click("ckb_ProgressiveStack");
  EXPECT_TRUE(Queue.Options().ProgressiveStack);
  EXPECT_EQ(Text("lbl_ProgressiveCount"), QStringLiteral("0"));
  EXPECT_EQ(Queue.ProgressiveCount(), 0);
  DeliverFrame();
  EXPECT_EQ(Text("lbl_ProgressiveCount"), QStringLiteral("1"));

  // The low-focus switch forgets the best focus seen so far.
  Click("ckb_DiscardLowFocus");
  std::vector<uint8_t> stripes(kWidth * kHeight * 3);
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i / 3) % 2 ? 0xFF : 0;
  Queue.ProcessFrame(kWidth, kHeight, 0, stripes.data(), static_cast<uint32_t>(stripes.size()));
  ASSERT_GT(Queue.BestFocusFactor(), 0.0f);
  Click("ckb_DiscardLowFocus");
  EXPECT_EQ(Queue.BestFocusFactor(), 0.0f);
}

TEST_F(ControlPanels, ValuesSetFromStoredValuesAreShownButNotReported) {
  Panels->ShowPanelValue(10, 5);
  EXPECT_EQ(Find<QSlider>("trk_OutputAmplitude")->value(), 5);
  EXPECT_EQ(Text("lbl_OutputAmplitude"), QStringLiteral("5X"));
  Panels->ShowPanelValue(4, 9);
  EXPECT_EQ(Text("lbl_StackAmplitude"), QStringLiteral("9X"));
  Panels->ShowPanelValue(3, 4);
  EXPECT_EQ(Find<QSpinBox>("ed_StackCount")->value(), 4);
  EXPECT_EQ(Panels->LastStackCount(), 4);
  Panels->ShowPanelValue(12, 1);
  EXPECT_TRUE(Find<QCheckBox>("ckb_ApplyFilter")->isChecked());
  Panels->ShowPanelValue(18, 42);
  EXPECT_EQ(Text("lbl_ProgressiveCount"), QStringLiteral("42"));
  for (int32_t code : {0, 19, -1}) Panels->ShowPanelValue(code, 1);
  EXPECT_TRUE(Reports.empty());
  EXPECT_FALSE(Queue.Options().ApplyFilter);

  // A refused change after a stored count goes back to that count.
  Queue.BindCaptureSteps(
      nullptr, [&](const QImage&) { QTest::keyClick(Find("ed_StackCount"), Qt::Key_Up); });
  DeliverFrame();
  EXPECT_EQ(Reports, (std::vector<Pair>{{3, 5}}));
  EXPECT_EQ(Find<QSpinBox>("ed_StackCount")->value(), 4);
}

TEST_F(ControlPanels, ToolButtonsHandTheirDialogOpenerTheMatchingHandler) {
  Click("btn_pnl_signalalteration_open");
  // No dialog is bound yet: the buttons do nothing.
  for (const char* b : {"btn_ColorOverlay", "btn_Filters", "btn_RedBlueShift"}) Click(b);

  int opened = 0;
  // Each opener is handed the handler given to CreateControlPanels and calls it as its dialog
  // would on a change. The values differ from the fixture's zeros, so a handler that was not
  // called or was swapped shows.
  Panels->ShowColourOverlayDialog = [&](const TOverlayChangeHandler& h) {
    ++opened;
    ChannelAdjustment red;
    red.Gamma = 2.5f;
    h(red, {}, {});
  };
  Panels->ShowFilterDialog = [&](const TFilterChangeHandler& h) {
    ++opened;
    h(NullConvolutionFilter(), true, true, true);
  };
  Panels->ShowRedBlueShiftDialog = [&](const TShiftChangeHandler& h) {
    ++opened;
    h(-3, 0, 0, 0);
  };
  Click("btn_ColorOverlay");
  EXPECT_EQ(OverlayGamma, 2.5f);
  Click("btn_Filters");
  // 3 is the size of the null filter, while FilterSize started at 0.
  EXPECT_EQ(FilterSize, 3);
  Click("btn_RedBlueShift");
  EXPECT_EQ(ShiftRedX, -3);
  // One call for each button; the clicks made before binding add none.
  EXPECT_EQ(opened, 3);
  // Tool dialogs answer through their own handlers, so no switch code is reported.
  EXPECT_TRUE(Reports.empty());
}

// Written without the fixture because the test itself must decide whether the panels or their
// parent go first.
TEST(ControlPanelsLifetime, TheFormTakesItsPanelsWithItAndSurvivesTheirParent) {
  TzelThemedForm host;
  auto panels =
      Tfrm_ControlPanelsView::CreateControlPanels(host.Client(), 6, 76, 16, {}, {}, {}, {});
  // Counts afresh on each call, looking only at direct children of the client area whose names
  // begin with pnl_Signal.
  const auto panelsOnHost = [&] {
    return host.Client()
        ->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^pnl_Signal")),
                                 Qt::FindDirectChildrenOnly)
        .size();
  };
  EXPECT_EQ(panelsOnHost(), 3);
  // Without a handler a change is simply taken.
  QTest::keyClick(host.findChild<QSpinBox*>(QStringLiteral("ed_StackCount")), Qt::Key_Up);
  // The switch handler passed above is empty, so Up from 1 is accepted as 2.
  EXPECT_EQ(panels->LastStackCount(), 2);
  panels.reset();
  EXPECT_EQ(panelsOnHost(), 0);

  // The other order: the window goes first and takes the panels along.
  auto client = std::make_unique<QWidget>();
  panels = Tfrm_ControlPanelsView::CreateControlPanels(client.get(), 0, 0, 0, {}, {}, {}, {});
  client.reset();
  // The parent has deleted its child widgets, so Panel must give null and not a stale pointer. The
  // reset that follows must not delete them a second time.
  EXPECT_EQ(panels->Panel(TControlPanel::SignalStacking), nullptr);
  panels.reset();
}

}  // namespace
}  // namespace orvista
