// The performance counters window under X over real filter graphs and subtraction filters.
#include "diagnostics/perf_counters_dlg.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <array>
#include <functional>

#include "diagnostics/perf_widgets.h"
#include "pipeline/image_graph.h"
#include "pipeline/subtract_filter.h"
#include "theme/image_button.h"

namespace orvista {
namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer t;
  // The condition is tried before the first wait and once more after the last, so one that comes
  // true right at the limit still counts. Waiting through qWait() keeps events flowing, which lets
  // the window's own timer tick meanwhile.
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(10);
  return done();
}

void ShowAndWait(QWidget& window) {
  window.show();
  // The native window handle is null until the widget has been shown, so it is tested before it is
  // used.
  ASSERT_TRUE(WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
}

// A filter that keeps every feature flag it is given, as one with SSE routines would.
class TSseFilter : public TzelImageBaseFilter {
 public:
  TSseFilter() { Caption = "SSE Filter"; }
  // With the flags left alone this filter reports SSE, next to subtraction filters that settle for
  // MMX on the same processor. The bullet test needs both kinds in one graph.
  void SelectImplementation() override {}
};

// A graph over a processor with MMX, SSE and SSE2 but no SSE3, and the three subtraction filters
// with the captions the program gives them.
struct TGraph {
  // The flags are in the order CpuID, MMX, SSE, SSE2, SSE3, the order in which the window's
  // capabilities text names them.
  TzelImageGraph Graph{TCpuFeatures{true, true, true, true, false}};
  TzelImageSubtractFilter Dark, Bias, SecondaryDark;
  TGraph() {
    Dark.Caption = "Dark Frame Subtraction";
    Bias.Caption = "Bias Frame Subtraction";
    SecondaryDark.Caption = "Sec. Dark Frame Subtraction";
    // The order of these calls fixes the ids 1, 2 and 3 and the order of the rows, and the tests
    // below count on both.
    Graph.Add(&Dark);
    Graph.Add(&Bias);
    Graph.Add(&SecondaryDark);
  }
};

template <class W = QWidget>
W* Child(const QWidget& window, const QString& name) {
  // Null when no child has this name and class; the tests use that to prove that a removed row's
  // widgets are gone.
  return window.findChild<W*>(name);
}
QLabel* Label(const QWidget& window, const char* name) {
  return Child<QLabel>(window, QString::fromLatin1(name));
}

const QColor kOrange{255, 192, 0};
const QColor kWhite{255, 255, 255};

QColor TextColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

// The column whose bullet a row shows (0 FPU, 1 MMX, 2 SSE), -1 when not exactly one shows.
int BulletColumn(const Tfrm_PerfCountersDLG::TPerfRow& row) {
  // Starts at -1, which remains when no bullet shows; a second visible bullet also returns -1.
  // isVisible() is false for children of a hidden window, so the window must be shown before this
  // is asked.
  int column = -1;
  for (int c = 0; c < 3; ++c)
    if (row.Bullets[c]->isVisible()) {
      if (column >= 0) return -1;
      column = c;
    }
  return column;
}

TEST(PerfCounters, FixedContentBeforeTheFirstRefresh) {
  TGraph g;
  Tfrm_PerfCountersDLG window(&g.Graph);
  // The "Not yet implemented" texts and the empty row list last until the first tick, 500 ms after
  // the timer starts, so this test checks them straight after the window appears and never calls
  // the refresh.
  ShowAndWait(window);

  EXPECT_EQ(window.windowTitle(), QStringLiteral("Performance Counters"));
  EXPECT_EQ(window.size(), QSize(573, 330));
  EXPECT_TRUE(window.Frame().CloseButton()->isVisible());
  EXPECT_FALSE(window.isModal());

  // Positions are relative to each control's parent. The two lower fixed rows stand at 44 and 64
  // here, the places that filter rows take over after a refresh.
  const struct {
    const char* name;
    QRect geometry;
    const char* text;  // nullptr: a bar
    QColor colour;
  } controls[] = {
      {"lbl_column_FPU", {184, 4, 24, 16}, "FPU", kOrange},
      {"lbl_column_MMX", {208, 4, 32, 16}, "MMX", kOrange},
      {"lbl_column_SSE", {240, 4, 24, 16}, "SSE", kOrange},
      {"lbl_caption_perf_FrameDecode", {13, 24, 168, 16}, "Frame Capture & Decoding", kOrange},
      {"lbl_perf_FrameDecode", {184, 24, 144, 16}, "Not yet implemented", kWhite},
      {"shp_perf_FrameDecode", {336, 24, 8, 16}, nullptr, {}},
      {"lbl_caption_perf_FlipTime", {13, 44, 168, 16}, "Image Flip Time", kOrange},
      {"lbl_perf_FlipTime", {184, 44, 144, 16}, "Not yet implemented", kWhite},
      {"shp_perf_FlipTime", {336, 44, 8, 16}, nullptr, {}},
      {"lbl_caption_perf_UnregisteredFrameTime",
       {13, 64, 168, 16},
       "Unregistered FrameTime",
       kOrange},
      {"lbl_perf_UnregisteredFrameTime", {184, 64, 144, 16}, "Not yet implemented", kWhite},
      {"shp_perf_UnregisteredFrameTime", {336, 64, 8, 16}, nullptr, {}},
      {"lbl_caption_CPU_Capabilities", {184, 248, 100, 16}, "CPU Capabilities:", kOrange},
      // No SSE3: the text stops at SSE2.
      {"lbl_CPU_Capabilities", {285, 248, 276, 16}, "CpuID, MMX, SSE, SSE2", kWhite},
  };
  for (const auto& c : controls) {
    const QWidget* w = Child(window, QString::fromLatin1(c.name));
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_EQ(w->geometry(), c.geometry) << c.name;
    EXPECT_TRUE(w->isVisible()) << c.name;
    // Bars have no text or text colour; their place and visibility have been checked by now.
    if (c.text == nullptr) continue;
    const auto* label = qobject_cast<const QLabel*>(w);
    ASSERT_NE(label, nullptr) << c.name;
    EXPECT_EQ(label->text(), QString::fromLatin1(c.text)) << c.name;
    EXPECT_EQ(TextColour(label), c.colour) << c.name;
  }
  // "Perf (msec)" ends at 328, right-aligned, white.
  QLabel* perf = Label(window, "lbl_column_Perf");
  // QRect::right() is the last column inside the rectangle, so one is added to get the edge. 328
  // is also where the time labels end: 184 + 144.
  EXPECT_EQ(perf->geometry().right() + 1, 328);
  EXPECT_TRUE(perf->alignment() & Qt::AlignRight);
  EXPECT_EQ(TextColour(perf), kWhite);
  EXPECT_TRUE(Label(window, "lbl_perf_FrameDecode")->alignment() & Qt::AlignRight);
  EXPECT_TRUE(Label(window, "lbl_CPU_Capabilities")->font().italic());
  EXPECT_TRUE(Label(window, "lbl_caption_CPU_Capabilities")->font().italic());
  EXPECT_FALSE(Label(window, "lbl_caption_perf_FrameDecode")->font().italic());

  // This hidden label holds the picture that the rows' bullets show, so it needs a pixmap although
  // it is never seen itself.
  EXPECT_FALSE(window.img_smallbullet->isVisible());
  EXPECT_FALSE(window.img_smallbullet->pixmap().isNull());
  EXPECT_EQ(window.tmr.objectName(), QStringLiteral("tmr"));
  EXPECT_EQ(window.tmr.interval(), 500);
  EXPECT_TRUE(window.tmr.isActive());
  EXPECT_TRUE(window.Rows().empty());
}

// The column headings stand at their places and each reads on its own: its ink (the pixels of its
// text colour on the window's picture) lies inside its own box, and at least 4 blank columns
// part it from the next heading's.
TEST(PerfCounters, ColumnHeadingsDoNotRunIntoEachOther) {
  TGraph g;
  Tfrm_PerfCountersDLG window(&g.Graph);
  ShowAndWait(window);
  const std::array<QLabel*, 4> headings{
      Label(window, "lbl_column_FPU"), Label(window, "lbl_column_MMX"),
      Label(window, "lbl_column_SSE"), Label(window, "lbl_column_Perf")};
  // The columns one heading puts ink in (orange or white on the dark background), with the
  // others hidden, so ink that strays out of its box is its own.
  const auto inkColumns = [&](QLabel* heading) {
    for (QLabel* h : headings) h->setVisible(h == heading);
    const QImage client = window.Client()->grab().toImage();
    std::pair<int, int> ink{-1, -1};
    for (int x = 0; x < client.width(); ++x)
      for (int y = heading->y(); y <= heading->geometry().bottom(); ++y) {
        const QColor c = client.pixelColor(x, y);
        if (c.red() < 128 || c.green() < 96) continue;
        if (ink.first < 0) ink.first = x;
        ink.second = x;
      }
    return ink;
  };
  int previousEnd = -1000;
  for (QLabel* heading : headings) {
    SCOPED_TRACE(heading->objectName().toStdString());
    const auto [first, last] = inkColumns(heading);
    ASSERT_GE(first, 0) << "no ink";
    EXPECT_GE(first, heading->x());
    EXPECT_LE(last, heading->geometry().right());
    EXPECT_GE(first - previousEnd - 1, 6)
        << "ink from " << first << ", the previous heading's ends at " << previousEnd;
    previousEnd = last;
  }
}

// Before the first frame every bar is 8 pixels wide and grey and every time reads 0; the rows
// come with the timer's tick, one per filter, and push the two fixed rows below them.
TEST(PerfCounters, FirstTickBeforeAnyFrame) {
  TGraph g;
  Tfrm_PerfCountersDLG window(&g.Graph);
  ShowAndWait(window);
  ASSERT_TRUE(WaitFor([&] { return !window.Rows().empty(); }, 2000));

  ASSERT_EQ(window.Rows().size(), 3u);
  const char* captions[] = {"Dark Frame Subtraction", "Bias Frame Subtraction",
                            "Sec. Dark Frame Subtraction"};
  for (int i = 0; i < 3; ++i) {
    const auto& row = window.Rows()[i];
    const int top = 44 + 20 * i;
    EXPECT_EQ(row.Id, i + 1);
    EXPECT_EQ(row.Name->text(), QString::fromLatin1(captions[i]));
    EXPECT_EQ(row.Name->geometry().topLeft(), QPoint(13, top));
    EXPECT_EQ(TextColour(row.Name), kOrange);
    // The whole caption shows, the longest one included.
    EXPECT_GE(row.Name->width(), QFontMetrics(row.Name->font()).horizontalAdvance(row.Name->text()))
        << i;
    EXPECT_EQ(row.Time->geometry(), QRect(184, top, 144, 16));
    EXPECT_EQ(row.Time->text(), QStringLiteral("0"));
    EXPECT_EQ(TextColour(row.Time), kWhite);
    EXPECT_EQ(row.Bar->geometry(), QRect(336, top, 8, 16));
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(row.Bullets[c]->geometry(),
                QRect(Tfrm_PerfCountersDLG::kBulletLeft[c], top, 16, 16));
    EXPECT_EQ(BulletColumn(row), Tfrm_PerfCountersDLG::kFPU) << i;
    EXPECT_EQ(row.Bullets[0]->pixmap().toImage(), window.img_smallbullet->pixmap().toImage());
  }
  for (const char* name :
       {"lbl_perf_FrameDecode", "lbl_perf_FlipTime", "lbl_perf_UnregisteredFrameTime"})
    EXPECT_EQ(Label(window, name)->text(), QStringLiteral("0")) << name;
  for (const char* name :
       {"shp_perf_FrameDecode", "shp_perf_FlipTime", "shp_perf_UnregisteredFrameTime"})
    EXPECT_EQ(Child(window, QString::fromLatin1(name))->width(), 8) << name;
  EXPECT_EQ(Label(window, "lbl_caption_perf_FrameDecode")->y(), 24);
  EXPECT_EQ(Label(window, "lbl_caption_perf_FlipTime")->y(), 104);
  EXPECT_EQ(Label(window, "lbl_perf_FlipTime")->y(), 104);
  EXPECT_EQ(Child(window, QStringLiteral("shp_perf_FlipTime"))->y(), 104);
  EXPECT_EQ(Label(window, "lbl_caption_perf_UnregisteredFrameTime")->y(), 124);
  EXPECT_EQ(Label(window, "lbl_perf_UnregisteredFrameTime")->y(), 124);
  EXPECT_EQ(Child(window, QStringLiteral("shp_perf_UnregisteredFrameTime"))->y(), 124);

  // The bar as drawn: silver outline around a grey middle. The outline is read on its straight
  // left side, which covers whole pixels; the rounded top blends with what lies under the bar.
  const QImage bar = window.Rows()[0].Bar->grab().toImage();
  EXPECT_EQ(QColor(bar.pixel(4, 8)), TPerfBar::kFill);
  EXPECT_EQ(QColor(bar.pixel(0, 8)), TPerfBar::kOutline);
}

TEST(PerfCounters, BulletsShowTheRoutineEachFilterRuns) {
  TGraph g;
  TSseFilter sse;
  g.Graph.Add(&sse);
  Tfrm_PerfCountersDLG window(&g.Graph);
  ShowAndWait(window);

  // The mode goes on, off and on again, so a bullet that is not hidden on a switch, or not brought
  // back, shows up as a wrong column.
  const struct {
    int mode;
    int subtraction;  // the column of the three subtraction rows
    int sseFilter;
  } cases[] = {
      {1, Tfrm_PerfCountersDLG::kMMX, Tfrm_PerfCountersDLG::kSSE},
      {0, Tfrm_PerfCountersDLG::kFPU, Tfrm_PerfCountersDLG::kFPU},
      {1, Tfrm_PerfCountersDLG::kMMX, Tfrm_PerfCountersDLG::kSSE},
  };
  for (const auto& c : cases) {
    g.Graph.SetSIMD(c.mode);
    // Calling the timer's handler directly refreshes the window at once, without waiting for a
    // tick.
    window.tmrTimer();
    ASSERT_EQ(window.Rows().size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(BulletColumn(window.Rows()[i]), c.subtraction) << c.mode;
    EXPECT_EQ(BulletColumn(window.Rows()[3]), c.sseFilter) << c.mode;
  }
}

TEST(PerfCounters, RowsFollowTheFiltersOfTheGraphById) {
  TGraph g;
  Tfrm_PerfCountersDLG window(&g.Graph);
  ShowAndWait(window);
  window.tmrTimer();
  ASSERT_EQ(window.Rows().size(), 3u);
  // Kept so that the test can tell a row that was moved from one that was destroyed and built anew
  // with the same text.
  QLabel* secondaryName = window.Rows()[2].Name;

  // The bias filter leaves the graph: its row goes, the one below moves up into the gap and the
  // fixed rows follow.
  std::erase(g.Graph.Filters, &g.Bias);
  // The erase took the pointer out of the graph's list and nothing else: the filter object lives
  // on in g, and the window learns of the change at this refresh.
  window.tmrTimer();
  ASSERT_EQ(window.Rows().size(), 2u);
  EXPECT_EQ(window.Rows()[0].Id, 1);
  // The id stays 3 although the row is now second. Rows are matched to filters by id; matching by
  // position would have kept the bias row's widgets and dropped these.
  EXPECT_EQ(window.Rows()[1].Id, 3);
  EXPECT_EQ(window.Rows()[1].Name, secondaryName);  // the same row, reused
  EXPECT_EQ(secondaryName->y(), 64);
  EXPECT_EQ(window.Rows()[1].Bullets[0]->y(), 64);
  EXPECT_EQ(window.Rows()[1].Bar->y(), 64);
  // Widget names end in the filter's id, so "filter2" belonged to the bias row. The lookup must
  // already fail when the refresh returns, with no events processed in between.
  EXPECT_EQ(Child(window, QStringLiteral("lbl_perf_filter2")), nullptr);
  EXPECT_EQ(Child(window, QStringLiteral("shp_perf_filter2")), nullptr);
  EXPECT_EQ(Child(window, QStringLiteral("img_bullet_FPU_filter2")), nullptr);
  // Two rows are left: 44 + 2 * 20 = 84, and 104 for the row after it.
  EXPECT_EQ(Label(window, "lbl_perf_FlipTime")->y(), 84);
  EXPECT_EQ(Label(window, "lbl_perf_UnregisteredFrameTime")->y(), 104);

  // A filter added later gets a new row below the others.
  TSseFilter added;
  g.Graph.Add(&added);
  window.tmrTimer();
  ASSERT_EQ(window.Rows().size(), 3u);
  // The id 2 that became free is not given out again; otherwise a new filter could be taken for
  // the removed one.
  EXPECT_EQ(window.Rows()[2].Id, 4);
  EXPECT_EQ(window.Rows()[2].Name->text(), QStringLiteral("SSE Filter"));
  EXPECT_EQ(window.Rows()[2].Name->y(), 84);
  // Qt leaves a child hidden when it is created under a parent that is already visible, so the
  // refresh has to show the new widgets itself.
  EXPECT_TRUE(window.Rows()[2].Name->isVisible());
  EXPECT_TRUE(window.Rows()[2].Time->isVisible());
  EXPECT_TRUE(window.Rows()[2].Bar->isVisible());
  EXPECT_EQ(Label(window, "lbl_perf_FlipTime")->y(), 104);
}

TEST(PerfCounters, TimesAndBarsFromKnownAverages) {
  TGraph g;
  // The averages are written straight into the counters, so the expected texts and widths do not
  // depend on how fast the machine is. The render time is not part of the unaccounted sum below.
  g.Graph.TotalTime.Average = 128.0f;
  g.Graph.DecodeTime.Average = 2.5f;
  g.Graph.RenderTime.Average = 3.5f;
  g.Dark.RunTime.Average = 64.0f;
  g.Bias.RunTime.Average = 10.0f;
  g.SecondaryDark.RunTime.Average = 0.25f;  // unaccounted: 128 - 2.5 - 74.25 = 51.25
  Tfrm_PerfCountersDLG window(&g.Graph);
  ShowAndWait(window);
  window.tmrTimer();

  // The texts keep two significant digits: 51.25 reads "51", 0.25 stays "0.25". With a total of
  // 128 a millisecond is one pixel, and halves round to the even neighbour: 2.5 gives 2 and 3.5
  // gives 4. Once there are times, a short one may shrink its bar to nothing.
  const struct {
    QLabel* time;
    QWidget* bar;
    const char* text;
    int width;
  } cases[] = {
      {Label(window, "lbl_perf_FrameDecode"), window.shp_perf_FrameDecode, "2.5", 2},
      {Label(window, "lbl_perf_FlipTime"), window.shp_perf_FlipTime, "3.5", 4},
      {Label(window, "lbl_perf_UnregisteredFrameTime"), window.shp_perf_UnregisteredFrameTime, "51",
       51},
      {window.Rows()[0].Time, window.Rows()[0].Bar, "64", 64},
      {window.Rows()[1].Time, window.Rows()[1].Bar, "10", 10},
      {window.Rows()[2].Time, window.Rows()[2].Bar, "0.25", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.time->text(), QString::fromLatin1(c.text)) << c.time->objectName().toStdString();
    EXPECT_EQ(c.bar->width(), c.width) << c.bar->objectName().toStdString();
    EXPECT_EQ(c.bar->x(), 336);
  }
}

TEST(PerfCounters, ShowOpensOneWindowAndCloseDestroysItAfterTheEvent) {
  TGraph g;
  QWidget owner;
  Tfrm_PerfCountersDLG* shown = ShowPerfCounters(g.Graph, &owner);
  // A QPointer turns null when its object is destroyed, so it can be asked about the window after
  // the window is gone.
  QPointer<Tfrm_PerfCountersDLG> window = shown;
  ASSERT_TRUE(
      WaitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
  EXPECT_EQ(PerfCountersWindow(), shown);
  EXPECT_EQ(window->Graph(), &g.Graph);
  EXPECT_EQ(window->parentWidget(), &owner);
  EXPECT_EQ(ShowPerfCounters(g.Graph, &owner), shown);  // no second window

  ClosePerfCounters();
  // The window is forgotten at once, before it is destroyed, so a show that follows directly would
  // not get the closing one back.
  EXPECT_EQ(PerfCountersWindow(), nullptr);
  ASSERT_FALSE(window.isNull());  // still there while the event is handled
  EXPECT_FALSE(window->isVisible());
  // A tick between the close and the destruction would still read the graph.
  EXPECT_FALSE(window->tmr.isActive());
  ClosePerfCounters();  // nothing open: nothing happens
  // No event loop is running in the test body, so the deferred deletion is delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());

  // Shown again: a new window.
  QPointer<Tfrm_PerfCountersDLG> again = ShowPerfCounters(g.Graph, &owner);
  ASSERT_FALSE(again.isNull());
  EXPECT_TRUE(again->isVisible());
  ClosePerfCounters();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(again.isNull());
}

// The frame's close button (a real click) and Escape run the bound handler instead of closing;
// unbound, the close button closes the window, which goes once the click has been handled.
TEST(PerfCounters, CloseButtonRunsTheHandlerOrClosesTheWindow) {
  TGraph g;
  int handled = 0;
  QPointer<Tfrm_PerfCountersDLG> window = ShowPerfCounters(g.Graph, nullptr, [&] { ++handled; });
  ASSERT_TRUE(
      WaitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
  QWidget* close = window->Frame().CloseButton();
  QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  // The handler takes the place of closing: the window must still be open after both the click and
  // the key, and the handler decides what happens to it.
  EXPECT_EQ(handled, 1);
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_EQ(handled, 2);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(PerfCountersWindow(), window.data());

  // The handler is looked up at the time of the click, so clearing it on an open window is enough
  // to bring back plain closing.
  window->OnCloseButton = nullptr;
  QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  EXPECT_EQ(PerfCountersWindow(), nullptr);
  // The click has only scheduled the destruction; the wait gives Qt the chance to carry it out.
  EXPECT_TRUE(WaitFor([&] { return window.isNull(); }, 2000));
}

TEST(PerfCounters, WithoutAGraphTheRefreshLeavesTheFixedContent) {
  Tfrm_PerfCountersDLG window(nullptr);
  // The window is not shown here, since texts and rows can be read from hidden widgets. The
  // capabilities come from the graph, so without one their label stays empty.
  window.tmrTimer();
  EXPECT_TRUE(window.Rows().empty());
  EXPECT_EQ(Label(window, "lbl_perf_FrameDecode")->text(), QStringLiteral("Not yet implemented"));
  EXPECT_EQ(Label(window, "lbl_CPU_Capabilities")->text(), QString());
}

}  // namespace
}  // namespace orvista
