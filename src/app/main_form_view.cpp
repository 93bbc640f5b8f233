// The view's own windows and options: the histogram and the focus magnifier (opened from the
// buttons beside the option buttons, kept up to date while shown) and night mode.
#include <QCheckBox>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <vector>

#include "app/histogram_dlg.h"
#include "app/magnifier.h"
#include "app/main_form.h"
#include "app/main_form_pictures.h"
#include "app/rate_readout.h"
#include "app/screen_widgets.h"
#include "image/fourcc.h"
#include "pipeline/histogram_counter.h"
#include "pipeline/histogram_kernels.h"
#include "theme/option_button.h"
#include "theme/placement.h"
#include "theme/theme.h"
#include "theme/titled_panel.h"

namespace orvista {

namespace {

// The codes whose frames are grey (red = green = blue after decoding).
bool IsMonochrome(uint32_t fourcc) {
  return fourcc == kFourCC_GREY || fourcc == kFourCC_Y800 || fourcc == kFourCC_Y16;
}

}  // namespace

void Tfrm_MainForm::PlaceBeside(QWidget* tool, int top) {
  constexpr int kGap = 8;    // between this window and a tool window beside it
  constexpr int kInset = 4;  // between the picture's border and a tool window over it
  const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
  const QRect window = frameGeometry();
  const QSize size = tool->size();
  std::vector<QRect> others;
  for (const QWidget* other :
       {static_cast<QWidget*>(HistogramWindow), static_cast<QWidget*>(MagnifierWindow)})
    if (other && other != tool && other->isVisible()) others.push_back(other->frameGeometry());
  const auto fits = [&](const QRect& place) {
    if (!screen.isNull() && !screen.contains(place)) return false;
    return std::none_of(others.begin(), others.end(),
                        [&](const QRect& other) { return other.intersects(place); });
  };
  // Beside the window: top below its top, moved up as far as the screen asks.
  int y = window.top() + top;
  if (!screen.isNull())
    y = std::max(screen.top(), std::min(y, screen.bottom() + 1 - size.height()));
  const QRect picture(pnl_Processed->mapToGlobal(QPoint(0, 0)), pnl_Processed->size());
  const QRect places[] = {
      {QPoint(window.right() + 1 + kGap, y), size},
      {QPoint(window.left() - kGap - size.width(), y), size},
      {QPoint(window.left(), window.bottom() + 1 + kGap), size},
      {QPoint(window.right() + 1 - size.width(), window.bottom() + 1 + kGap), size},
      {QPoint(picture.left() + kInset, picture.bottom() + 1 - kInset - size.height()), size},
      // Below the zoom in the picture's top right corner.
      {QPoint(picture.right() + 1 - kInset - size.width(),
              picture.top() + lbl_Zoom->geometry().bottom() + 1 + kInset),
       size}};
  const QRect* place = std::find_if(std::begin(places), std::end(places), fits);
  if (place == std::end(places)) place = &places[4];
  tool->move(place->topLeft());
}

void Tfrm_MainForm::BuildViewOptions() {
  // Between the format button and the option buttons; narrower than those four.
  btn_Histogram = Place(new TzelOptionButton(QStringLiteral("Histogram"), pnl_CaptureSettings, 55),
                        "btn_Histogram", 408, 21, 55, 14);
  btn_Histogram->setToolTip(QStringLiteral("Show/Hide the histogram of the processed frame"));
  btn_Magnifier = Place(new TzelOptionButton(QStringLiteral("Loupe"), pnl_CaptureSettings, 55),
                        "btn_Magnifier", 408, 35, 55, 14);
  btn_Magnifier->setToolTip(QStringLiteral(
      "Show/Hide the focus magnifier (the target, the centre, or a point chosen with a right "
      "click on the picture)"));
  btn_NightMode = Place(new TzelOptionButton(QStringLiteral("Night"), pnl_sidepnl, 42),
                        "btn_NightMode", 4, 244, 42, 14);
  btn_NightMode->setToolTip(QStringLiteral("Night mode: every window deep red on black"));
}

void Tfrm_MainForm::FinishHistogram() {
  tmr_HistogramResult.stop();
  if (!HistogramCounter || !HistogramCounter->Running()) return;
  const uint64_t pixels = HistogramCounter->Finish(HistogramCounts);
  if (HistogramWindow) HistogramWindow->ShowHistogram(HistogramCounts, pixels, HistogramMono);
}

void Tfrm_MainForm::tmr_HistogramResultTimer() {
  if (!HistogramCounter || !HistogramCounter->Running()) return tmr_HistogramResult.stop();
  if (HistogramCounter->Ready()) FinishHistogram();
}

void Tfrm_MainForm::ConnectViewOptions() {
  tmr_HistogramResult.setParent(this);
  tmr_HistogramResult.setObjectName(QStringLiteral("tmr_HistogramResult"));
  tmr_HistogramResult.setInterval(2);
  connect(&tmr_HistogramResult, &QTimer::timeout, this, &Tfrm_MainForm::tmr_HistogramResultTimer);
  connect(btn_Histogram, &QAbstractButton::toggled, this, &Tfrm_MainForm::btn_HistogramClick);
  connect(btn_Magnifier, &QAbstractButton::toggled, this, &Tfrm_MainForm::btn_MagnifierClick);
  connect(btn_NightMode, &QAbstractButton::toggled, this, &Tfrm_MainForm::btn_NightModeClick);
  // A right click on the picture chooses the magnifier's point; another on the same pixel, or
  // a target selected later, goes back to the default.
  const auto choose = [this](const QPoint& inScreen) {
    const QPoint pixel = ScreenMapping.ViewToFramePixel(QPointF(inScreen) + QPointF(0.5, 0.5));
    MagnifierChosen = MagnifierChosen == pixel ? std::nullopt : std::optional<QPoint>(pixel);
    UpdateViewWindows(true);
  };
  img_screen->OnRightClick = choose;
  img_marker->OnRightClick = [this, choose](const QPoint& global) {
    choose(img_screen->mapFromGlobal(global));
  };
  btn_NightMode->setChecked(CaptureSettings.NightMode != 0);
}

void Tfrm_MainForm::btn_HistogramClick(bool down) {
  if (!down) {
    if (HistogramWindow) HistogramWindow->hide();
    return;
  }
  if (!HistogramWindow) {
    HistogramWindow = new Tfrm_HistogramDLG(this);
    HistogramWindow->SetOptions(CaptureSettings.HistogramLogScale != 0,
                                CaptureSettings.HistogramClipWarnPercent);
    HistogramWindow->OnSourceChanged = [this] {
      CameraHistogramClock.invalidate();
      UpdateViewWindows(true);
    };
    HistogramWindow->OnOptionsChanged = [this] {
      CaptureSettings.HistogramLogScale = HistogramWindow->LogScale() ? 1 : 0;
      CaptureSettings.HistogramClipWarnPercent = HistogramWindow->WarnPercent();
    };
    // Its close button puts the toggle up.
    connect(HistogramWindow, &QDialog::finished, this,
            [this] { btn_Histogram->setChecked(false); });
    PlaceBeside(HistogramWindow, 0);
  }
  HistogramWindow->show();
  HistogramWindow->raise();
  UpdateViewWindows(true);
}

void Tfrm_MainForm::btn_MagnifierClick(bool down) {
  if (!down) {
    if (MagnifierWindow) MagnifierWindow->hide();
    return;
  }
  if (!MagnifierWindow) {
    MagnifierWindow = new Tfrm_MagnifierDLG(this);
    MagnifierWindow->OnZoomChanged = [this] { UpdateViewWindows(true); };
    connect(MagnifierWindow, &QDialog::finished, this,
            [this] { btn_Magnifier->setChecked(false); });
    PlaceBeside(MagnifierWindow, 280);
  }
  MagnifierWindow->show();
  MagnifierWindow->raise();
  UpdateViewWindows(true);
}

void Tfrm_MainForm::btn_NightModeClick(bool on) {
  CaptureSettings.NightMode = on ? 1 : 0;
  TzelTheme::SetNightMode(on);
}

bool Tfrm_MainForm::event(QEvent* event) {
  // The logo is a picture of its own.
  if (event->type() == TzelTheme::PaletteSwitchEvent())
    if (auto* logo = findChild<QLabel*>(QStringLiteral("img_theme_logo")))
      logo->setPixmap(TzelTheme::NightPicture(DrawLogoPicture(QSize(154, 56))));
  return TzelThemedForm::event(event);
}

QPoint Tfrm_MainForm::MagnifierCentre(QString* where) const {
  const auto name = [where](const char* text) {
    if (where) *where = QString::fromLatin1(text);
  };
  if (MagnifierChosen) {
    name("chosen");
    return *MagnifierChosen;
  }
  if (img_target->isVisible()) {
    name("target");
    return TrackerFrame + QPoint(32, 32);
  }
  name("centre");
  const QSize frame = ScreenMapping.FrameSize();
  return QPoint(frame.width() / 2, frame.height() / 2);
}

void Tfrm_MainForm::UpdateViewWindows(bool now) {
  const bool histogram = HistogramWindow && HistogramWindow->isVisible();
  const bool magnifier = MagnifierWindow && MagnifierWindow->isVisible();
  if (!histogram && !magnifier) return;
  // At the display's rate, but not more often than the windows can be read.
  if (!now && ViewWindowsClock.isValid() &&
      ViewWindowsClock.elapsed() < Tfrm_HistogramDLG::kRefreshMs)
    return;
  ViewWindowsClock.start();
  if (histogram && !HistogramWindow->CameraFrameChosen()) {
    // Counted in bands on the counter's helper threads; the counts are shown when ready
    // (tmr_HistogramResult), at the latest before the next frame changes the display frame.
    if (!HistogramCounter) HistogramCounter = std::make_unique<THistogramCounter>();
    if (!HistogramCounter->Running()) {
      const TRGBTexture& frame = Queue.DisplayFrame();
      HistogramCounter->Start(frame.Data(), static_cast<size_t>(std::max(0, frame.Width())) *
                                                static_cast<size_t>(std::max(0, frame.Height())));
      HistogramMono = FrameSeen && IsMonochrome(LastFrameFormat.FourCC);
      if (!tmr_HistogramResult.isActive()) tmr_HistogramResult.start();
    }
  }
  if (magnifier) {
    QString where;
    const QPoint centre = MagnifierCentre(&where);
    MagnifierWindow->ShowAround(Queue.Screen(), centre, lbl_FocusFactor->text(), where);
  }
}

void Tfrm_MainForm::CountCameraHistogram(int32_t width, int32_t height, uint32_t fourcc,
                                         const uint8_t* data, uint32_t size) {
  if (!HistogramWindow || !HistogramWindow->isVisible() || !HistogramWindow->CameraFrameChosen())
    return;
  if (CameraHistogramClock.isValid() &&
      CameraHistogramClock.elapsed() < Tfrm_HistogramDLG::kRefreshMs)
    return;
  CameraHistogramClock.start();
  // The frame's own depth: a 16-bit sample's significant bits are those the queue's shift keeps.
  const int bits = 8 + Queue.RawDecodeOptions().Shift16;
  TCameraHistogram counts;
  if (!PrepareCameraHistogram(fourcc, width, height, data, size, bits, counts)) {
    HistogramWindow->ShowNoCameraHistogram(FourCCText(fourcc));
    return;
  }
  // In bands of rows on the histogram's helpers (the frame's bytes are valid until this call
  // returns, so it waits for them); a small frame in one band.
  if (!HistogramCounter) HistogramCounter = std::make_unique<THistogramCounter>();
  const size_t rowsPerPart =
      std::max<size_t>(1, THistogramCounter::kMinPixelsPerThread / static_cast<size_t>(width));
  const size_t parts = std::max<size_t>(1, static_cast<size_t>(height) / rowsPerPart);
  std::vector<TCameraHistogram> bands(
      std::min<size_t>(parts, static_cast<size_t>(std::max(1, HistogramCounter->Helpers()))),
      counts);
  HistogramCounter->RunParts(bands.size(), [&](size_t part, size_t n) {
    const int32_t first = static_cast<int32_t>(static_cast<int64_t>(height) * part / n);
    const int32_t last = static_cast<int32_t>(static_cast<int64_t>(height) * (part + 1) / n);
    CountCameraRows(fourcc, width, data, first, last, bands[part]);
  });
  for (const TCameraHistogram& band : bands) AddCameraHistogram(counts, band);
  HistogramWindow->ShowCameraHistogram(counts);
}

}  // namespace orvista
