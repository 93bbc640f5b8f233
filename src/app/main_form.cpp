#include "app/main_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <ctime>

#include "app/device_list_box.h"
#include "app/installation_update.h"
#include "app/screen_widgets.h"
#include "controls/control_panels_view.h"
#include "controls/filters_dlg.h"
#include "controls/overlay_color_dlg.h"
#include "controls/red_blue_shift_dlg.h"
#include "folders/folder_resolver.h"
#include "pipeline/histogram_counter.h"
#include "product_info.h"
#include "setup/setup_dlg.h"
#include "setup/zel_setup.h"
#include "theme/image_button.h"
#include "theme/themed_dialogs.h"
#include "theme/titled_panel.h"

namespace orvista {

namespace {

// Processor time of the calling thread, in milliseconds.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

Tfrm_MainForm::Tfrm_MainForm(TzelSourceSet sources, const TFolderResolver& folders)
    : Queue(*this, *this, ErrorLabel), SourceSet(std::move(sources)) {
  setObjectName(QStringLiteral("frm_MainForm"));
  setWindowTitle(QString::fromLatin1(product::kName));
  move(252, 127);
  resize(943, 644);

  BuildDecorations();
  BuildCaptureStrip();
  BuildProcessedFrame();
  BuildPreviewPanel();
  BuildToolColumn();
  BuildViewOptions();
  BuildStatusStrip();
  BuildReferenceStrip();
  BuildRecordingReadout();
  BuildRateReadout();

  // Only the installed copy of this release starts; every other case ends here.
  NormalStart = CheckInstallation(folders);
  if (!NormalStart) return;

  // The settings first: a source may keep a setting of its own there (the INDI server).
  LoadSettings(folders);
  // The sources, their previews in pnl_Capture, their dialogs and the device list; no device is
  // opened.
  ConnectSources();
  FillDeviceList();
  // The queue at 640 x 480 with a one-frame stacking ring; the capture steps go through the
  // capture controller.
  Queue.ResizeProcessing(640, 480);
  Queue.RebuildStackRing(1);
  Queue.BindCaptureSteps(
      [this](QImage& screen) { CaptureControl.StampTexts(screen); },
      [this](const QImage& screen) {
        CaptureControl.CaptureStep(screen);
        if (SerSession && SerSession->Kind() == record::TRecordingSession::TKind::ProcessedFrames)
          SerSession->PushScreen(reinterpret_cast<const uint32_t*>(screen.constBits()),
                                 screen.width(), screen.height(), TapTicksNowUtc());
      });
  Queue.SetCaptureTexts(ckb_CaptureTexts->isChecked());

  RepairCutRecordings();

  // Initial display state.
  lbl_FrameCount->setText(QStringLiteral("0"));
  lbl_CapturePath->setText(QString::fromStdString(CaptureSettings.CapturePath));
  lbl_FocusFactor->setText(QStringLiteral("0"));
  for (QLabel* peak : lbl_Peak) peak->setText(QStringLiteral("0/0"));
  btn_MotionCapturePlay->show();
  btn_MotionCaptureStop->hide();

  ControlPanels = Tfrm_ControlPanelsView::CreateControlPanels(
      Client(), 6, 76, 16,
      [this](int32_t code, int32_t value, bool& accept) {
        Queue.SetProcessingSwitch(code, value, accept);
      },
      [this](const ChannelAdjustment& r, const ChannelAdjustment& g, const ChannelAdjustment& b) {
        Queue.SetOverlayAdjustments(r, g, b);
      },
      [this](const ConvolutionFilter& filter, bool r, bool g, bool b) {
        Queue.SetConvolutionFilter(filter, r, g, b);
      },
      [this](int32_t rx, int32_t ry, int32_t bx, int32_t by) {
        Queue.SetChannelShift(rx, ry, bx, by);
      });
  // The "Signal Alteration" panel's three buttons open the tool dialogs, owned by this window.
  ControlPanels->ShowColourOverlayDialog = [this](const TOverlayChangeHandler& onChange) {
    orvista::ShowColourOverlayDialog(this, onChange);
  };
  ControlPanels->ShowFilterDialog = [this](const TFilterChangeHandler& onChange) {
    orvista::ShowFilterDialog(this, onChange);
  };
  ControlPanels->ShowRedBlueShiftDialog = [this](const TShiftChangeHandler& onChange) {
    orvista::ShowRedBlueShiftDialog(this, onChange);
  };

  ConnectDeviceList();
  ConnectOptionButtons();
  ConnectCaptureButtons();
  ConnectReferenceButtons();
  ConnectTracking();
  ConnectViewOptions();
  ConnectKeys();
  // The preview panel lies over the processed frame's lower right corner.
  pnl_Capture->raise();
}

Tfrm_MainForm::~Tfrm_MainForm() {
  // No device may deliver into a queue or a window that is going away, and no camera-graph
  // callback may reach a destroyed source: stop every open device, then destroy the sources.
  // A recording ends first: its tap leaves the source, its file is completed.
  if (SerSession) {
    if (SerSession->Kind() == record::TRecordingSession::TKind::CameraFrames && SetSourceFrameTap)
      SetSourceFrameTap(nullptr);
    SerSession.reset();
  }
  SourceSet.StopAll();
  if (Setup) TzelSetup::Release();
  // The histogram's helper threads are joined here, not after the window's widgets went.
  HistogramCounter.reset();
}

bool Tfrm_MainForm::CheckInstallation(const TFolderResolver& folders) {
  // The engine with vendor, application name and the three setup files beside the program.
  Setup = &TzelSetup::Acquire();
  PrepareSetupEngine(*Setup, folders);
  lbl_VersionNumber->setText(lbl_VersionNumber->text() + QString::fromStdString(Setup->Version));
  lbl_VersionNumber->adjustSize();

  // The messages come before the window is ever shown: they have no owner.
  const QString title = QString::fromLatin1(kApplicationTitle);
  int32_t state = 0;
  try {
    state = Setup->CheckInstallation();
  } catch (const TSetupError& e) {
    ShowThemedMessage(
        nullptr, QMessageBox::Critical, title,
        QStringLiteral("The installation record %1 cannot be read: %2\n\nUninstall the program "
                       "or remove that file, then start the program again.")
            .arg(QString::fromStdString(Setup->SetupDataPath() + "/setup.xml"),
                 QString::fromStdString(e.what())));
    StartupExit = 1;
    return false;
  }

  switch (state) {
    case 0:
      ShowSetupWizard();
      return false;
    case 1:
      ShowThemedMessage(nullptr, QMessageBox::Critical, title,
                        title + QStringLiteral(" has determined that a different version of "
                                               "the software is already installed."));
      return false;
    case 2:
      ShowThemedMessage(nullptr, QMessageBox::Information, title,
                        QStringLiteral("Please uninstall the previous version before updating"));
      return false;
    case 3: {
      // The recorded folder as the installer got it (path macros expanded).
      if (IsInstalledFolder(Setup->ExpandPathMacros(Setup->InstallPath), Setup->ExePath))
        return true;
      ShowThemedMessage(
          nullptr, QMessageBox::Information, title,
          QStringLiteral("The software is already installed on your system. If you wish to repair "
                         "it, uninstall it first from the Control Panel."));
      return false;
    }
    case 4:
      ShowThemedMessage(
          nullptr, QMessageBox::Information, title,
          QStringLiteral("A more up to date version is already installed on your system"));
      return false;
    default:
      return true;
  }
}

void Tfrm_MainForm::ConnectSources() {
  // The panel's native window is the preview parent every source places its surface in.
  const auto previewParent = static_cast<TNativeWindow>(pnl_Capture->winId());
  for (int i = 0; i < SourceSet.Count(); ++i) {
    TzelAbstractVideoAquisitionLayer& source = SourceSet.At(i);
    source.RefreshDevices();
    source.SetPreviewWindow(previewParent, kPreviewRect.left(), kPreviewRect.top(),
                            kPreviewRect.width(), kPreviewRect.height());
    source.SetOnError([this](const std::string& message) { ShowSourceError(message); });
    source.SetOnNotice(
        [this](const std::string& message) { StatusLine.Raise(TStatusKind::Notice, message); });
    source.SetOnFrame([this](int32_t w, int32_t h, uint32_t fourcc, const uint8_t* data,
                             uint32_t size) { ProcessFrame(w, h, fourcc, data, size); });
  }
  SourceSet.InstallDialogs(DialogParents());
  // A recording of camera frames listens on the open source's tap; a tap is never left on a
  // source that is not the open one.
  SetSourceFrameTap = [this](TzelFrameTap* tap) {
    TzelAbstractVideoAquisitionLayer* open = SourceSet.OpenSource();
    for (int i = 0; i < SourceSet.Count(); ++i) {
      TzelAbstractVideoAquisitionLayer& source = SourceSet.At(i);
      source.SetFrameTap(&source == open ? tap : nullptr);
    }
  };
  SourceLostFrames = [this]() -> uint64_t {
    const TzelAbstractVideoAquisitionLayer* open = SourceSet.OpenSource();
    return open ? open->TapDroppedCount() : 0;
  };
}

void Tfrm_MainForm::LoadSettings(const TFolderResolver& folders) {
  TStartupSettings start = LoadStartupSettings(folders);
  CaptureSettings = std::move(start.Settings);
  SettingsFileName = std::move(start.FileName);
  SaveSettingsAtClose = start.SaveAtClose;
  ApplyRawDecodeSettings();
  // The user must get to read where the file went: it stays for the session.
  StatusLine.Raise(TStatusKind::SettingsFile, start.Error);
}

void Tfrm_MainForm::ProcessFrame(int32_t Width, int32_t Height, uint32_t FourCC,
                                 const uint8_t* Data, uint32_t Size) {
  const double start = ThreadCpuMs();
  // The histogram's helpers read the display frame: they finish before the queue changes it.
  FinishHistogram();
  CountCameraHistogram(Width, Height, FourCC, Data, Size);
  LastFrameFormat = {Width, Height, FourCC};
  FrameSeen = true;
  Queue.ProcessFrame(Width, Height, FourCC, Data, Size);
  ProcessFrameCpuMs += ThreadCpuMs() - start;
  ++FramesHandled;
  // The description follows what arrives: a new format or size changes the source's text.
  RefreshDeviceInfo();
}

void Tfrm_MainForm::closeEvent(QCloseEvent* event) {
  if (SaveSettingsAtClose) {
    try {
      SaveSettings(SettingsFileName, CaptureSettings);
    } catch (const TSettingsError& e) {
      // The window is going away: a message box is the one place left to tell the user.
      ShowThemedMessage(this, QMessageBox::Warning, windowTitle(),
                        QString::fromStdString(e.what()));
    }
  }
  TzelThemedForm::closeEvent(event);
}

void Tfrm_MainForm::FrameCountChanged(uint64_t count) {
  lbl_FrameCount->setText(QString::number(count));
}

void Tfrm_MainForm::ScreenResized(int32_t width, int32_t height) {
  // img_screen keeps its 640 x 480; the mapping shows the new frame in it.
  ScreenMapping.SetFrameSize(QSize(std::max(0, width), std::max(0, height)));
  // The guides follow the new size while they are switched on.
  if (ckb_Overlay->isChecked()) ckb_OverlayChange();
  ApplyViewMapping();
}

void Tfrm_MainForm::ScreenUpdated() {
  img_screen->update();
  UpdateViewWindows();
}

void Tfrm_MainForm::StopSources() { SourceSet.StopAll(); }

void Tfrm_MainForm::ReportError(const std::string& message) {
  StatusLine.Raise(TStatusKind::StageError, message);
}

void Tfrm_MainForm::ClearError() { StatusLine.Clear(TStatusKind::StageError); }

void Tfrm_MainForm::ProgressiveCountChanged(int32_t count) {
  if (ControlPanels) ControlPanels->ShowPanelValue(kSwitchProgressiveCountDisplay, count);
}

void Tfrm_MainForm::FocusFactorChanged(const std::string& text) {
  lbl_FocusFactor->setText(QString::fromStdString(text));
}

void Tfrm_MainForm::ShowCaptureError(const std::string& text) {
  lbl_CaptureError->setText(QString::fromStdString(text));
  lbl_CaptureError->show();
  lbl_CaptureError->raise();
}

void Tfrm_MainForm::HideCaptureError() { lbl_CaptureError->hide(); }

}  // namespace orvista
