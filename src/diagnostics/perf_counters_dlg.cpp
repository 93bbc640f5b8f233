/*
 * Keeps a list of display rows in step with a graph's filters and shows their average times as
 * text and bar lengths. Each timer tick runs tmrTimer, which marks the rows stale, matches them to
 * filters by Id, creates missing rows, destroys those still stale and moves the two closing rows
 * below the list. The widgets belong to the client area; DestroyRow deletes a row's widgets
 * earlier. The free functions manage a single shared window through OpenWindow, and reject decides
 * whether a close request goes to the callback, to ClosePerfCounters or to the base class.
 */
#include "diagnostics/perf_counters_dlg.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <initializer_list>

#include "diagnostics/perf_format.h"
#include "diagnostics/perf_widgets.h"
#include "pipeline/image_graph.h"
#include "theme/placement.h"
#include "theme/theme.h"
#include "theme/theme_labels.h"
#include "theme/theme_palette.h"

namespace orvista {

namespace {

// Pixels in client coordinates. The time box runs from 184 to 328 and the bar starts 8 pixels
// later. The bullets lie over the left part of the time box, which works because the time is
// aligned right.
constexpr int kCaptionLeft = 13;
constexpr int kCaptionWidth = 168;
constexpr int kTimeLeft = 184;
constexpr int kTimeWidth = 144;
constexpr int kBarLeft = 336;
constexpr int kRowHeight = 16;
constexpr int kBulletSize = 16;
constexpr int kDecodeTop = 24;

// A time label holds this text until ShowTime first writes to it; without a graph it stays.
const QString kNotYet = QStringLiteral("Not yet implemented");

QLabel* TimeLabel(const char* name, int top, QWidget* parent) {
  auto* label = Place(new QLabel(kNotYet, parent), name, kTimeLeft, top, kTimeWidth, kRowHeight);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

// The bar starts at its idle width, and ShowTime resizes it on later ticks.
TPerfBar* Bar(const char* name, int top, QWidget* parent) {
  return Place(new TPerfBar(name, parent), name, kBarLeft, top, kPerfBarIdleWidth,
               TPerfBar::kHeight);
}

QLabel* Italic(QLabel* label) {
  QFont font = TzelTheme::Font();
  font.setItalic(true);
  label->setFont(font);
  return label;
}

// A caption label at least kCaptionWidth wide and as wide as its text: a long filter caption runs
// on under the bullet columns (only one bullet shows) instead of being cut.
QLabel* Caption(const QString& text, const char* name, int top, QWidget* parent) {
  auto* label =
      Place(new TzelFieldLabel(text, parent), name, kCaptionLeft, top, kCaptionWidth, kRowHeight);
  label->resize(std::max(kCaptionWidth, label->sizeHint().width()), kRowHeight);
  return label;
}

// A column heading, aligned in its box in the theme's face one pixel smaller than the rows' text,
// so that the narrow columns keep a clear gap between their headings; a wider face (another
// system's sans-serif) goes smaller still until the text leaves 2 pixels free on each side.
QLabel* Heading(QLabel* label, Qt::Alignment alignment) {
  label->setAlignment(alignment | Qt::AlignVCenter);
  QFont font = TzelTheme::Font();
  font.setPixelSize(theme::kFontPixelSize - 1);
  // A 24 pixel column leaves 20 for the text. The floor of 7 ends the loop even when the text
  // still does not fit.
  while (font.pixelSize() > 7 &&
         QFontMetrics(font).horizontalAdvance(label->text()) > label->width() - 4)
    font.setPixelSize(font.pixelSize() - 1);
  label->setFont(font);
  return label;
}

// Callers pass the same total for the whole refresh, so the bar lengths can be compared with each
// other.
void ShowTime(QLabel* label, TPerfBar* bar, float value, float total) {
  label->setText(QString::fromStdString(FormatPerfTime(value)));
  bar->resize(PerfBarWidth(value, total), TPerfBar::kHeight);
}

// The window ShowPerfCounters created; cleared by ClosePerfCounters and by the window's end.
QPointer<Tfrm_PerfCountersDLG> OpenWindow;

}  // namespace

Tfrm_PerfCountersDLG::Tfrm_PerfCountersDLG(const TzelImageGraph* graph, QWidget* parent)
    : TzelThemedDialog(parent), ShownGraph(graph) {
  setObjectName(QStringLiteral("frm_PerfCountersDLG"));
  setWindowTitle(QStringLiteral("Performance Counters"));
  setModal(false);
  setFixedSize(573, 330);
  QWidget* client = Client();  // 567 x 290

  // The headings' boxes are their columns: FPU 184-208, MMX 208-240, SSE 240-264 (the first and
  // last centred over their bullets), the times' heading 264-328.
  Heading(Place(new TzelFieldLabel(QStringLiteral("FPU"), client), "lbl_column_FPU", 184, 4, 24,
                kRowHeight),
          Qt::AlignHCenter);
  Heading(Place(new TzelFieldLabel(QStringLiteral("MMX"), client), "lbl_column_MMX", 208, 4, 32,
                kRowHeight),
          Qt::AlignHCenter);
  Heading(Place(new TzelFieldLabel(QStringLiteral("SSE"), client), "lbl_column_SSE", 240, 4, 24,
                kRowHeight),
          Qt::AlignHCenter);
  Heading(Place(new QLabel(QStringLiteral("Perf (msec)"), client), "lbl_column_Perf", 264, 4, 64,
                kRowHeight),
          Qt::AlignRight);

  // Holds addresses of the member pointers, so that the loop below can create the widgets and
  // store them in the members.
  struct Fixed {
    QLabel** caption;
    QLabel** time;
    TPerfBar** bar;
    const char* captionName;
    const char* timeName;
    const char* barName;
    const char* text;
    int top;
  };
  // The last two tops, 44 and 64, are the places for an empty filter list; tmrTimer moves both
  // rows down as filters appear.
  const std::array<Fixed, 3> fixed{{
      {&lbl_caption_perf_FrameDecode, &lbl_perf_FrameDecode, &shp_perf_FrameDecode,
       "lbl_caption_perf_FrameDecode", "lbl_perf_FrameDecode", "shp_perf_FrameDecode",
       "Frame Capture & Decoding", kDecodeTop},
      {&lbl_caption_perf_FlipTime, &lbl_perf_FlipTime, &shp_perf_FlipTime,
       "lbl_caption_perf_FlipTime", "lbl_perf_FlipTime", "shp_perf_FlipTime", "Image Flip Time",
       kFirstRowTop},
      {&lbl_caption_perf_UnregisteredFrameTime, &lbl_perf_UnregisteredFrameTime,
       &shp_perf_UnregisteredFrameTime, "lbl_caption_perf_UnregisteredFrameTime",
       "lbl_perf_UnregisteredFrameTime", "shp_perf_UnregisteredFrameTime", "Unregistered FrameTime",
       kFirstRowTop + kRowStep},
  }};
  for (const Fixed& row : fixed) {
    *row.caption = Caption(QString::fromLatin1(row.text), row.captionName, row.top, client);
    *row.time = TimeLabel(row.timeName, row.top, client);
    *row.bar = Bar(row.barName, row.top, client);
  }

  Italic(Place(new TzelFieldLabel(QStringLiteral("CPU Capabilities:"), client),
               "lbl_caption_CPU_Capabilities", 184, 248, 100, kRowHeight));
  lbl_CPU_Capabilities = Italic(Place(
      new QLabel(graph ? QString::fromStdString(CpuCapabilityText(*graph)) : QString(), client),
      "lbl_CPU_Capabilities", 285, 248, 276, kRowHeight));

  // Must exist before the first CreateRow, which copies its pixmap into the new bullets.
  img_smallbullet = Place(new QLabel(client), "img_smallbullet", 0, 0, kBulletSize, kBulletSize);
  img_smallbullet->setPixmap(SmallBulletPicture());
  img_smallbullet->hide();

  tmr.setObjectName(QStringLiteral("tmr"));
  // Found by name like the controls; as a member it leaves its parent before the parent goes.
  tmr.setParent(this);
  tmr.setInterval(kRefreshMs);
  connect(&tmr, &QTimer::timeout, this, &Tfrm_PerfCountersDLG::tmrTimer);
  // The first refresh comes one interval after construction, whether or not the window has been
  // shown.
  tmr.start();
}

// Builds the widgets of one filter row at the first row's height; the caller has to move them with
// PlaceRow. The Id ends each object name, so filter 7 gets "lbl_perf_filter7".
Tfrm_PerfCountersDLG::TPerfRow Tfrm_PerfCountersDLG::CreateRow(const QString& caption, int32_t id) {
  QWidget* client = Client();
  const QByteArray suffix = QByteArray::number(id);
  // Returns a temporary whose constData() is valid until the end of the calling statement, so the
  // pointer must not be kept in a variable.
  const auto name = [&](const char* prefix) { return QByteArray(prefix) + suffix; };

  TPerfRow row;
  row.Id = id;
  row.Name = Caption(caption, name("lbl_caption_perf_filter").constData(), kFirstRowTop, client);
  row.Time = TimeLabel(name("lbl_perf_filter").constData(), kFirstRowTop, client);
  row.Bar = Bar(name("shp_perf_filter").constData(), kFirstRowTop, client);
  const std::array<const char*, 3> bulletNames{"img_bullet_FPU_filter", "img_bullet_MMX_filter",
                                               "img_bullet_SSE_filter"};
  for (size_t c = 0; c < row.Bullets.size(); ++c) {
    row.Bullets[c] = Place(new QLabel(client), name(bulletNames[c]).constData(), kBulletLeft[c],
                           kFirstRowTop, kBulletSize, kBulletSize);
    row.Bullets[c]->setPixmap(img_smallbullet->pixmap());
  }
  // Controls added to a shown window stay hidden until shown themselves.
  row.Name->show();
  row.Time->show();
  row.Bar->show();
  // The bullets get no show() call here, because tmrTimer sets their visibility in the same tick.
  return row;
}

void Tfrm_PerfCountersDLG::PlaceRow(TPerfRow& row, int top) {
  row.Name->move(kCaptionLeft, top);
  row.Time->move(kTimeLeft, top);
  row.Bar->move(kBarLeft, top);
  for (size_t c = 0; c < row.Bullets.size(); ++c) row.Bullets[c]->move(kBulletLeft[c], top);
}

// Deleting a child widget also takes it out of its parent. The row's pointers dangle afterwards,
// so the caller must drop the row before it is used again.
void Tfrm_PerfCountersDLG::DestroyRow(TPerfRow& row) {
  delete row.Name;
  delete row.Time;
  delete row.Bar;
  for (QLabel* bullet : row.Bullets) delete bullet;
}

void Tfrm_PerfCountersDLG::tmrTimer() {
  if (ShownGraph == nullptr) return;
  const TzelImageGraph& graph = *ShownGraph;
  const float total = graph.TotalTime.Average;

  // Mark and sweep: a row is cleared of the mark when its filter is found, and what remains marked
  // is removed below.
  for (TPerfRow& row : DisplayRows) row.Stale = true;
  for (int32_t i = 0; i < graph.Count(); ++i) {
    const TzelImageBaseFilter& filter = *graph.Items(i);
    // Matching by Id lets a row survive when its filter changes position. Ids have to be unique,
    // since two filters with the same one would share a row.
    auto found = std::find_if(DisplayRows.begin(), DisplayRows.end(),
                              [&](const TPerfRow& r) { return r.Id == filter.Id; });
    if (found == DisplayRows.end()) {
      // The caption is read at creation alone; a later change to it does not reach the row.
      DisplayRows.push_back(CreateRow(QString::fromStdString(filter.Caption), filter.Id));
      // push_back may move the vector's storage, which invalidates the old iterator.
      found = DisplayRows.end() - 1;
    }
    TPerfRow& row = *found;
    // The filter's position sets the height, not the order of DisplayRows: position 2 lands at 44
    // + 2 * 20 = 84.
    PlaceRow(row, kFirstRowTop + kRowStep * i);
    row.Stale = false;
    // The widest set wins: a filter with both MMX and an SSE flag shows under SSE, and one with no
    // flag under FPU.
    const TBulletColumn column = filter.UseSSE || filter.UseSSE2 || filter.UseSSE3 ? kSSE
                                 : filter.UseMMX                                   ? kMMX
                                                                                   : kFPU;
    for (size_t c = 0; c < row.Bullets.size(); ++c)
      row.Bullets[c]->setVisible(static_cast<int>(c) == column);
    ShowTime(row.Time, row.Bar, filter.RunTime.Average, total);
  }

  // Rows whose filter left the graph; the rest close up in the list.
  for (TPerfRow& row : DisplayRows)
    if (row.Stale) DestroyRow(row);
  // Erasing comes after DestroyRow, because the row holds the pointers needed to delete its
  // widgets.
  std::erase_if(DisplayRows, [](const TPerfRow& r) { return r.Stale; });
  // With three rows left the flip time goes to 44 + 3 * 20 = 104 and the unregistered time to 124.
  const int flipTop = kFirstRowTop + kRowStep * static_cast<int>(DisplayRows.size());
  for (QWidget* w : std::initializer_list<QWidget*>{lbl_caption_perf_FlipTime, lbl_perf_FlipTime,
                                                    shp_perf_FlipTime})
    w->move(w->x(), flipTop);
  for (QWidget* w : std::initializer_list<QWidget*>{lbl_caption_perf_UnregisteredFrameTime,
                                                    lbl_perf_UnregisteredFrameTime,
                                                    shp_perf_UnregisteredFrameTime})
    w->move(w->x(), flipTop + kRowStep);
  ShowTime(lbl_perf_FrameDecode, shp_perf_FrameDecode, graph.DecodeTime.Average, total);
  ShowTime(lbl_perf_FlipTime, shp_perf_FlipTime, graph.RenderTime.Average, total);
  ShowTime(lbl_perf_UnregisteredFrameTime, shp_perf_UnregisteredFrameTime, graph.UnaccountedTime(),
           total);
}

bool Tfrm_PerfCountersDLG::event(QEvent* event) {
  if (event->type() == TzelTheme::PaletteSwitchEvent()) {
    // The hidden source picture is redrawn first, as the rows then copy it. The event still goes
    // on to the base class.
    img_smallbullet->setPixmap(SmallBulletPicture());
    for (TPerfRow& row : DisplayRows)
      for (QLabel* bullet : row.Bullets) bullet->setPixmap(img_smallbullet->pixmap());
  }
  return TzelThemedDialog::event(event);
}

void Tfrm_PerfCountersDLG::reject() {
  // A bound callback takes over completely: the window stays open unless the callback closes it.
  // It may call ClosePerfCounters, since deletion is deferred and this object is still alive on
  // return.
  if (OnCloseButton) {
    OnCloseButton();
    return;
  }
  // The shared window has to go through ClosePerfCounters so that OpenWindow is cleared and the
  // timer stops. A window built directly with the constructor falls through to the base class.
  if (OpenWindow == this) {
    ClosePerfCounters();
    return;
  }
  TzelThemedDialog::reject();
}

Tfrm_PerfCountersDLG* ShowPerfCounters(const TzelImageGraph& graph, QWidget* parent,
                                       std::function<void()> onCloseButton) {
  // The QPointer is also null after a parent has destroyed the window, so a new one is made then.
  // While one is open, the graph and callback passed in are ignored.
  if (OpenWindow == nullptr) {
    OpenWindow = new Tfrm_PerfCountersDLG(&graph, parent);
    OpenWindow->OnCloseButton = std::move(onCloseButton);
  }
  OpenWindow->show();
  OpenWindow->raise();
  return OpenWindow;
}

void ClosePerfCounters() {
  Tfrm_PerfCountersDLG* window = OpenWindow;
  if (window == nullptr) return;
  // Cleared before the deferred deletion, so a ShowPerfCounters call in between builds a new
  // window instead of reviving this one.
  OpenWindow = nullptr;
  // The object lives on until the event loop deletes it; stopping the timer keeps it from reading
  // the graph in that time.
  window->tmr.stop();
  window->hide();
  window->deleteLater();
}

Tfrm_PerfCountersDLG* PerfCountersWindow() { return OpenWindow; }

}  // namespace orvista
