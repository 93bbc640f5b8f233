// The format dialogs' two choices of how the queue turns formats of more than eight bits a sample
// and Bayer mosaics into its frame: which eight bits of a 16-bit sample it shows (cb_Shift16) and
// how a mosaic is debayered (cb_Debayer). The widget only shows and reads the choice; the dialog
// hands it on through a TRawDecodeChoice when the user confirms.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QWidget>
#include <functional>

#include "image/frame_formats.h"

class QComboBox;

namespace orvista {

// Where the choice comes from and goes: the window binds both to the queue and its settings.
// Either empty: the dialog shows no choice.
struct TRawDecodeChoice {
  std::function<TRawDecodeOptions()> Current;
  std::function<void(const TRawDecodeOptions&)> Apply;
  bool Bound() const { return Current && Apply; }
};

class TzelRawDecodeControls : public QWidget {
 public:
  // Shows current (a shift above 8 as 8). labelWidth > 0 fixes the labels' width, so the rows
  // line up with a form above them.
  explicit TzelRawDecodeControls(const TRawDecodeOptions& current, QWidget* parent = nullptr,
                                 int labelWidth = 0);

  TRawDecodeOptions Options() const;

  // Items, in order: "Bits 15..8 (shift 8)" .. "Bits 7..0 (shift 0)"; "Bilinear", "Edge-aware".
  QComboBox* cb_Shift16;
  QComboBox* cb_Debayer;
};

}  // namespace orvista
