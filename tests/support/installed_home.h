// A home of its own for the demo programs: the running executable counts as the installed copy
// there, so the main window starts normally with default settings, whatever the user's own home
// holds.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "folders/folder_resolver.h"
#include "product_info.h"
#include "setup/zel_setup.h"

namespace orvista::test {

// Writes the installation record for the running executable's folder under home and answers the
// folders of that home.
inline TFolderResolver InstalledHome(const std::string& home) {
  const std::string exe = TFolderResolver::ForCurrentProcess().ExecutablePath();
  const TFolderResolver folders({{{"HOME", home}}, exe});
  const TSetupDescription record{product::kMaker, product::kName, "Orvista", product::kVersion,
                                 folders.ExecutableFolder()};
  const std::string setupFolder = folders.ApplicationData() + "/zelnora/Orvista";
  std::filesystem::create_directories(setupFolder);
  std::ofstream(setupFolder + "/setup.xml", std::ios::binary) << SetupXmlText(record);
  return folders;
}

}  // namespace orvista::test
