// Program entry: the application and its title, the video sources and the main window. The main
// window's start-up may end the program before it is shown (setup wizard, installation messages);
// otherwise the message loop runs until the main window closes.
//
// "Orvista --update-installation" (what ./run.sh runs after a build) shows no window: it installs
// the running program over the recorded installation, prints the installed program's path and
// ends with 0, or prints why not and ends with 1.
//
// "Orvista --repair <file.ser>" shows no window either: it mends a SER recording cut short by a
// crash or a power loss (the frame count rebuilt from the file's size, a partial last frame cut
// off), prints what it did and ends with 0, or prints why it could not and ends with 1.
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "app/installation_update.h"
#include "app/main_form.h"
#include "app/program_sources.h"
#include "folders/folder_resolver.h"
#include "product_info.h"
#include "record/ser_repair.h"
#include "setup/zel_setup.h"
#include "theme/theme.h"

namespace {

int RunUpdateInstallation(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // the setup files are Qt resources; no display needed
  orvista::TzelSetup& setup = orvista::TzelSetup::Acquire();
  orvista::PrepareSetupEngine(setup, orvista::TFolderResolver::ForCurrentProcess());
  const orvista::TInstallationUpdate update = orvista::UpdateInstallation(setup);
  orvista::TzelSetup::Release();
  if (!update.Done) {
    std::fprintf(stderr, "Orvista: %s\n", update.Error.c_str());
    return 1;
  }
  std::printf("%s\n", update.ProgramPath.c_str());
  return 0;
}

int RunRepair(const char* path) {
  const orvista::record::TRepairResult r = orvista::record::RepairSerFile(path);
  if (!r.Ok) {
    std::fprintf(stderr, "Orvista: %s\n", r.Error.c_str());
    return 1;
  }
  if (r.Changed) {
    std::printf("Repaired \"%s\": %d frames, %llu bytes cut off\n", path, r.Frames,
                static_cast<unsigned long long>(r.RemovedBytes));
  } else {
    std::printf("\"%s\" needs no repair: %d frames\n", path, r.Frames);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], orvista::kUpdateInstallationOption) == 0)
    return RunUpdateInstallation(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--repair") == 0) return RunRepair(argv[2]);

  QApplication app(argc, argv);
  QApplication::setOrganizationName(QString::fromLatin1(orvista::product::kMaker));
  QApplication::setApplicationName(QString::fromLatin1(orvista::product::kName));
  QApplication::setApplicationDisplayName(
      QString::fromLatin1(orvista::Tfrm_MainForm::kApplicationTitle));
  QApplication::setApplicationVersion(QString::fromLatin1(orvista::product::kVersion));
  // Palette, font and style sheet for every window, Qt's own dialogs, pop-ups and tool tips.
  orvista::TzelTheme::InstallApplicationTheme();

  orvista::Tfrm_MainForm window(orvista::CreateProgramSources(),
                                orvista::TFolderResolver::ForCurrentProcess());
  if (!window.StartupContinues()) return window.StartupExitCode();
  window.show();
  return QApplication::exec();
}
