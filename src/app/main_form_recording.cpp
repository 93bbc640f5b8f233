// SER video recording from the record buttons: camera frames through the open source's frame
// tap, or processed frames from the queue's capture step; the readout over the processed frame
// while it runs, its end (stop button, a limit, a full disk, a changed or vanished device), and
// the repair of recordings a crash cut short.
#include <QLabel>

#include "app/device_list_box.h"
#include "app/main_form.h"
#include "app/recording_readout.h"
#include "app/screen_widgets.h"
#include "record/recording_file.h"
#include "record/ser_repair.h"
#include "theme/image_button.h"
#include "theme/placement.h"
#include "theme/theme.h"

namespace orvista {

void Tfrm_MainForm::BuildRecordingReadout() {
  // Over the processed frame's lower left corner (the preview panel may cover the right half).
  lbl_RecordingReadout = Place(new QLabel(pnl_Processed), "lbl_RecordingReadout", 8, 434, 310, 44);
  TzelTheme::SetOverlayLabel(lbl_RecordingReadout);
  QFont font = lbl_RecordingReadout->font();
  font.setPixelSize(10);
  font.setBold(true);
  lbl_RecordingReadout->setFont(font);
  lbl_RecordingReadout->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  lbl_RecordingReadout->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  lbl_RecordingReadout->hide();
  tmr_RecordingReadout.setInterval(kRecordingReadoutMs);
  connect(&tmr_RecordingReadout, &QTimer::timeout, this, &Tfrm_MainForm::tmr_RecordingReadoutTimer);
}

std::optional<std::string> Tfrm_MainForm::StartSerRecording() {
  using record::TRecordingSession;
  const bool camera = CaptureSettings.RecordingKind == kRecordingSerCameraFrames;
  const TzelAbstractVideoAquisitionLayer* open = SourceSet.OpenSource();
  if (camera && !open) return "Cannot record camera frames: no device is open";
  if (camera && !SetSourceFrameTap)
    return "Cannot record camera frames: the open device does not hand them on";
  if (!FrameSeen) return "Cannot record: no frame has arrived yet, so the frame size is unknown";

  const std::string device =
      open && cb_Devices->currentIndex() >= 0 ? cb_Devices->currentText().toStdString() : "";
  const TSerHeaderTexts texts = SerHeaderTexts(CaptureSettings, device);
  record::TRecordingOptions options;
  options.Folder = CaptureSettings.CapturePath;
  options.Device = device.empty() ? "Orvista" : device;
  options.Observer = texts.Observer;
  options.Instrument = texts.Instrument;
  options.Telescope = texts.Telescope;
  options.MaxFrames = CaptureSettings.RecordFrameLimit;
  options.MaxSeconds = CaptureSettings.RecordSecondsLimit;
  if (options.Folder.empty()) return std::string(TCaptureController::kEmptyDirectoryError);

  record::TSourceFormat format = LastFrameFormat;
  if (!camera) format = {Queue.Screen().width(), Queue.Screen().height(), 0};
  auto started = TRecordingSession::Start(
      camera ? TRecordingSession::TKind::CameraFrames : TRecordingSession::TKind::ProcessedFrames,
      format, options);
  if (!started.Session) return started.Error;
  SerSession = std::move(started.Session);
  if (camera) SetSourceFrameTap(SerSession.get());
  // The source's count starts again with a new tap: read it after setting the tap.
  SourceLostAtStart = camera && SourceLostFrames ? SourceLostFrames() : 0;
  SourceLostReported = 0;
  ReadoutOffered = 0;
  ReadoutArrival = 0;
  ReadoutFps = -1;
  tmr_RecordingReadout.start();
  tmr_RecordingReadoutTimer();
  lbl_RecordingReadout->show();
  lbl_RecordingReadout->raise();
  ShowRecordingState();
  return std::nullopt;
}

void Tfrm_MainForm::EndSerRecording(const std::string& failure) {
  if (!SerSession) return;
  // No device thread may call the session once it goes.
  if (SerSession->Kind() == record::TRecordingSession::TKind::CameraFrames && SetSourceFrameTap)
    SetSourceFrameTap(nullptr);
  SerSession->Stop();
  const record::TStopCause cause = SerSession->Recording().StopCause();
  std::string message = SerSession->Message();
  RingFullEnded += SerSession->Recording().Stats().DroppedRingFull;
  SerSession.reset();
  tmr_RecordingReadout.stop();
  lbl_RecordingReadout->hide();
  lbl_RecordingReadout->clear();
  if (!failure.empty()) {
    // The recording was ended for it: name the cause, keep the counts.
    const size_t counts = message.rfind(" (");
    message = "Recording stopped: " + failure +
              (counts == std::string::npos ? std::string() : message.substr(counts));
  }
  const bool failed = !failure.empty() || cause == record::TStopCause::FormatChanged ||
                      cause == record::TStopCause::WriteFailed;
  if (failed) {
    StatusLine.Raise(TStatusKind::CaptureRefusal, message);
  } else {
    StatusLine.Raise(TStatusKind::Notice, message);
  }
  ShowRecordingState();
}

void Tfrm_MainForm::tmr_RecordingReadoutTimer() {
  if (!SerSession) return;
  if (SerSession->Recording().IsFinished()) {
    EndSerRecording();
    return;
  }
  const bool camera = SerSession->Kind() == record::TRecordingSession::TKind::CameraFrames;
  if (camera && !SourceSet.OpenSource()) {
    EndSerRecording("the device stopped delivering frames");
    return;
  }
  if (camera && SourceLostFrames) {
    const uint64_t lost = SourceLostFrames() - SourceLostAtStart;
    if (lost > SourceLostReported)
      SerSession->Recording().AddSourceDrops(lost - SourceLostReported);
    SourceLostReported = std::max(SourceLostReported, lost);
  }
  // The rate of arrival between two looks, from the frames' own arrival times.
  // Until two looks saw frames, the rate since the first frame.
  const uint64_t offered = SerSession->OfferedFrames();
  const int64_t arrival = SerSession->LastArrivalTicks();
  const uint64_t since = ReadoutOffered != 0 ? ReadoutOffered : 1;
  const int64_t from = ReadoutOffered != 0 ? ReadoutArrival : SerSession->FirstArrivalTicks();
  if (offered > since && arrival > from)
    ReadoutFps = static_cast<double>(offered - since) * 1e7 / static_cast<double>(arrival - from);
  if (offered != ReadoutOffered) {
    ReadoutOffered = offered;
    ReadoutArrival = arrival;
  }
  TRecordingReadout readout;
  readout.Stats = SerSession->Recording().Stats();
  // No free place to convert into, like a full ring.
  readout.Stats.DroppedRingFull += SerSession->ConverterBusyDrops();
  readout.FramesPerSecond = ReadoutFps;
  readout.FreeBytes = SerSession->Recording().FreeBytes();
  lbl_RecordingReadout->setText(QString::fromStdString(RecordingReadoutText(readout)));
}

void Tfrm_MainForm::ShowRecordingState() {
  const bool recording = SequenceRunning || SerSession != nullptr;
  btn_MotionCapturePlay->setVisible(!recording);
  btn_MotionCaptureStop->setVisible(recording);
  shp_Record->SetRecording(ControllerIndicatorRed || SerSession);
}

void Tfrm_MainForm::RepairCutRecordings() {
  const std::string& folder = CaptureSettings.CapturePath;
  if (folder.empty()) return;
  std::string repaired, failed;
  for (const std::string& path : record::FindUnfinishedSerFiles(folder)) {
    const record::TRepairResult r = record::RepairSerFile(path);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (r.Ok) {
      repaired +=
          (repaired.empty() ? "" : ", ") + name + " (" + std::to_string(r.Frames) + " frames)";
    } else {
      failed += (failed.empty() ? "" : ", ") + name + ": " + r.Error;
    }
  }
  std::string text;
  if (!repaired.empty()) text = "Repaired recordings cut short: " + repaired;
  if (!failed.empty()) text += (text.empty() ? "" : "; ") + std::string("cannot repair ") + failed;
  if (!text.empty()) StatusLine.Raise(TStatusKind::Notice, text);
}

}  // namespace orvista
