// The "Video Capture Pin" dialog of the camera-graph source: the formats the device offers
// (format, size, frame rate) in a list, the current one selected. OK (or a double click, or
// Return) takes the selected format; Cancel, Escape or the close button keep the current one.
// Holds no graph logic: the source stops, rebuilds and restarts its graph around it.
//
// Layout (themed frame, 300 x 300 outer size; client coordinates): "Capture format:" label,
// lst_Formats (286 x 196) below it, btn_OK and btn_Cancel at the bottom right. With a bound
// TRawDecodeChoice the frame is 60 pixels taller and pnl_RawDecode (the queue's 16-bit shift
// and debayering) sits between the list and the buttons; OK hands the choice on.
//
// Threads: main (GUI) thread only.
#pragma once

#include <QPoint>
#include <optional>
#include <vector>

#include "controls/raw_decode_controls.h"
#include "platform/gstgraph/gst_capture_formats.h"
#include "theme/themed_window.h"

class QListWidget;

namespace orvista {

class TzelFlatButton;

class Tfrm_VideoCapturePinDLG : public TzelThemedDialog {
 public:
  // Lists formats with chosen selected (none when outside the list).
  Tfrm_VideoCapturePinDLG(const std::vector<gstgraph::TGstCaptureFormat>& formats, int32_t chosen,
                          QWidget* parent = nullptr, const TRawDecodeChoice& raw = {});

  // The selected row; -1 when none.
  int32_t Chosen() const;

  QListWidget* lst_Formats;
  TzelRawDecodeControls* pnl_RawDecode = nullptr;
  TzelFlatButton* btn_OK;
  TzelFlatButton* btn_Cancel;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Confirm();
};

// Shows the dialog modally, owned by parent, with its top left corner at at in parent's
// coordinates when given (moved inside the screen when it would leave it; otherwise where Qt places
// a dialog). True, with chosen set to the selected format, when the user confirmed a selection;
// false (chosen untouched) otherwise. Install it in the source with
//   source.SetPinDialog([w](const auto& f, int32_t& c) { return RunGstPinDialog(f, c, w); });
bool RunGstPinDialog(const std::vector<gstgraph::TGstCaptureFormat>& formats, int32_t& chosen,
                     QWidget* parent = nullptr, std::optional<QPoint> at = std::nullopt,
                     const TRawDecodeChoice& raw = {});

}  // namespace orvista
