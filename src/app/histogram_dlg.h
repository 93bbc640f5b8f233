// The histogram window, "Histogram": a small themed tool window over the main window showing the
// histogram of the processed frame (red, green and blue, or the luminance of a monochrome
// camera), linear or logarithmic, with each channel's share of pixels at 0 and at 255 and a
// warning when a share is above the chosen limit (clipped shadows or highlights).
//
// It holds no counting of its own: the main window counts the display frame with
// HistogramPixels (pipeline/histogram_kernels.h) while this window is shown, at most every
// kRefreshMs, and hands the counts to ShowHistogram.
//
// Layout (client coordinates): img_Histogram, the 256 x 128 graph, at (8, 8); the three channel
// lines lbl_HistRed, lbl_HistGreen, lbl_HistBlue (a monochrome frame: lbl_HistRed alone, as
// "Luminance") below it; ckb_HistogramLog "Logarithmic"; "Warn above" ed_ClipWarn (1..100) "%";
// lbl_ClipWarning (error colour, two lines), hidden while nothing clips; "Frame" cb_HistogramSource at the
// bottom: "Processed frame" (the default) or "Camera frame", the frame as the source delivered
// it (camera_histogram.h), at its own depth: a 16-bit frame's 65536 values drawn in the same 256
// columns, its clipping at 0 and at the top of the significant bits.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "app/camera_histogram.h"
#include "pipeline/histogram_kernels.h"
#include "theme/themed_window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace orvista {

// A channel's share of the frame's pixels at 0 and at 255, in percent.
struct TClipShare {
  double AtZero = 0;
  double AtFull = 0;
};

// The shares for each of blue, green, red (THistogram's channel order) of a frame of pixels.
std::array<TClipShare, 3> ClipShares(const THistogram& histogram, uint64_t pixels);
// "Clipping: red 3.2% at 255, blue 1.5% at 0" for every share above warnPercent (the luminance
// alone for a monochrome frame, named "luminance"), or empty when none is.
// top: the value the highlights clip at (255 for the processed frame).
QString ClipWarningText(const std::array<TClipShare, 3>& shares, bool mono, int warnPercent,
                        uint32_t top = 255);

// The graph: each channel's counts as a line over the 256 values, scaled to the highest count
// (logarithmic: log(1 + count)).
class THistogramGraph : public QWidget {
 public:
  explicit THistogramGraph(QWidget* parent);
  void SetHistogram(const THistogram& histogram, bool mono, bool logScale);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  THistogram Counts;
  bool Mono = false;
  bool Log = false;
  bool Empty = true;
};

class Tfrm_HistogramDLG : public TzelThemedDialog {
 public:
  static constexpr int kRefreshMs = 100;

  // A borderless tool window owned by owner, empty until the first ShowHistogram.
  explicit Tfrm_HistogramDLG(QWidget* owner);

  // Shows the counts of a frame of pixels (a monochrome frame as one luminance line).
  void ShowHistogram(const THistogram& histogram, uint64_t pixels, bool mono);
  // Shows the counts of a camera frame (CountCameraFrame), or that the arriving code (named) is
  // not one the camera histogram counts.
  void ShowCameraHistogram(const TCameraHistogram& histogram);
  void ShowNoCameraHistogram(const QString& code);
  // Whether "Camera frame" is chosen; the user chose the other frame.
  bool CameraFrameChosen() const;
  std::function<void()> OnSourceChanged;
  // The options as stored; setting them is not a user change.
  void SetOptions(bool logScale, int warnPercent);
  bool LogScale() const;
  int WarnPercent() const;
  // The user changed an option (the window stores them in the settings).
  std::function<void()> OnOptionsChanged;

  THistogramGraph* img_Histogram;
  std::array<QLabel*, 3> lbl_Channel;  // red, green, blue
  QCheckBox* ckb_HistogramLog;
  QSpinBox* ed_ClipWarn;
  QLabel* lbl_ClipWarning;
  QComboBox* cb_HistogramSource;

 private:
  void Refresh();

  THistogram Last;  // the graph's 256 columns (a 16-bit camera frame's values summed)
  uint64_t LastPixels = 0;
  bool LastMono = false;
  // What the clip shares and the channel lines read: the processed frame's ends, or a camera
  // frame's counts at 0 and at its top.
  std::array<TClipShare, 3> LastShares{};
  uint32_t LastTop = 255;
  bool Shown = false;
};

}  // namespace orvista
