// Runs the main window with the program's real sources and the performance counters window open,
// or saves a picture of the screen with both:
//   perf_counters_demo /tmp/perf.png ["device name"] [seconds] [simd]
// picks the named device (the sky simulator when none is named), presses "Perf Counters" (and
// "Use SIMD" with "simd"), lets frames run for the given time (3 s by default) and saves the
// screen.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include "app/main_form.h"
#include "app/program_sources.h"
#include "theme/option_button.h"
#include "theme/theme.h"
#include "diagnostics/perf_counters_dlg.h"
#include "installed_home.h"

int main(int argc, char** argv) {
  using namespace orvista;
  QApplication app(argc, argv);
  app.setStyleSheet(TzelTheme::StyleSheet());
  QTemporaryDir home;
  const TFolderResolver folders = test::InstalledHome(home.path().toStdString());
  Tfrm_MainForm window(CreateProgramSources(), folders);
  window.show();

  const QString wanted =
      argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("Orvista Sky Simulator");
  auto* devices = window.findChild<QComboBox*>(QStringLiteral("cb_Devices"));
  const int index = devices->findText(wanted);
  if (index < 0) {
    fprintf(stderr, "no device named %s\n", qPrintable(wanted));
    return 1;
  }
  devices->setCurrentIndex(index);
  emit devices->activated(index);
  window.findChild<TzelOptionButton*>(QStringLiteral("btn_PerformanceCounters"))->click();
  if (argc > 4 && QByteArray(argv[4]) == "simd")
    window.findChild<TzelOptionButton*>(QStringLiteral("btn_UseSIMD"))->click();
  if (Tfrm_PerfCountersDLG* perf = PerfCountersWindow())
    perf->move(window.x() + 360, window.y() + 300);
  if (argc < 2) return QApplication::exec();

  const int seconds = argc > 3 ? std::atoi(argv[3]) : 3;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < seconds * 1000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  const QPixmap shot = window.screen()->grabWindow(0);
  return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
