// The special folders of the current user on Linux, after the XDG base directory and user
// directory conventions. One resolver object answers every folder question of the program (the
// settings folder, the capture folder default, the setup engine's install locations), so tests
// construct it over a temporary root instead of the real home.
//
// Every folder is returned without a trailing separator; a folder that cannot be determined is
// returned as empty text. Nothing is created on disk.
#pragma once

#include <map>
#include <string>

namespace orvista {

// What the folders are derived from: the environment variables and the running executable.
struct TFolderEnvironment {
  std::map<std::string, std::string> Variables;
  // Absolute path of the running program's executable file.
  std::string ExecutablePath;
};

class TFolderResolver {
 public:
  explicit TFolderResolver(TFolderEnvironment environment);

  // The process environment and /proc/self/exe.
  static TFolderResolver ForCurrentProcess();

  // $XDG_DATA_HOME, else $HOME/.local/share.
  std::string ApplicationData() const;
  // XDG_DOCUMENTS_DIR of the user-dirs file, else $HOME/Documents.
  std::string Documents() const;
  // XDG_DESKTOP_DIR of the user-dirs file, else $HOME/Desktop.
  std::string Desktop() const;
  // $HOME/.local/opt: where a user-level installation puts programs.
  std::string ProgramFiles() const;
  // ApplicationData()/applications: where menu entries (.desktop files) live.
  std::string Programs() const;
  // $TEMP, else $TMP, else $TMPDIR, else /tmp.
  std::string Temporary() const;
  // The folder of the running executable.
  std::string ExecutableFolder() const;
  const std::string& ExecutablePath() const { return Environment.ExecutablePath; }

 private:
  std::string Variable(const std::string& name) const;
  std::string Home() const;
  // An absolute folder named by a variable; a relative or empty value counts as unset.
  std::string AbsoluteVariable(const std::string& name) const;
  // A folder from $XDG_CONFIG_HOME/user-dirs.dirs, or empty when the file does not name it.
  std::string UserDir(const std::string& key) const;

  TFolderEnvironment Environment;
};

}  // namespace orvista
