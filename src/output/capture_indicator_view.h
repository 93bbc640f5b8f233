// The capture controls of the main window that follow the capture state: the record indicator and
// the start/stop recording buttons. The main window implements it (the capture-buttons part of
// it); TCaptureController calls it on the main thread from its click handlers and capture steps.
#pragma once

namespace orvista {

class TCaptureIndicatorView {
 public:
  virtual ~TCaptureIndicatorView() = default;

  // shp_Record: red while a still capture is pending or a sequence is recording, else grey.
  virtual void RecordIndicatorChanged(bool red) = 0;
  // A sequence recording started (stop button shown, start button hidden) or stopped.
  virtual void SequenceRecordingChanged(bool recording) = 0;
};

}  // namespace orvista
