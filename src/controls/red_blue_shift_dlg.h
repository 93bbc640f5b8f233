// The red/blue shift dialog, "Red/Blue Channels Shift": a small modeless tool window that moves
// the red and the blue channel of every processed frame against green, one pixel per click, and
// reports all four offsets after every click to the handler the "Signal Alteration" panel hands
// over (the queue's SetChannelShift). Positive offsets move a channel right and down; they have
// no limit.
//
// Layout (themed frame, 248 x 126 outer size; client coordinates):
//   Shape1 (red square frame) with btn_red_up, btn_red_left, btn_red_right, btn_red_down in a
//   cross | lbl_redshift (bold red) above lbl_blueshift (bold blue), centred, "x, y" |
//   Shape2 (blue square frame) with btn_blue_up, btn_blue_left, btn_blue_right, btn_blue_down.
//
// Threads: main (GUI) thread only; the change handler is called on it from the buttons' clicks.
#pragma once

#include <cstdint>

#include "controls/control_panels_view.h"
#include "theme/themed_window.h"

class QLabel;

namespace orvista {

class TzelImageButton;

class Tfrm_RedBlueShiftDLG : public TzelThemedDialog {
 public:
  // A borderless tool window owned by Owner (destroyed with it), all offsets 0, both labels
  // "0, 0". Nothing is reported.
  explicit Tfrm_RedBlueShiftDLG(QWidget* Owner);

  // Shows the offsets in the two labels and reports them when a handler is set.
  void ShowShift();

  int32_t RedX = 0;
  int32_t RedY = 0;
  int32_t BlueX = 0;
  int32_t BlueY = 0;
  // Called after every arrow click with RedX, RedY, BlueX, BlueY.
  TShiftChangeHandler OnShiftChange;

  QWidget* Shape1;
  QWidget* Shape2;
  TzelImageButton* btn_red_up;
  TzelImageButton* btn_red_left;
  TzelImageButton* btn_red_right;
  TzelImageButton* btn_red_down;
  TzelImageButton* btn_blue_up;
  TzelImageButton* btn_blue_left;
  TzelImageButton* btn_blue_right;
  TzelImageButton* btn_blue_down;
  QLabel* lbl_redshift;
  QLabel* lbl_blueshift;

 private:
  // One arrow click: offset += step, then ShowShift.
  void Move(int32_t& offset, int32_t step);
};

// Opens the dialog: creates the single instance on first use (owned by Owner; a destroyed owner
// means a fresh instance next time), makes OnChange its change handler and shows it modeless,
// raised and active. Its close button only hides it; the next opening shows the offsets as they
// were left. Opening reports nothing.
void ShowRedBlueShiftDialog(QWidget* Owner, const TShiftChangeHandler& OnChange);
// The instance, or nullptr before the first opening and after its owner was destroyed.
Tfrm_RedBlueShiftDLG* RedBlueShiftDialog();

}  // namespace orvista
