// Still capture and sequence recording: the state behind the capture buttons of the main window
// and the two capture steps of the frame queue.
//
// The main window owns one controller for the whole run, gives it its settings record (read at
// every use, so dialog changes apply to the next frame), its capture indicator view and its
// capture error label, calls the three click operations from its buttons and lets the queue call
// StampTexts and CaptureStep for every frame. Everything runs on the main thread.
//
// The record indicator (shp_Record) is red exactly while a still capture is pending or a sequence
// is recording. A failed image write is raised in lbl_CaptureError (as a capture-write problem,
// below the queue's own) with the path and the reason and cleared by the next successful write;
// it never stops the frames or a running recording.
#pragma once

#include <QImage>
#include <optional>
#include <string>

#include "output/capture_indicator_view.h"
#include "output/capture_naming.h"
#include "output/orvista_settings.h"
#include "pipeline/capture_error_label.h"
#include "pipeline/date_time.h"

namespace orvista {

class TCaptureController {
 public:
  // The settings, the view and the label must outlive the controller.
  TCaptureController(const TOrvistaSettings& settings, TCaptureIndicatorView& view,
                     TCaptureErrorLabel& errorLabel);
  TCaptureController(const TCaptureController&) = delete;
  TCaptureController& operator=(const TCaptureController&) = delete;

  // btn_CaptureClick: creates the capture folder (with its parents) and requests a still capture
  // of the next frame. Returns the error to report when it cannot: an empty capture path gives
  // "Cannot create empty directory". Other reasons the folder cannot be created show up when the
  // image is written.
  [[nodiscard]] std::optional<std::string> CaptureClick();

  // btn_MotionCapturePlayClick: creates a new numbered sequence folder under the capture folder
  // and starts recording; the first frame that arrives is written at once. Returns the error to
  // report when the recording cannot start: an empty capture path, no free folder name, or a
  // capture or sequence folder that cannot be created (with the system's reason). A refused start
  // leaves the indicator grey and records nothing.
  [[nodiscard]] std::optional<std::string> MotionCapturePlayClick();

  // btn_MotionCaptureStopClick: stops the recording. A still capture requested meanwhile is
  // written by the next frame.
  void MotionCaptureStopClick();

  // Queue step "capture texts": draws the overlay texts with the current date and time.
  void StampTexts(QImage& screen);

  // Queue step "capture": the sequence step while recording, otherwise the still step.
  void CaptureStep(const QImage& screen);

  // Writes the screen when a still capture is pending, then clears the request.
  void StillCaptureStep(const QImage& screen);

  // Writes the screen when at least SnapshotInterval seconds have passed since the last written
  // frame of the recording.
  void SequenceStep(const QImage& screen);

  bool StillCaptureRequested = false;
  bool SequenceRecording = false;
  // Full path of the folder of the current (or last) recording.
  std::string SequenceFolder;
  // When the last frame of the recording was written.
  TDateTime LastSnapshotTime = 0.0;
  TCaptureNaming Naming;
  // The clock of the sequence intervals and of the stamped date; tests set it.
  TClock Clock = SystemNow;

  static constexpr const char* kEmptyDirectoryError = "Cannot create empty directory";

 private:
  // Creates the capture path with its parents; false only for an empty path.
  bool CreateCaptureFolder() const;
  // Creates the folder with its parents; the error to report when it cannot (path and reason).
  static std::optional<std::string> CreateFolder(const std::string& path);
  // Refuses a start: the indicator follows what is still pending, error is returned.
  std::optional<std::string> RefuseStart(std::string error);
  // Writes the screen as the next still file of folder; reports a failure.
  void WriteNextStill(const std::string& folder, const QImage& screen);
  void UpdateRecordIndicator();

  const TOrvistaSettings& Settings;
  TCaptureIndicatorView& View;
  TCaptureErrorLabel& ErrorLabel;
  // The first frame of a recording is written whatever the clock says.
  bool FirstSnapshotPending = false;
};

}  // namespace orvista
