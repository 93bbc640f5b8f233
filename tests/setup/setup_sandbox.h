// A temporary folder root standing in for the user's folders: HOME, XDG_DATA_HOME,
// XDG_CONFIG_HOME and TMPDIR point into it (TEMP and TMP are cleared), so the setup engine and the
// installer tool it starts both work under it and never touch the real home.
#pragma once

#include <QTemporaryDir>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvista::testing {

class TSetupSandbox {
 public:
  TSetupSandbox();
  ~TSetupSandbox();

  std::string Root;               // the temporary root
  std::string Home, Data, Temp;   // HOME, XDG_DATA_HOME, TMPDIR
  std::string Desktop, Programs;  // desktop folder, menu folder
  std::string SetupData;          // Data/zelnora/Orvista

 private:
  // The variables as they were, put back on destruction.
  std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
  QTemporaryDir Dir;
};

std::string ReadFile(const std::string& Path);
void WriteFile(const std::string& Path, const std::string& Bytes);
bool Exists(const std::string& Path);
// Every file and folder below Folder, relative to it, sorted.
std::string ListTree(const std::string& Folder);

}  // namespace orvista::testing
