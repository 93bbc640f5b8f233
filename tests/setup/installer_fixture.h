// The installer tool as the setup engine runs it: a package folder like the engine's temporary
// setup folder, the built tool started with an argument list, folders under a sandbox.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/run_process.h"
#include "setup/setup_resources.h"
#include "setup/zel_setup.h"
#include "setup_sandbox.h"

namespace orvista::testing {

// Each test gets a fresh object and with it a newly written package folder. Tests rewrite the
// files beside the package between runs to act as an update, then check what the tool leaves in
// the sandbox.
class TInstallerFixture : public ::testing::Test {
 protected:
  TInstallerFixture() {
    Package = Box.Temp + "/zelnora/Orvista/Orvista.msi";
    Beside = Box.Temp + "/zelnora/Orvista";
    WriteFile(Package, SetupResource("Orvista")->toStdString());
    WriteFile(Beside + "/Orvista", "program 1");
    WriteFile(Beside + "/EULA.html", SetupResource("EULA")->toStdString());
    WriteFile(Beside + "/ReleaseNotes.txt", "notes 1");
    WriteSetupXml("/recorded");
    // Only a path, nothing is created here. It differs from the /recorded path in setup.xml, so
    // files found here show that TARGETDIR was followed.
    Target = Box.Home + "/.local/opt/zelnora/Orvista";
  }

  void WriteSetupXml(const std::string& installPath) {
    WriteFile(Beside + "/setup.xml",
              SetupXmlText({"zelnora", "Orvista", "Orvista", "1.0.0.0", installPath, true, true}));
  }

  TProcessResult Run(const std::vector<std::string>& arguments) {
    return RunProcess(ORVISTA_MSIEXEC_PATH, arguments);
  }
  // Separate from Install so that a test can start the tool its own way, say to kill it midway.
  // Menu true and desktop false give DOMENUSHORTCUT=1 and DODESKTOPSHORTCUT=0; neither is left
  // out.
  std::vector<std::string> InstallArguments(const std::string& target, bool menu,
                                            bool desktop) const {
    return {"/I",
            Package,
            "TARGETDIR=" + target,
            menu ? "DOMENUSHORTCUT=1" : "DOMENUSHORTCUT=0",
            desktop ? "DODESKTOPSHORTCUT=1" : "DODESKTOPSHORTCUT=0",
            "ALLUSERS=1"};
  }
  TProcessResult Install(const std::string& target, bool menu, bool desktop) {
    return Run(InstallArguments(target, menu, desktop));
  }
  // Names no target folder, so the tool has to learn what to remove from the record its install
  // left.
  TProcessResult Uninstall() { return Run({"/X", Package}); }

  std::string MenuEntry() const { return Box.Programs + "/zelnora-Orvista.desktop"; }
  std::string DesktopEntry() const { return Box.Desktop + "/zelnora-Orvista.desktop"; }

  TSetupSandbox Box;
  std::string Package, Beside, Target;
};

}  // namespace orvista::testing
