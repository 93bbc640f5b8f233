// The capture driver's "Video Format" dialog: the pixel formats the device enumerates
// (uncompressed first), the frame sizes of the chosen format and the frame rates of the chosen
// size. OK re-negotiates the stream with the choice, so the next frame arrives in it; a choice
// the device refuses shows the device's reason in lbl_Status and the dialog stays open (the
// stream runs on in its previous format). Cancel changes nothing. The dialog holds no device
// logic: the lists and the re-negotiation are the device's (platform/avicap/v4l2_device.h).
// With a bound TRawDecodeChoice the dialog also shows the queue's 16-bit shift and debayering
// (pnl_RawDecode, TzelRawDecodeControls); OK hands them on once the device took the format.
//
// Widgets: cb_PixelFormat, cb_FrameSize, cb_FrameRate, pnl_RawDecode (null when unbound),
// lbl_Status, btn_OK, btn_Cancel.
//
// Threads: main (GUI) thread only.
#pragma once

#include <memory>
#include <vector>

#include "controls/raw_decode_controls.h"
#include "platform/avicap/v4l2_device.h"
#include "theme/themed_window.h"

class QAbstractButton;
class QComboBox;
class QLabel;

namespace orvista {

class Tfrm_VideoFormatDLG : public TzelThemedDialog {
 public:
  explicit Tfrm_VideoFormatDLG(std::shared_ptr<avicap::TV4L2Device> device,
                               QWidget* parent = nullptr, TRawDecodeChoice raw = {});

  // The choice the three lists make (an interval of 0/0 when the size lists no rates).
  avicap::TV4L2FormatChoice Choice() const;
  // Re-negotiates the stream with Choice(); closes the dialog on success.
  void btn_OKClick();

  QComboBox* cb_PixelFormat;
  QComboBox* cb_FrameSize;
  QComboBox* cb_FrameRate;
  TzelRawDecodeControls* pnl_RawDecode = nullptr;
  QLabel* lbl_Status;
  QAbstractButton* btn_OK;
  QAbstractButton* btn_Cancel;

 private:
  void FillSizes();
  void FillRates();

  std::shared_ptr<avicap::TV4L2Device> Device;
  TRawDecodeChoice Raw;
  std::vector<avicap::TV4L2PixelFormat> Formats;
};

// "30 fps", "7.5 fps", or "2 s per frame" for intervals longer than a second.
QString FrameRateText(const avicap::TV4L2Fraction& interval);

}  // namespace orvista
