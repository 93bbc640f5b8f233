// The program's main window: the themed frame with the capture strip (device list, option
// buttons, help), the processed frame with its alignment guides, tracking marks, frame information
// and error label, the sources' preview panel, the tool column (capture buttons, overlay texts,
// guides, target view), the status strip, the reference-frame buttons and the control panels.
//
// It owns everything of a run: the set of video sources, the processing queue, the capture
// settings and the capture controller, the control panels, the status line. Its handlers are split
// by concern:
//   main_form.cpp             start-up, close, the queue's screen view
//   main_form_design.cpp      the regions and controls and their positions
//   main_form_devices.cpp     the device list and the source settings buttons
//   main_form_options.cpp     the option buttons, the help button and the alignment guides
//   main_form_capture.cpp     the tool column: still capture, sequence recording, dialogs
//   main_form_recording.cpp   SER video recording: start, stop, its end, the readout, repair
//   main_form_references.cpp  the dark, bias, flat and secondary dark frame buttons
//   main_form_tracking.cpp    the view's mapping (fit, zoom, pan), the tracking marks, target
//                             selection and the frame information
//   main_form_view.cpp        the histogram and focus magnifier windows, night mode
//   main_form_rates.cpp       the rate and drop readout in the bottom bar
//   main_form_keys.cpp        the window's keys and the buttons' focus
//
// Threads: everything runs on the Qt main thread: every handler, the frame event of every source
// (the queue runs inside it), the views the queue and the capture controller call, the option
// button timer, the recording readout timer. Only a SER recording's own threads (the device's
// thread calling the session through the frame tap, the writer) run elsewhere.
#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QTimer>
#include <QUrl>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/rate_readout.h"
#include "app/status_line.h"
#include "app/view_transform.h"
#include "capture/source_set.h"
#include "capture/video_source.h"
#include "output/capture_controller.h"
#include "output/capture_indicator_view.h"
#include "output/orvista_settings.h"
#include "pipeline/capture_error_label.h"
#include "pipeline/frame_processor.h"
#include "pipeline/histogram_kernels.h"
#include "pipeline/screen_view.h"
#include "pipeline/tracking_view.h"
#include "record/recording_session.h"
#include "theme/themed_window.h"

class QAbstractButton;
class QCheckBox;
class QLabel;

