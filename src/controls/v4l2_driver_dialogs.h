// The capture driver's two dialogs as the capture-driver layer asks for them: "Video Source" and
// "Video Format", each shown modally over the program window. Install one in the source:
//   source.SetDriverDialogs(std::make_shared<TV4L2DriverDialogs>(window));
//
// Threads: main (GUI) thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include "controls/raw_decode_controls.h"
#include "platform/avicap/avicap.h"

namespace orvista {

class TV4L2DriverDialogs final : public avicap::TCapDriverDialogs {
 public:
  // raw: the queue's 16-bit shift and debayering, shown and changed by "Video Format".
  explicit TV4L2DriverDialogs(QWidget* parent = nullptr, TRawDecodeChoice raw = {})
      : Parent(parent), Raw(std::move(raw)) {}
  void ShowVideoSource(const std::shared_ptr<avicap::TV4L2Device>& device) override;
  void ShowVideoFormat(const std::shared_ptr<avicap::TV4L2Device>& device) override;

 private:
  QPointer<QWidget> Parent;  // the dialogs' parent, when it still exists
  TRawDecodeChoice Raw;
};

}  // namespace orvista
