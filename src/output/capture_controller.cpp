#include "output/capture_controller.h"

#include <QLocale>
#include <exception>
#include <filesystem>
#include <system_error>

#include "output/file_io.h"
#include "output/frame_image_writer.h"
#include "output/overlay_texts.h"

namespace orvista {

TCaptureController::TCaptureController(const TOrvistaSettings& settings,
                                       TCaptureIndicatorView& view, TCaptureErrorLabel& errorLabel)
    : Settings(settings), View(view), ErrorLabel(errorLabel) {}

bool TCaptureController::CreateCaptureFolder() const {
  if (Settings.CapturePath.empty()) return false;
  // Any other failure is left to the write, which reports the path and the reason.
  std::error_code ec;
  std::filesystem::create_directories(Settings.CapturePath, ec);
  return true;
}

std::optional<std::string> TCaptureController::CreateFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // Something else of that name (a file) is no folder either.
  if (!ec && !std::filesystem::is_directory(path, ec) && !ec)
    ec = std::make_error_code(std::errc::not_a_directory);
  if (!ec) return std::nullopt;
  return "Cannot create the folder \"" + path + "\": " + ec.message();
}

std::optional<std::string> TCaptureController::RefuseStart(std::string error) {
  UpdateRecordIndicator();
  return error;
}

void TCaptureController::UpdateRecordIndicator() {
  View.RecordIndicatorChanged(StillCaptureRequested || SequenceRecording);
}

std::optional<std::string> TCaptureController::CaptureClick() {
  View.RecordIndicatorChanged(true);
  if (!CreateCaptureFolder()) {
    UpdateRecordIndicator();
    return kEmptyDirectoryError;
  }
  StillCaptureRequested = true;
  UpdateRecordIndicator();
  return std::nullopt;
}

std::optional<std::string> TCaptureController::MotionCapturePlayClick() {
  View.RecordIndicatorChanged(true);
  if (Settings.CapturePath.empty()) return RefuseStart(kEmptyDirectoryError);
  // A recording without its folder would only fail frame after frame with a misleading reason
  // (the folder is missing), so it does not start, and the real reason is told once.
  if (auto error = CreateFolder(Settings.CapturePath)) return RefuseStart(*error);
  const std::string name =
      Naming.NextSequenceFolderName(Settings.CapturePath, Settings.MotionFolderPrefix);
  if (name.empty()) {
    // Without a folder of its own the recording would write into the previous one.
    return RefuseStart("No free sequence folder name under \"" + Settings.CapturePath + "\"");
  }
  const std::string folder = JoinPath(Settings.CapturePath, name);
  if (auto error = CreateFolder(folder)) return RefuseStart(*error);
  SequenceFolder = folder;

  // Backdated by one interval so that the first frame is due at once.
  LastSnapshotTime = Clock() - static_cast<double>(Settings.SnapshotInterval) / kSecondsPerDay;
  FirstSnapshotPending = true;
  SequenceRecording = true;
  View.SequenceRecordingChanged(true);
  UpdateRecordIndicator();
  return std::nullopt;
}

void TCaptureController::MotionCaptureStopClick() {
  SequenceRecording = false;
  FirstSnapshotPending = false;
  View.SequenceRecordingChanged(false);
  UpdateRecordIndicator();
}

void TCaptureController::StampTexts(QImage& screen) {
  StampOverlayTexts(screen, Settings, OverlayDateTimeText(Clock(), QLocale::system()));
}

void TCaptureController::CaptureStep(const QImage& screen) {
  if (SequenceRecording) {
    SequenceStep(screen);
  } else if (StillCaptureRequested) {
    StillCaptureStep(screen);
  }
}

void TCaptureController::StillCaptureStep(const QImage& screen) {
  if (!StillCaptureRequested) return;
  WriteNextStill(Settings.CapturePath, screen);
  // Cleared whether or not the write succeeded: a failure has been reported.
  StillCaptureRequested = false;
  UpdateRecordIndicator();
}

void TCaptureController::SequenceStep(const QImage& screen) {
  const TDateTime now = Clock();
  const double elapsedSeconds = (now - LastSnapshotTime) * kSecondsPerDay;
  // A clock set back (a time change) counts as due rather than pausing the recording until the
  // old time comes round again.
  if (!FirstSnapshotPending && elapsedSeconds < static_cast<double>(Settings.SnapshotInterval) &&
      elapsedSeconds >= 0.0)
    return;
  FirstSnapshotPending = false;
  WriteNextStill(SequenceFolder, screen);
  // Also after a failed write: the next attempt comes one interval later.
  LastSnapshotTime = now;
}

void TCaptureController::WriteNextStill(const std::string& folder, const QImage& screen) {
  std::string error;
  if (folder.empty()) {
    error = "Cannot write the capture image: no capture folder is set";
  } else {
    const std::string name = Naming.NextStillName(folder, Settings.StillImagePrefix,
                                                  CaptureExtension(Settings.CaptureFormat));
    if (name.empty()) {
      error = "Cannot write the capture image: every file number up to " +
              std::to_string(TCaptureNaming::kMaxNumber) + " is taken in \"" + folder + "\"";
    } else {
      try {
        WriteFrameImage(folder, name, screen, Settings.CaptureFormat);
      } catch (const std::exception& e) {
        error = e.what();
        Naming.ReleaseStillName();
      }
    }
  }
  if (!error.empty()) {
    ErrorLabel.Raise(TCaptureErrorKind::CaptureWrite, error);
  } else {
    ErrorLabel.Clear(TCaptureErrorKind::CaptureWrite);
  }
}

}  // namespace orvista
