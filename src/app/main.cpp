// Program entry: the application and its title, the video sources and the main window. The main
// window's start-up may end the program before it is shown (setup wizard, installation messages);
// otherwise the message loop runs until the main window closes.
#include <QApplication>

#include "app/main_form.h"
#include "app/program_sources.h"
#include "controls/theme/theme.h"
#include "platform/folders/folder_resolver.h"
#include "product_info.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QString::fromLatin1(orvista::product::kMaker));
  QApplication::setApplicationName(QString::fromLatin1(orvista::product::kName));
  QApplication::setApplicationDisplayName(
      QString::fromLatin1(orvista::Tfrm_MainForm::kApplicationTitle));
  QApplication::setApplicationVersion(QString::fromLatin1(orvista::product::kVersion));
  // Tool tips are top-level windows of their own: they take the theme from the application.
  app.setStyleSheet(orvista::TzelTheme::StyleSheet());

  orvista::Tfrm_MainForm window(orvista::CreateProgramSources(),
                                orvista::TFolderResolver::ForCurrentProcess());
  if (!window.StartupContinues()) return window.StartupExitCode();
  orvista::InstallSourceDialogs(window);
  window.show();
  return QApplication::exec();
}
