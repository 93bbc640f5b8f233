// Runs the main window with the program's real sources, or saves a picture of it:
//   main_form_demo /tmp/window.png ["device name"] [seconds] [stacking]
// picks the named device (the sky simulator when none is named), lets it run for the given time
// (3 s by default) and saves what the screen shows of the window, the sources' own preview
// windows included. "stacking" opens the "Signal Stacking" panel first; "list" shows the device
// list open; "tools" opens the colour overlay and filter dialogs beside the window, with the
// sharpen preset applied to the running frames; "record" records SER video of the camera's
// frames for the given time (into a temporary folder) and takes the picture while it runs.
// The view's modes run the simulator at 1920 x 1080 and take the window with its view windows:
// "fit1080" with the histogram open, "zoom" zoomed 2x, "loupe" with the focus magnifier on the
// target, "night" in night mode with the histogram.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include "app/main_form.h"
#include "app/program_sources.h"
#include "capture/dx_video_source.h"
#include "controls/control_panels_view.h"
#include "installed_home.h"
#include "output/orvista_settings.h"
#include "theme/theme.h"

int main(int argc, char** argv) {
  using namespace orvista;
  QApplication app(argc, argv);
  app.setStyleSheet(TzelTheme::StyleSheet());
  // A home of its own, where the demo counts as installed in the folder it runs from: the window
  // starts normally, with default settings, whatever the user's own home holds.
  QTemporaryDir home;
  const TFolderResolver folders = test::InstalledHome(home.path().toStdString());
  const bool record = argc > 4 && QByteArray(argv[4]) == "record";
  if (record) {
    // Settings as a user leaves them: SER video of camera frames into a folder of the demo's.
    TOrvistaSettings settings = DefaultSettings(folders);
    settings.CapturePath = home.path().toStdString();
    settings.RecordingKind = kRecordingSerCameraFrames;
    SaveSettings(SettingsFilePath(SettingsFolder(folders)), settings);
  }
  Tfrm_MainForm window(CreateProgramSources(), folders);
  window.show();
  if (argc < 2) return QApplication::exec();

  const QString wanted =
      argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("Orvista Sky Simulator");
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 3;
  if (argc > 4 && QByteArray(argv[4]) == "stacking")
    window.Panels().OpenPanel(TControlPanel::SignalStacking);
  auto* devices = window.findChild<QComboBox*>(QStringLiteral("cb_Devices"));
  const int index = devices->findText(wanted);
  if (index < 0) {
    fprintf(stderr, "no device named %s\n", qPrintable(wanted));
    return 1;
  }
  devices->setCurrentIndex(index);
  emit devices->activated(index);
  QElapsedTimer t;
  t.start();
  if (record) {
    while (t.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    window.findChild<QAbstractButton*>(QStringLiteral("btn_MotionCapturePlay"))->click();
  }
  while (t.elapsed() < seconds * 1000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  const QByteArray mode = argc > 4 ? QByteArray(argv[4]) : QByteArray();
  if (mode == "fit1080" || mode == "zoom" || mode == "loupe" || mode == "night") {
    window.move(0, 0);
    auto* graph = dynamic_cast<TzelDXVideoAquisitionLayer*>(window.Sources().OpenSource());
    if (!graph) return 1;
    graph->SetPinDialog(
        [](const std::vector<gstgraph::TGstCaptureFormat>& formats, int32_t& chosen) {
          for (size_t i = 0; i < formats.size(); ++i)
            if (formats[i].Width == 1920 && formats[i].Label().find("YUY2") == 0 &&
                formats[i].FpsNum == 30)
              chosen = static_cast<int32_t>(i);
          return chosen >= 0;
        });
    graph->ShowSettingsDialogByName("Video Capture Pin");
    const auto run = [&t](int ms) {
      t.restart();
      while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
      }
    };
    run(1500);
    const auto click = [&window](const char* name) {
      window.findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
      QApplication::processEvents();
    };
    if (mode == "zoom") window.SetViewZoom(TViewZoom::Two, QPointF(320, 240));
    if (mode == "loupe") {
      // The planet in the middle as the target, tracked, with the loupe on it.
      window.Processor().SelectTarget(960 - 32, 540 - 32);
      bool accept = true;
      window.Processor().SetProcessingSwitch(kSwitchTrackTarget, 1, accept);
      click("btn_Magnifier");
    } else {
      click("btn_Histogram");
    }
    if (mode == "night") click("btn_NightMode");
    run(1500);
    QRect area = window.frameGeometry();
    for (const char* name : {"frm_HistogramDLG", "frm_MagnifierDLG"}) {
      auto* dialog = window.findChild<QWidget*>(QString::fromLatin1(name));
      if (dialog && dialog->isVisible()) area |= dialog->frameGeometry();
    }
    const QPixmap shot =
        window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
  }
  if (argc > 4 && QByteArray(argv[4]) == "list") {
    devices->showPopup();
    QApplication::processEvents();
    QThread::msleep(300);
    QApplication::processEvents();
    // The list is a window of its own: take the whole screen around the window.
    const QPixmap shot =
        window.screen()->grabWindow(0, window.x(), window.y(), window.width(), window.height());
    return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
  }
  if (argc > 4 && QByteArray(argv[4]) == "tools") {
    const auto click = [&window](const char* name) {
      window.findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
      QApplication::processEvents();
    };
    window.move(0, 0);
    window.Panels().OpenPanel(TControlPanel::SignalAlteration);
    click("btn_ColorOverlay");
    click("btn_Filters");
    // The preset and "Apply Filter" reach the queue; the switch filters the running frames.
    window.findChild<QAction*>(QStringLiteral("mi_Sharpen"))->trigger();
    click("btn_SetFilter");
    click("ckb_ApplyFilter");
    QRect area = window.frameGeometry();
    const struct {
      const char* Name;
      QPoint At;
    } dialogs[] = {{"frm_FiltersDLG", {600, 430}}, {"frm_OverlayColorDLG", {960, 60}}};
    for (const auto& d : dialogs) {
      auto* dialog = window.findChild<QWidget*>(QString::fromLatin1(d.Name));
      dialog->move(d.At);
      area |= dialog->frameGeometry();
    }
    t.restart();
    while (t.elapsed() < 1500) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
    }
    const QPixmap shot =
        window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
  }
  const QPixmap shot = window.screen()->grabWindow(window.winId());
  return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
