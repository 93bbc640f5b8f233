// Fixtures of the main window tests: a window over scripted (or real) sources with its settings
// in a temporary home, and the user's gestures on it as real mouse and key events.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "output_test_support.h"
#include "folders/folder_resolver.h"
#include "scripted_source.h"

namespace orvista::test {

bool WaitFor(const std::function<bool()>& done, int ms = 5000);

// A scripted source with a name of its own; it writes what happens to it into an optional log.
class TNamedSource : public TScriptedVideoSource {
 public:
  TNamedSource(const std::string& name, std::vector<std::string> devices,
               std::vector<std::string>* log = nullptr);
  ~TNamedSource() override;
  void CloseDevice(int32_t index) override;

 private:
  std::vector<std::string>* Log;
};

// Writes setup.xml into setupFolder: this release of the program installed in installPath, as the
// installer leaves it.
void WriteInstallationRecord(const std::string& setupFolder, const std::string& installPath);

// A temporary home whose settings folder exists, so the window reads and writes Orvista.xml
// there, and where the program counts as installed in the folder it runs from (Temp/bin), so
// the window starts normally.
struct TTestHome {
  TTempFolder Temp;
  TFolderResolver Folders{{{{"HOME", Temp / "home"}}, Temp / "bin/Orvista"}};
  std::string SettingsFolder = Temp / "home/.local/share/zelnora/Orvista";
  TTestHome();
};

// Three scripted sources in the list's order: "Cameras" (two devices), "Graph" (none),
// "Screens" (one device), and the window over them, shown.
struct TScriptedWindow {
  TTestHome Home;
  TNamedSource* Cameras = nullptr;
  TNamedSource* Graph = nullptr;
  TNamedSource* Screens = nullptr;
  std::unique_ptr<Tfrm_MainForm> Window;
  explicit TScriptedWindow(std::vector<std::string>* log = nullptr);
};

// Shows the window and waits until it is on the screen.
void ShowAndWait(QWidget& window);

template <class W = QWidget>
W* Child(const QWidget& window, const char* name) {
  return window.findChild<W*>(QString::fromLatin1(name));
}

// A left click in the middle of widget.
void Click(QWidget* widget);
// Opens cb_Devices with the mouse and clicks the item in row.
void PickDeviceWithMouse(Tfrm_MainForm& window, int row);
// Geometry of a widget in its parent's coordinates.
inline QRect Geometry(const QWidget& window, const char* name) {
  const QWidget* w = Child(window, name);
  return w ? w->geometry() : QRect(-1, -1, -1, -1);
}
// Runs action as soon as a modal dialog is shown (action gets the dialog).
void WhenDialogShows(const std::function<void(QWidget*)>& action);

}  // namespace orvista::test
