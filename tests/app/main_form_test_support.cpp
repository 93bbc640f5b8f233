/*
 * Builds a main window over scripted sources in a temporary home and drives it with synthetic
 * mouse events. The installation record is on disk before the window exists, because the Home
 * member is constructed ahead of the TScriptedWindow body. Waits for a condition go through
 * WaitFor, which keeps Qt's event loop running, so these helpers need a live QApplication and its
 * GUI thread.
 */
#include "main_form_test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <filesystem>

#include "product_info.h"
#include "setup/zel_setup.h"

namespace orvista::test {

// Polls about every 10 ms. The condition is asked once more after the loop, so one that comes true
// during the last wait still counts; done therefore runs at least twice and must be repeatable.
bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(10);
  return done();
}

TNamedSource::TNamedSource(const std::string& name, std::vector<std::string> devices,
                           std::vector<std::string>* log)
    : TScriptedVideoSource(std::move(devices)), Log(log) {
  SourceName = name;
}

TNamedSource::~TNamedSource() {
  // Log is not owned and must outlive the source, since even the destructor writes to it.
  if (Log) Log->push_back(SourceName + " destroyed");
}

void TNamedSource::CloseDevice(int32_t index) {
  TScriptedVideoSource::CloseDevice(index);
  if (Log) Log->push_back(SourceName + " closed " + std::to_string(index));
}

void WriteInstallationRecord(const std::string& setupFolder, const std::string& installPath) {
  TSetupDescription record;
  record.Vendor = product::kMaker;
  record.ApplicationName = product::kName;
  record.ExeName = "Orvista";
  record.Version = product::kVersion;
  record.InstallPath = installPath;
  std::filesystem::create_directories(setupFolder);
  WriteBytes(setupFolder + "/setup.xml", SetupXmlText(record));
}

TTestHome::TTestHome() {
  std::filesystem::create_directories(SettingsFolder);
  // The settings folder is also the setup data folder.
  WriteInstallationRecord(SettingsFolder, Temp / "bin");
}

TScriptedWindow::TScriptedWindow(std::vector<std::string>* log) {
  auto cameras = std::make_unique<TNamedSource>(
      "Cameras", std::vector<std::string>{"Camera A", "Camera B"}, log);
  auto graph = std::make_unique<TNamedSource>("Graph", std::vector<std::string>{}, log);
  auto screens =
      std::make_unique<TNamedSource>("Screens", std::vector<std::string>{"Screen 1"}, log);
  // The raw pointers are taken before the moves below, after which the local unique_ptrs no longer
  // hold the sources.
  Cameras = cameras.get();
  Graph = graph.get();
  Screens = screens.get();
  TzelSourceSet sources;
  sources.Add(std::move(cameras));
  sources.Add(std::move(graph));
  sources.Add(std::move(screens));
  Window = std::make_unique<Tfrm_MainForm>(std::move(sources), Home.Folders);
  ShowAndWait(*Window);
}

void ShowAndWait(QWidget& window) {
  window.show();
  // windowHandle() is null until the native window exists. The result is dropped, so a window that
  // is never exposed only costs the 5 s default.
  WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
}

void Click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void PickDeviceWithMouse(Tfrm_MainForm& window, int row) {
  auto* box = Child<QComboBox>(window, "cb_Devices");
  Click(box);
  QAbstractItemView* view = box->view();
  WaitFor([&] { return view->isVisible(); });
  // The list ignores a release that comes within a double-click time of its opening.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  // visualRect() answers in viewport coordinates, hence the click goes to viewport() and not to
  // the view.
  const QRect item = view->visualRect(view->model()->index(row, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
  WaitFor([&] { return !view->isVisible(); });
}

void WhenDialogShows(const std::function<void(QWidget*)>& action) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  // Captures by value, as the timer fires after this function has returned. Call it before opening
  // the dialog, whose exec() would block the caller.
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) return;
    // Stopped before the action, which may run the event loop itself and would otherwise be
    // entered again 10 ms later.
    timer->stop();
    timer->deleteLater();
    action(dialog);
  });
  timer->start();
}

}  // namespace orvista::test
