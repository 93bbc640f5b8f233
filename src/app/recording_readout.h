// The text of the readout the main window shows over the processed frame while a SER recording
// runs (lbl_RecordingReadout), refreshed by the window's readout timer. Plain functions; any
// thread.
#pragma once

#include <cstdint>
#include <string>

#include "record/ser_recording.h"

namespace orvista {

struct TRecordingReadout {
  record::TRecordingStats Stats;
  double FramesPerSecond = -1;  // frames arriving from the camera or the queue; < 0: not yet known
  int64_t FreeBytes = -1;       // on the target disk; < 0: unknown
};

// Three lines, e.g.
//   "SER 00:01:05  1234 frames  98.6 fps"
//   "45.2 MB/s  12.4 GB free"
//   "Dropped: 0 ring full, 3 at the source, 0 refused"
std::string RecordingReadoutText(const TRecordingReadout& readout);

}  // namespace orvista