namespace orvista {

class TFolderResolver;
class Tfrm_ControlPanelsView;
class TzelDeviceListBox;
class TzelFlatButton;
class TzelImageButton;
class TzelOptionButton;
class TzelSetup;
class TzelTitledPanel;
class TMarkerPicture;
class TRecordIndicator;
class TGuidesLayer;
class THistogramCounter;
class Tfrm_HistogramDLG;
class Tfrm_MagnifierDLG;
class TScreenImage;
class TTemplateView;

class Tfrm_MainForm : public TzelThemedForm,
                      public TScreenView,
                      public TTrackingView,
                      public TCaptureErrorLabelView,
                      public TCaptureIndicatorView {
 public:
  // Start-up (FormCreate): obtains the setup engine (over folders and the executable folders
  // names), shows the version and asks for the installation state. Unless the installed copy is
  // the one running, it shows the setup wizard or a message box and stops there: the window is
  // never to be shown and StartupContinues() is false. The normal start lists the sources'
  // devices in the set's order (no device is opened) and installs their settings dialogs over
  // this window and its preview panel, sizes the queue for 640 x 480, loads the capture settings
  // from the settings folder that folders names (defaults without a file; an unreadable file is
  // moved aside and the status line says where) and creates the control panels. Closing the
  // window saves the settings there.
  Tfrm_MainForm(TzelSourceSet sources, const TFolderResolver& folders);
  // Stops every source with an open device, then destroys the sources, then the queue; lets go
  // of the setup engine.
  ~Tfrm_MainForm() override;

  // False when start-up ended the program: the caller exits with StartupExitCode() without
  // showing the window (0 after the wizard or an installation message, 1 when the installation
  // record could not be read).
  bool StartupContinues() const { return NormalStart; }
  int StartupExitCode() const { return StartupExit; }
  // The program's title in the task bar and in start-up's message boxes.
  static constexpr const char* kApplicationTitle = "zelnora.Orvista";

  TFrameProcessor& Processor() { return Queue; }
  const TOrvistaSettings& Settings() const { return CaptureSettings; }
  TCaptureController& Capture() { return CaptureControl; }
  Tfrm_ControlPanelsView& Panels() { return *ControlPanels; }
  // The sources in the device list's order.
  const TzelSourceSet& Sources() const { return SourceSet; }
  const TStatusLine& Status() const { return StatusLine; }
  // The settings file read at start-up and written at close.
  const std::string& SettingsFile() const { return SettingsFileName; }

  // The open source's frame tap and lost-frame counter, for SER recordings of camera frames.
  // The window binds them to its source set at start-up (tests may bind their own; main thread):
  //   SetSourceFrameTap(tap): sets the tap of the open source (nullptr: none). After it returns,
  //     no thread of the source calls the tap set before, so that one may be destroyed.
  //   SourceLostFrames(): frames the open source has lost before reaching the tap since the
  //     tap was set (a running count; the window takes differences from the value read right
  //     after setting the tap).
  // Without SetSourceFrameTap a recording of camera frames is refused.
  std::function<void(TzelFrameTap*)> SetSourceFrameTap;
  std::function<uint64_t()> SourceLostFrames;
  // The running SER recording, or nullptr.
  const record::TRecordingSession* SerRecording() const { return SerSession.get(); }
  // How often the readout and the end of a recording are looked at.
  static constexpr int kRecordingReadoutMs = 250;
  // How often the rate and drop readout in the bottom bar is brought up to date.
  static constexpr int kRateReadoutMs = 500;
  // The rates and drops since the device was picked, as the readout shows them.
  const TRateMeter& RateMeter() const { return Rates; }

  // How the help button opens the user manual: the desktop's browser unless replaced.
  std::function<bool(const QUrl&)> OpenDocument;
  // The manual the help button opens: docs/manual.html beside the program.
  static QUrl ManualUrl();

  // Processor time the main thread spent inside the queue's frame handler since start-up, in
  // milliseconds, and the number of frames handed to it: what load measurements subtract from the
  // main thread's time.
  double ProcessFrameCpuMs = 0.0;
  int64_t FramesHandled = 0;

  // TScreenView
  void FrameCountChanged(uint64_t count) override;
  void ScreenResized(int32_t width, int32_t height) override;
  void ScreenUpdated() override;
  void StopSources() override;
  void ReportError(const std::string& message) override;
  void ClearError() override;
  void ProgressiveCountChanged(int32_t count) override;
  void FocusFactorChanged(const std::string& text) override;

  // TTrackingView
  void TargetMarkerMoved(int32_t x, int32_t y) override;
  void TrackerMarkerMoved(int32_t x, int32_t y) override;
  void TargetSelected(int32_t x, int32_t y, const std::vector<uint8_t>& templateBitmap) override;

  // TCaptureErrorLabelView: lbl_CaptureError, driven only by ErrorLabel.
  void ShowCaptureError(const std::string& text) override;
  void HideCaptureError() override;

  // TCaptureIndicatorView
  void RecordIndicatorChanged(bool red) override;
  void SequenceRecordingChanged(bool recording) override;

  // How the frame lies in img_screen (fit or zoom, pan): the one mapping between view and frame
  // coordinates, used by the picture, the marks, the guides and every click.
  const TViewTransform& ViewMapping() const { return ScreenMapping; }
  // A zoom step (Fit, 1:1, 2x, 4x) with the frame point under anchor (img_screen coordinates)
  // staying put; kept in the settings as ViewZoom.
  void SetViewZoom(TViewZoom zoom, std::optional<QPointF> anchor = std::nullopt);
  void ZoomViewIn(std::optional<QPointF> anchor = std::nullopt);
  void ZoomViewOut(std::optional<QPointF> anchor = std::nullopt);

  // The histogram and the focus magnifier windows (nullptr until first opened; owned by this
  // window, hidden when closed).
  Tfrm_HistogramDLG* HistogramDialog() const { return HistogramWindow; }
  Tfrm_MagnifierDLG* MagnifierDialog() const { return MagnifierWindow; }
  // The frame point the magnifier shows: the chosen one, the target's centre, or the frame's
  // centre; where names which ("chosen", "target", "centre").
  QPoint MagnifierCentre(QString* where = nullptr) const;

  // The window's keys: the button whose hint names the key (nullptr: none), the key as
  // QKeySequence reads it, what it does (for the manual and the tests).
  struct TKeyBinding {
    const char* Button;
    const char* Key;
    const char* Action;
  };
  static const std::vector<TKeyBinding>& KeyBindings();

  // Shown and hidden geometry of pnl_Capture ("Preview Wnd").
  static constexpr QRect kPreviewShown{548, 300, 321, 256};
  static constexpr QRect kPreviewStrip{708, 580, 161, 20};
  // The preview rectangle every source gets inside pnl_Capture.
  static constexpr QRect kPreviewRect{1, 16, 320, 240};
  static constexpr int kOptionButtonDelayMs = 500;

 protected:
  // FormClose: saves the capture settings.
  void closeEvent(QCloseEvent* event) override;
  // A switch of the palette draws the logo again.
  bool event(QEvent* event) override;

 private:
  // --- start-up (main_form.cpp)
  // FormCreate's installation steps: true for the normal start.
  bool CheckInstallation(const TFolderResolver& folders);
  void ConnectSources();
  void LoadSettings(const TFolderResolver& folders);
  void ProcessFrame(int32_t Width, int32_t Height, uint32_t FourCC, const uint8_t* Data,
                    uint32_t Size);

  // --- layout (main_form_design.cpp)
  void BuildCaptureStrip();
  void BuildProcessedFrame();
  void BuildPreviewPanel();
  void BuildToolColumn();
  void BuildStatusStrip();
  void BuildReferenceStrip();
  void BuildDecorations();

  // --- device list (main_form_devices.cpp)
  void ConnectDeviceList();
  // The sources' dialog parents, with the queue's raw-format choice bound to the settings.
  TzelDialogParents DialogParents();
  // Hands the settings' 16-bit shift and debayering to the queue.
  void ApplyRawDecodeSettings();
  void FillDeviceList();
  void btn_RefreshDevicesClick();
  void cb_DevicesChange(int index);
  void btn_CaptureSourceClick();
  void btn_CaptureFormatClick();
  // Shows the two settings buttons for the dialogs the open device offers, or hides both.
  void ShowSettingsButtons(bool show);
  void ShowSourceError(const std::string& message);
  // What the open device delivers, in the status line (nothing while no device is open).
  void RefreshDeviceInfo();

  // --- option buttons, help, guides (main_form_options.cpp)
  void ConnectOptionButtons();
  // Every option button click: disable, act on the new state, start the re-enable timer.
  void OptionButtonClicked(TzelOptionButton* button, const std::function<void(bool)>& act);
  void btn_ShowCaptureWindowClick(bool down);
  void btn_FrameInformationClick(bool down);
  // The performance counters window and the SIMD switch of the filter graph.
  void btn_PerformanceCountersClick(bool down);
  void btn_UseSIMDClick(bool down);
  void tmr_optionbuttonsTimer();
  void btn_helpClick();
  void Image12Click();
  void ckb_OverlayChange();

  // --- histogram, magnifier, night mode (main_form_view.cpp)
  void BuildViewOptions();
  void ConnectViewOptions();
  void btn_HistogramClick(bool down);
  void btn_MagnifierClick(bool down);
  void btn_NightModeClick(bool on);
  // The histogram and the magnifier from the frame shown, while they are shown: at most every
  // Tfrm_HistogramDLG::kRefreshMs unless now.
  void UpdateViewWindows(bool now = false);
  // The histogram's count is done (tmr_HistogramResult looks every 2 ms), or the display frame
  // is about to change (the next frame): the counts are taken, shown, and the helpers free.
  void tmr_HistogramResultTimer();
  void FinishHistogram();
  // Moves a tool window (before it is first shown) where it covers none of this window's
  // controls and no other shown tool window: beside this window on the right or the left, top
  // pixels below its top, or below it, whichever the screen has room for; else over a corner of
  // the picture (bottom left first: the frame information and the zoom sit at the top, the
  // preview at the bottom right), never over the tool column or the option row. Called once per
  // tool window, so a window the user moved stays where the user put it.
  void PlaceBeside(QWidget* tool, int top);

  // --- keys (main_form_keys.cpp)
  void ConnectKeys();

  // --- tool column (main_form_capture.cpp)
  void ConnectCaptureButtons();
  void btn_CaptureClick();
  void btn_MotionCapturePlayClick();
  void btn_MotionCaptureStopClick();
  void btn_CaptureSettingsClick();
  void btn_CaptureTextsClick();

  // --- SER recording (main_form_recording.cpp)
  void BuildRecordingReadout();
  // Starts the recording the settings choose; the refusal to report, or nothing.
  std::optional<std::string> StartSerRecording();
  // Ends the running recording: joins its writer, shows why it ended (kind: Notice for a
  // requested stop or a limit, CaptureRefusal for a failure), hides the readout. Nothing without
  // a recording.
  void EndSerRecording(const std::string& failure = {});
  void tmr_RecordingReadoutTimer();
  // The indicator and the play/stop buttons from the sequence's state and the SER recording's.
  void ShowRecordingState();
  // Repairs the recordings a crash cut short in the capture folder and says so.
  void RepairCutRecordings();

  // --- rates and drops (main_form_rates.cpp)
  void BuildRateReadout();
  TRateCounters ReadRateCounters() const;
  // A device was picked: the counts start from here.
  void ResetRates();
  void tmr_RatesTimer();

  // --- reference frames (main_form_references.cpp)
  void ConnectReferenceButtons();

  // --- tracking and the view's mapping (main_form_tracking.cpp)
  void ConnectTracking();
  void img_screenMouseMove(const QPoint& pos);
  void img_markerMouseMove(const QPoint& globalPos);
  void img_markerClick();
  // Places the selection mark for the frame pixel under the pointer.
  void PlaceSelectionMarker(const QPoint& framePixel, bool centred);
  // The marks, the guides, the picture and the zoom caption after the mapping changed.
  void ApplyViewMapping();
  void PanView(const QPointF& delta);
  // The pointer's place over img_screen, when it is there.
  std::optional<QPointF> PointerOverScreen() const;

  // State. Declaration order is destruction order reversed: the sources go before the queue and
  // the capture controller they feed, the control panels before the widgets holding them.
  TCaptureErrorLabel ErrorLabel{*this};
  TFrameProcessor Queue;
  TOrvistaSettings CaptureSettings;
  TCaptureController CaptureControl{CaptureSettings, *this, ErrorLabel};
  std::string SettingsFileName;
  bool SaveSettingsAtClose = false;
  // The process-wide setup engine, held from start-up to destruction.
  TzelSetup* Setup = nullptr;
  bool NormalStart = false;
  int StartupExit = 0;
  std::unique_ptr<Tfrm_ControlPanelsView> ControlPanels;
  // lbl_Status in the bottom bar (made here, owned by the bar): outlives the sources, whose
  // errors it shows while they stop.
  TStatusLine StatusLine{Frame().BottomBar()};
  TzelSourceSet SourceSet;

  // SER recording: the running session (destroyed before the sources: the tap is unset first),
  // what the last frame event delivered (the camera recording's format), the indicator and
  // button states the capture controller asked for, the readout's last look.
  std::unique_ptr<record::TRecordingSession> SerSession;
  record::TSourceFormat LastFrameFormat;
  bool FrameSeen = false;
  bool ControllerIndicatorRed = false;
  bool SequenceRunning = false;
  uint64_t SourceLostAtStart = 0;
  uint64_t SourceLostReported = 0;
  uint64_t ReadoutOffered = 0;
  int64_t ReadoutArrival = 0;
  double ReadoutFps = -1;
  QTimer tmr_RecordingReadout;

  // The rate readout: the meter, its clock and timer, the source picked last (its counts stay
  // readable after it stopped; the sources outlive every reading), the ring-full drops of the
  // recordings that ended since the pick.
  TRateMeter Rates;
  QElapsedTimer RateClock;
  QTimer tmr_Rates;
  const TzelAbstractVideoAquisitionLayer* RateSource = nullptr;
  uint64_t RingFullEnded = 0;
  QLabel* lbl_Rates = nullptr;

  // The histogram and magnifier windows, the last counts, their refresh clock, the magnifier's
  // chosen point.
  Tfrm_HistogramDLG* HistogramWindow = nullptr;
  Tfrm_MagnifierDLG* MagnifierWindow = nullptr;
  THistogram HistogramCounts;
  // Counts on helper threads; created when the histogram is first shown, its threads joined
  // before the window goes (and a count finished before the queue changes the display frame).
  std::unique_ptr<THistogramCounter> HistogramCounter;
  bool HistogramMono = false;
  QTimer tmr_HistogramResult;
  QElapsedTimer ViewWindowsClock;
  // The camera-frame histogram: counted from the frame the source hands ProcessFrame, at most
  // every Tfrm_HistogramDLG::kRefreshMs (at once after a change of the choice).
  QElapsedTimer CameraHistogramClock;
  void CountCameraHistogram(int32_t width, int32_t height, uint32_t fourcc, const uint8_t* data,
                            uint32_t size);
  std::optional<QPoint> MagnifierChosen;

  // The view's mapping and the frame positions (top-left pixels) of the three marks.
  TViewTransform ScreenMapping;
  QPoint MarkerFrame{320 - 32, 240 - 32};
  QPoint TargetFrame;
  QPoint TrackerFrame;

  // Widgets (children of the frame's client area unless noted).
  TzelTitledPanel* pnl_CaptureSettings = nullptr;
  TzelImageButton* btn_RefreshDevices = nullptr;
  TzelDeviceListBox* cb_Devices = nullptr;
  TzelImageButton* btn_CaptureSource = nullptr;
  TzelImageButton* btn_CaptureFormat = nullptr;
  TzelOptionButton* btn_ShowCaptureWindow = nullptr;
  TzelOptionButton* btn_FrameInformation = nullptr;
  TzelOptionButton* btn_PerformanceCounters = nullptr;
  TzelOptionButton* btn_UseSIMD = nullptr;
  TzelImageButton* btn_help = nullptr;
  // Beside the four option buttons: the histogram and the focus magnifier windows.
  TzelOptionButton* btn_Histogram = nullptr;
  TzelOptionButton* btn_Magnifier = nullptr;
  QTimer tmr_optionbuttons;
  QLabel* lbl_VersionNumber = nullptr;

  QWidget* pnl_Processed = nullptr;
  TScreenImage* img_screen = nullptr;
  TGuidesLayer* img_overlay = nullptr;
  // The zoom in the picture's top right corner ("Fit 33%", "1:1", "2x", "4x").
  QLabel* lbl_Zoom = nullptr;
  TMarkerPicture* img_marker = nullptr;
  TMarkerPicture* img_target = nullptr;
  TMarkerPicture* img_tracker = nullptr;
  QLabel* lbl_FocusFactor_Caption = nullptr;
  QLabel* lbl_FocusFactor = nullptr;
  std::array<QLabel*, 3> lbl_Peak_Caption = {};
  std::array<QLabel*, 3> lbl_Peak = {};
  QLabel* lbl_CaptureError = nullptr;
  QLabel* lbl_RecordingReadout = nullptr;

  TzelTitledPanel* pnl_Capture = nullptr;

  QWidget* pnl_sidepnl = nullptr;
  TRecordIndicator* shp_Record = nullptr;
  TzelImageButton* btn_CaptureSettings = nullptr;
  TzelImageButton* btn_Capture = nullptr;
  TzelImageButton* btn_MotionCapturePlay = nullptr;
  TzelImageButton* btn_MotionCaptureStop = nullptr;
  QCheckBox* ckb_CaptureTexts = nullptr;
  TzelImageButton* btn_CaptureTexts = nullptr;
  QCheckBox* ckb_Overlay = nullptr;
  TzelImageButton* Image12 = nullptr;
  QLabel* lbl_TargetView = nullptr;
  TTemplateView* img_targetview = nullptr;
  // Night mode: the whole theme deep red on black.
  TzelOptionButton* btn_NightMode = nullptr;

  QWidget* pnl_status = nullptr;
  QLabel* lbl_FrameCount = nullptr;
  QLabel* lbl_CapturePath = nullptr;

  QWidget* pnl_correctionframes = nullptr;
  std::array<TzelImageButton*, 4> ReferenceButtons = {};
};

}  // namespace orvista
