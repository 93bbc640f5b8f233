/*
 * Shows the histogram of a processed or camera frame as a graph, three text lines and a clipping
 * warning. ShowHistogram and ShowCameraHistogram reduce their input to the same state: 256
 * columns, the clip shares, the top value and the mono flag. Refresh draws from that state alone,
 * so changing an option redraws the last frame without a new count. ShowNoCameraHistogram suspends
 * Refresh until counts arrive again.
 */
#include "app/histogram_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

#include "theme/placement.h"
#include "theme/theme.h"
#include "theme/theme_labels.h"
#include "theme/theme_palette.h"

namespace orvista {

namespace {

constexpr int kGraphWidth = 256;
constexpr int kGraphHeight = 128;
// Lines from the top: red, green, blue.
constexpr int kChannelOrder[3] = {THistogram::kRed, THistogram::kGreen, THistogram::kBlue};
// Indexed by line position in step with kChannelOrder, not by THistogram's channel number.
const char* const kChannelNames[3] = {"red", "green", "blue"};

// Two decimals below 10 and one from there on: 3.246 gives "3.25", 12.34 gives "12.3".
QString Percent(double share) { return QString::number(share, 'f', share < 10 ? 2 : 1); }

}  // namespace

std::array<TClipShare, 3> ClipShares(const THistogram& histogram, uint64_t pixels) {
  std::array<TClipShare, 3> shares{};
  // A frame without pixels reports zero shares instead of dividing by zero.
  if (pixels == 0) return shares;
  for (int c = 0; c < 3; ++c) {
    shares[c].AtZero = 100.0 * histogram.Counts[c][0] / static_cast<double>(pixels);
    shares[c].AtFull = 100.0 * histogram.Counts[c][255] / static_cast<double>(pixels);
  }
  return shares;
}

QString ClipWarningText(const std::array<TClipShare, 3>& shares, bool mono, int warnPercent,
                        uint32_t top) {
  QStringList parts;
  for (int i = 0; i < (mono ? 1 : 3); ++i) {
    // A monochrome frame has the same value in every channel: green stands for the luminance.
    const int c = mono ? THistogram::kGreen : kChannelOrder[i];
    const QString name = QString::fromLatin1(mono ? "luminance" : kChannelNames[i]);
    // Strictly above: with a limit of 1, a share of exactly 1% gives no warning.
    if (shares[c].AtFull > warnPercent)
      parts << QStringLiteral("%1 %2% at %3").arg(name, Percent(shares[c].AtFull)).arg(top);
    if (shares[c].AtZero > warnPercent)
      parts << QStringLiteral("%1 %2% at 0").arg(name, Percent(shares[c].AtZero));
  }
  if (parts.isEmpty()) return {};
  return QStringLiteral("Clipping: ") + parts.join(QStringLiteral(", "));
}

THistogramGraph::THistogramGraph(QWidget* parent) : QWidget(parent) {
  // Tells Qt not to clear the widget first, which obliges paintEvent to cover every pixel; its
  // opening fillRect does.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void THistogramGraph::SetHistogram(const THistogram& histogram, bool mono, bool logScale) {
  Counts = histogram;
  Mono = mono;
  Log = logScale;
  Empty = false;
  update();
}

void THistogramGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme::kGraphBackground);
  p.setPen(theme::kGraphGrid);
  for (int q = 1; q < 4; ++q) p.drawLine(q * width() / 4, 0, q * width() / 4, height() - 1);
  // A one-pixel outline reaches one pixel past the rectangle's width and height, so both are
  // reduced to keep it inside.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  if (Empty) return;
  const QColor colours[3] = {theme::kGraphRed, theme::kGraphGreen, theme::kGraphBlue};
  // log1p maps a count of 0 to 0, where a plain logarithm would have no finite value.
  const auto value = [this](uint32_t count) {
    return Log ? std::log1p(static_cast<double>(count)) : static_cast<double>(count);
  };
  // Switched on only after the grid, which stays sharp and is not added to the background.
  p.setRenderHint(QPainter::Antialiasing, true);
  // Lines that lie on each other add up (red, green and blue to white).
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  for (int i = 0; i < (Mono ? 1 : 3); ++i) {
    const auto& counts = Counts.Counts[Mono ? THistogram::kGreen : kChannelOrder[i]];
    // Linear: scaled to the highest count between the ends, so a black sky at 0 does not flatten
    // the rest (the ends are drawn to the top then); logarithmic: to the highest of all.
    double top = 0;
    for (int v = Log ? 0 : 1; v < (Log ? 256 : 255); ++v) top = std::max(top, value(counts[v]));
    // Linear scale with nothing between the ends, such as an all-black frame: the ends themselves
    // set the scale, or the line would be left out.
    if (top <= 0)
      for (uint32_t c : counts) top = std::max(top, value(c));
    // A channel with no counts at all has no scale to divide by and draws no line.
    if (top <= 0) continue;
    QPainterPath path;
    const double h = height() - 2;
    for (int v = 0; v < 256; ++v) {
      // Full height is y = 1 and a count of 0 is the bottom row. At height 128, h is 126, so a
      // count of 50 against a top of 200 gives 127 - 0.25 * 126 = 95.5. The min holds the ends,
      // which may exceed top on the linear scale, at full height.
      const double y = 1 + h - std::min(1.0, value(counts[v]) / top) * h;
      // Spreads the 256 values over the pixel centres: at width 256, value 0 is at 0.5 and value
      // 255 at 255.5.
      const double x = 0.5 + v * (width() - 1) / 255.0;
      if (v == 0)
        path.moveTo(x, y);
      else
        path.lineTo(x, y);
    }
    p.setPen(QPen(Mono ? theme::kGraphLuminance : colours[i], 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  }
}

Tfrm_HistogramDLG::Tfrm_HistogramDLG(QWidget* owner) : TzelThemedDialog(owner) {
  setObjectName(QStringLiteral("frm_HistogramDLG"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setWindowTitle(QStringLiteral("Histogram"));
  setFixedSize(TzelThemeFrame::WindowSizeForClient({8 + kGraphWidth + 8, 276}));
  QWidget* client = Client();
  img_Histogram =
      Place(new THistogramGraph(client), "img_Histogram", 8, 8, kGraphWidth, kGraphHeight);
  static constexpr const char* kNames[3] = {"lbl_HistRed", "lbl_HistGreen", "lbl_HistBlue"};
  for (int i = 0; i < 3; ++i)
    lbl_Channel[i] = Place(new QLabel(client), kNames[i], 8, 142 + 16 * i, kGraphWidth, 14);
  ckb_HistogramLog = Place(new QCheckBox(QStringLiteral("Logarithmic"), client), "ckb_HistogramLog",
                           8, 192, 100, 16);
  Place(new TzelFieldLabel(QStringLiteral("Warn above"), client), "lbl_ClipWarnCaption", 128, 193,
        70, 14);
  ed_ClipWarn = Place(new QSpinBox(client), "ed_ClipWarn", 198, 190, 50, 19);
  ed_ClipWarn->setRange(1, 100);
  ed_ClipWarn->setValue(1);
  Place(new QLabel(QStringLiteral("%"), client), "lbl_ClipWarnUnit", 252, 193, 12, 14);
  // Two lines: a camera frame's top value makes the text longer than the graph is wide.
  lbl_ClipWarning = Place(new QLabel(client), "lbl_ClipWarning", 8, 214, kGraphWidth, 30);
  lbl_ClipWarning->setWordWrap(true);
  lbl_ClipWarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  TzelTheme::SetErrorLabel(lbl_ClipWarning);
  QFont bold = lbl_ClipWarning->font();
  bold.setBold(true);
  lbl_ClipWarning->setFont(bold);
  lbl_ClipWarning->hide();
  Place(new TzelFieldLabel(QStringLiteral("Frame"), client), "lbl_HistogramSourceCaption", 8, 253,
        60, 14);
  cb_HistogramSource = Place(new QComboBox(client), "cb_HistogramSource", 72, 250, 150, 19);
  cb_HistogramSource->addItems({QStringLiteral("Processed frame"), QStringLiteral("Camera frame")});
  cb_HistogramSource->setToolTip(QStringLiteral(
      "Processed frame: what the picture shows; Camera frame: the frame as the camera delivered "
      "it, at its own depth"));
  // Nothing is redrawn here: the old contents stay until the owner, told through OnSourceChanged,
  // calls one of the Show methods.
  connect(cb_HistogramSource, &QComboBox::currentIndexChanged, this, [this] {
    if (OnSourceChanged) OnSourceChanged();
  });

  // The redraw comes first and uses the stored counts. The callback is tested because calling an
  // empty std::function throws.
  connect(ckb_HistogramLog, &QCheckBox::toggled, this, [this] {
    Refresh();
    if (OnOptionsChanged) OnOptionsChanged();
  });
  connect(ed_ClipWarn, &QSpinBox::valueChanged, this, [this] {
    Refresh();
    if (OnOptionsChanged) OnOptionsChanged();
  });
}

void Tfrm_HistogramDLG::SetOptions(bool logScale, int warnPercent) {
  // The blockers keep the setters from emitting, so OnOptionsChanged is not called for stored
  // values. They also silence the handlers' Refresh, which is why it is called explicitly at the
  // end.
  const QSignalBlocker a(ckb_HistogramLog);
  const QSignalBlocker b(ed_ClipWarn);
  ckb_HistogramLog->setChecked(logScale);
  ed_ClipWarn->setValue(std::clamp(warnPercent, 1, 100));
  Refresh();
}

bool Tfrm_HistogramDLG::LogScale() const { return ckb_HistogramLog->isChecked(); }
int Tfrm_HistogramDLG::WarnPercent() const { return ed_ClipWarn->value(); }

bool Tfrm_HistogramDLG::CameraFrameChosen() const {
  // Index 1 is the second entry given to addItems in the constructor; the two must stay in step.
  return cb_HistogramSource->currentIndex() == 1;
}

void Tfrm_HistogramDLG::ShowHistogram(const THistogram& histogram, uint64_t pixels, bool mono) {
  Last = histogram;
  LastPixels = pixels;
  LastMono = mono;
  LastShares = ClipShares(histogram, pixels);
  LastTop = 255;
  Shown = true;
  Refresh();
}

void Tfrm_HistogramDLG::ShowCameraHistogram(const TCameraHistogram& histogram) {
  // Cleared because the loop below adds into the columns; unsized channels also keep their zeros
  // this way.
  Last = THistogram{};
  LastShares = {};
  LastMono = histogram.Mono;
  LastTop = histogram.Top;
  LastPixels = 0;
  for (int c = 0; c < 3; ++c) {
    const auto& counts = histogram.Counts[c];
    if (counts.empty()) continue;
    // Each column the sum of its values: 1 for 8 bits, 256 for 16.
    const size_t per = counts.size() / 256;
    // For 16 bits per is 256, so sample 4660 goes to column 18; for 8 bits each value has its own
    // column.
    for (size_t v = 0; v < counts.size(); ++v) Last.Counts[c][v / per] += counts[v];
    const double samples = static_cast<double>(histogram.Samples[c]);
    // Shares are taken against the channel's own samples, since a mosaic has twice as many green
    // ones as red or blue.
    if (samples > 0) {
      // Taken from the full-depth counts, not from Last: column 0 of a 16-bit frame also holds the
      // values 1 to 255, which are not clipped.
      LastShares[c].AtZero = 100.0 * CameraCountAtZero(histogram, c) / samples;
      LastShares[c].AtFull = 100.0 * CameraCountAtTop(histogram, c) / samples;
    }
    LastPixels += histogram.Samples[c];
  }
  Shown = true;
  Refresh();
}

void Tfrm_HistogramDLG::ShowNoCameraHistogram(const QString& code) {
  // Makes Refresh return early, so that toggling an option does not replace the message with the
  // previous frame's numbers.
  Shown = false;
  // All-zero counts draw no line, which leaves just the background, grid and border.
  img_Histogram->SetHistogram(THistogram{}, true, LogScale());
  lbl_Channel[0]->setText(QStringLiteral("%1 frames are not counted").arg(code));
  lbl_Channel[0]->show();
  lbl_Channel[1]->hide();
  lbl_Channel[2]->hide();
  lbl_ClipWarning->hide();
}

void Tfrm_HistogramDLG::Refresh() {
  if (!Shown) return;
  img_Histogram->SetHistogram(Last, LastMono, LogScale());
  const std::array<TClipShare, 3>& shares = LastShares;
  for (int i = 0; i < 3; ++i) {
    // i is the line's position from the top, c the channel it reads; a mono frame reads green, the
    // same slot as the camera histogram's kGrey.
    const int c = LastMono ? THistogram::kGreen : kChannelOrder[i];
    const QString name = LastMono
                             ? QStringLiteral("Luminance")
                             : QString::fromLatin1(kChannelNames[i])
                                   .replace(0, 1, QChar::fromLatin1(kChannelNames[i][0]).toUpper());
    // The first arg call fills three placeholders in one pass and leaves %4 for the number in the
    // second.
    lbl_Channel[i]->setText(QStringLiteral("%1:  %2% at 0,  %3% at %4")
                                .arg(name, Percent(shares[c].AtZero), Percent(shares[c].AtFull))
                                .arg(LastTop));
    // Set on every refresh, because a mono frame or ShowNoCameraHistogram may have hidden the
    // lower two lines.
    lbl_Channel[i]->setVisible(!LastMono || i == 0);
  }
  const QString warning = ClipWarningText(shares, LastMono, WarnPercent(), LastTop);
  lbl_ClipWarning->setText(warning);
  // An empty text means no share is above the limit, and the label disappears.
  lbl_ClipWarning->setVisible(!warning.isEmpty());
}

}  // namespace orvista
