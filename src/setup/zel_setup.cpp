/*
 * Detects an installed copy of the program and installs a new one through an external installer
 * tool. Acquire hands out the shared object and refreshes the executable's folder, name and
 * version; CheckInstallation then compares the stored version with this one and may take over
 * stored options. RunInstall writes setup.xml into a temporary folder, copies the executable
 * there, extracts the carried files, starts the tool and cleans up. The steps record what they
 * make in TempEntries, which CleanUp works through backwards. Vendor and ApplicationName must be
 * set first, because the folder paths are built from them.
 */
#include "setup/zel_setup.h"

#include <errno.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <system_error>

#include "output/file_io.h"
#include "output/orvista_settings.h"
#include "output/settings_xml.h"
#include "product_info.h"
#include "setup/run_process.h"
#include "setup/setup_resources.h"

namespace orvista {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSetupXmlName = "setup.xml";
constexpr const char* kRootName = "setup";

// Scans left to right and does not look again at text it has inserted. Replacing "//" by "/"
// therefore turns "a///b" into "a//b", not "a/b".
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // An empty search text would match at pos without moving it on, so the loop would not end.
  if (from.empty()) return text;
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size())
    out.append(text, pos, hit - pos).append(to);
  out.append(text, pos, std::string::npos);
  return out;
}

// "True" / "False" in any ASCII case, or a decimal number where anything but 0 is true.
bool ParseBoolean(const std::string& name, const std::string& text) {
  std::string lower;
  for (char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "true") return true;
  if (lower == "false") return false;
  size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  // Reached for empty text and for a lone sign, neither of which has a digit.
  if (i == text.size()) throw TSetupError(name + " is not a boolean: \"" + text + "\"");
  // Only whether a non-zero digit occurs is kept, not the value, so a number of any length cannot
  // overflow: "-0" and "000" are false, "007" is true.
  bool nonZero = false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9')
      throw TSetupError(name + " is not a boolean: \"" + text + "\"");
    nonZero = nonZero || text[i] != '0';
  }
  return nonZero;
}

// A decimal integer that fits 32 bits, optionally signed.
std::optional<int32_t> ParseInteger(const std::string& text) {
  size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Checked after each digit, so the 64-bit value stays far from overflow however long the text
    // is.
    if (value > INT32_MAX) return std::nullopt;
  }
  return static_cast<int32_t>(text[0] == '-' ? -value : value);
}

// Parts that ParseVersion does not reach stay 0 and take part in comparisons as 0.
struct TVersionNumbers {
  int32_t Major = 0, Minor = 0, Release = 0, Build = 0;
};

// Up to three times the part before the first '.' becomes the next of major, minor and release
// (a part that is not an integer stops there); then what is left becomes the build when it is an
// integer. So "1.3" gives major 1 and build 3.
TVersionNumbers ParseVersion(std::string text) {
  TVersionNumbers v;
  int32_t* parts[] = {&v.Major, &v.Minor, &v.Release};
  for (int32_t* part : parts) {
    const size_t dot = text.find('.');
    if (dot == std::string::npos) break;
    const std::optional<int32_t> number = ParseInteger(text.substr(0, dot));
    if (!number) return v;
    *part = *number;
    text.erase(0, dot + 1);
  }
  if (const std::optional<int32_t> build = ParseInteger(text)) v.Build = *build;
  return v;
}

// Both folder and file name of an executable path.
std::pair<std::string, std::string> SplitExecutable(const std::string& path) {
  // The folder keeps its trailing '/', so a file name can be appended directly: "/opt/app/tool"
  // gives "/opt/app/" and "tool". Without a slash the folder is empty.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string RunningExecutable() {
  std::error_code ec;
  const fs::path target = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : target.string();
}

// Makes Path a folder only this user can change, creating it (mode 0700) when missing. The
// temporary folder may be shared with other users (/tmp): a folder there that is a link, belongs to
// someone else or that others may write to could let them redirect what the installation writes
// or swap the files the installer tool reads, so it is refused. Returns why, or empty text.
std::string PrivateFolder(const std::string& path) {
  // An existing entry is no error yet; the checks below apply to it just as to a folder made here.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return "cannot create " + path + ": " + std::strerror(errno);
  struct stat st {};
  // lstat describes a link itself rather than its target, so a link to a folder fails the folder
  // test below.
  if (::lstat(path.c_str(), &st) != 0) return "cannot create " + path + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
  if (st.st_uid != ::geteuid()) return path + " belongs to another user; remove it and try again";
  // Group or other write permission is enough to refuse: mode 0755 passes, 0775 does not.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return path + " can be changed by other users; remove it and try again";
  return {};
}

}  // namespace

std::string SetupXmlText(const TSetupDescription& d) {
  std::ostringstream out;
  WriteFlatXml(out, kRootName,
               {{"Vendor", d.Vendor},
                {"ApplicationName", d.ApplicationName},
                {"ExeName", d.ExeName},
                {"Version", d.Version},
                {"InstallPath", d.InstallPath},
                {"CreateMenuShortcut", d.CreateMenuShortcut ? "True" : "False"},
                {"CreateDesktopShortcut", d.CreateDesktopShortcut ? "True" : "False"}});
  return out.str();
}

TSetupXmlValues ParseSetupXml(const std::string& Text) {
  pugi::xml_document doc;
  try {
    // Parser errors are rethrown as TSetupError, so callers of CheckInstallation have one type to
    // handle for a bad file.
    LoadXmlDocument(Text, doc);
  } catch (const TSettingsError& e) {
    throw TSetupError(std::string("setup.xml: ") + e.what());
  }
  const pugi::xml_node root = doc.document_element();
  // An element is looked up by its exact name among the root's children; the first one counts.
  auto text = [&root](const char* name) -> std::optional<std::string> {
    const pugi::xml_node element = root.child(name);
    if (!element) return std::nullopt;
    return ElementText(element);
  };
  // A missing element gives nullopt, but one that is present with empty text makes ParseBoolean
  // throw.
  auto boolean = [&text](const char* name) -> std::optional<bool> {
    const std::optional<std::string> value = text(name);
    if (!value) return std::nullopt;
    return ParseBoolean(std::string("setup.xml: ") + name, *value);
  };
  TSetupXmlValues v;
  v.Vendor = text("Vendor");
  v.ApplicationName = text("ApplicationName");
  v.ExeName = text("ExeName");
  v.Version = text("Version");
  v.InstallPath = text("InstallPath");
  v.CreateMenuShortcut = boolean("CreateMenuShortcut");
  v.CreateDesktopShortcut = boolean("CreateDesktopShortcut");
  return v;
}

TzelSetup::TzelSetup() : Resolver(TFolderResolver::ForCurrentProcess()) { ReadExecutable(); }

TzelSetup::~TzelSetup() = default;

// InstallPath is reset here on every call, so a path taken over by CheckInstallation is lost at
// the next Acquire. Run the check after acquiring.
TzelSetup& TzelSetup::Acquire() {
  RegisterSetupResources();
  TzelSetup& setup = AcquireInstance<TzelSetup>();
  setup.ReadExecutable();
  setup.InstallPath = setup.ExePath;
  return setup;
}

// References obtained from Acquire dangle once the last holder has released.
void TzelSetup::Release() { ReleaseInstance<TzelSetup>(); }

// The version is the constant built into this program, even when ExecutablePath names another
// file. If the link to the running program cannot be read, ExePath and ExeName become empty.
void TzelSetup::ReadExecutable() {
  const std::string path = ExecutablePath.empty() ? RunningExecutable() : ExecutablePath;
  std::tie(ExePath, ExeName) = SplitExecutable(path);
  Version = product::kVersion;
}

void TzelSetup::SetFolderResolver(TFolderResolver NewResolver) {
  Resolver = std::move(NewResolver);
}

// InstallPath keeps its old value until the next Acquire sets it to the new ExePath.
void TzelSetup::SetExecutablePath(std::string Path) {
  ExecutablePath = std::move(Path);
  ReadExecutable();
}

std::string TzelSetup::EffectiveInstallerPath() const {
  return InstallerPath.empty() ? ExePath + "msiexec" : InstallerPath;
}

std::string TzelSetup::ApplicationDataPath() const { return Resolver.ApplicationData(); }
std::string TzelSetup::ProgramFilesPath() const { return Resolver.ProgramFiles(); }
std::string TzelSetup::ProgramsPath() const { return Resolver.Programs(); }
std::string TzelSetup::DesktopPath() const { return Resolver.Desktop(); }

// An empty folder stays empty instead of becoming "/", so TempSetupPath can still recognise that
// there is none.
std::string TzelSetup::TempPath() const {
  const std::string temp = Resolver.Temporary();
  return temp.empty() || temp.back() == '/' ? temp : temp + "/";
}

std::string TzelSetup::SetupDataPath() const {
  const std::string base = ApplicationDataPath();
  if (base.empty()) return {};
  return JoinPath(JoinPath(base, Vendor), ApplicationName);
}

std::string TzelSetup::TempSetupPath() const {
  const std::string base = TempPath();
  if (base.empty()) return {};
  return JoinPath(JoinPath(base, Vendor), ApplicationName);
}

// The order matters: a macro inside an inserted value is expanded only if its own line comes
// later. An InstallPath of "[ProgramFilesPath]/[Vendor]" is resolved fully, while "[InstallPath]"
// inside a later value stays as it is.
std::string TzelSetup::ExpandPathMacros(const std::string& Text) const {
  std::string s = Text;
  s = ReplaceAll(s, "[InstallPath]", InstallPath);
  s = ReplaceAll(s, "[ProgramFilesPath]", ProgramFilesPath());
  s = ReplaceAll(s, "[ProgramsPath]", ProgramsPath());
  s = ReplaceAll(s, "[DesktopPath]", DesktopPath());
  s = ReplaceAll(s, "[AppDataPath]", ApplicationDataPath());
  s = ReplaceAll(s, "[TempPath]", TempPath());
  s = ReplaceAll(s, "[Vendor]", Vendor);
  s = ReplaceAll(s, "[ApplicationName]", ApplicationName);
  s = ReplaceAll(s, "[ExePath]", ExePath);
  s = ReplaceAll(s, "[ExeName]", ExeName);
  // ExePath and TempPath end in '/', so "[ExePath]/data" has a double slash at this point.
  return ReplaceAll(s, "//", "/");
}

void TzelSetup::AddSetupFile(const std::string& Path) { SetupFiles.push_back(Path); }

TSetupDescription TzelSetup::Description() const {
  return TSetupDescription{Vendor,
                           ApplicationName,
                           ExeName,
                           Version,
                           InstallPath,
                           CreateMenuShortcut,
                           CreateDesktopShortcut};
}

int32_t TzelSetup::CheckInstallation() {
  const std::string folder = SetupDataPath();
  if (folder.empty()) return 0;
  const fs::path file = fs::path(folder) / kSetupXmlName;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return 0;

  std::ifstream in(file, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Catches a file that exists but could not be opened; its empty text must not be parsed as if it
  // were the content.
  if (!in && !in.eof()) throw TSetupError("setup.xml cannot be read: " + file.string());
  const TSetupXmlValues values = ParseSetupXml(text);
  if (!values.Version) return 1;

  const TVersionNumbers installed = ParseVersion(*values.Version);
  const TVersionNumbers running = ParseVersion(Version);
  if (installed.Major != running.Major) return 1;
  // Pairs compare the minor number first and the release only when the minors are equal, so 3.9 is
  // older than 4.0.
  const std::pair<int32_t, int32_t> a{installed.Minor, installed.Release};
  const std::pair<int32_t, int32_t> b{running.Minor, running.Release};
  const int32_t state = a < b ? 2 : a == b ? 3 : 4;
  // For another major version or a newer release the current options stay untouched.
  if (state == 2 || state == 3) {
    if (values.InstallPath) InstallPath = *values.InstallPath;
    if (values.CreateMenuShortcut) CreateMenuShortcut = *values.CreateMenuShortcut;
    if (values.CreateDesktopShortcut) CreateDesktopShortcut = *values.CreateDesktopShortcut;
  }
  return state;
}

bool TzelSetup::IsUserAdmin() const {
  if (AdminCheck) return AdminCheck();
  if (geteuid() == 0) return true;
  // A size of 0 asks only for the number of supplementary groups.
  const int count = getgroups(0, nullptr);
  if (count < 0) return false;
  // The extra slot keeps the size above 0 for a user without supplementary groups; a size of 0
  // would again only ask for the count.
  std::vector<gid_t> groups(static_cast<size_t>(count) + 1);
  const int read = getgroups(static_cast<int>(groups.size()), groups.data());
  if (read < 0) return false;
  groups.resize(static_cast<size_t>(read));
  // The effective group need not be in the supplementary list, so it is added by hand.
  groups.push_back(getegid());
  for (const char* name : {"sudo", "wheel", "admin"}) {
    const group* entry = getgrnam(name);
    // A group that this system does not have is skipped.
    if (entry == nullptr) continue;
    for (gid_t gid : groups)
      if (gid == entry->gr_gid) return true;
  }
  return false;
}

// Runs one step and turns a false result or a standard exception into the error event, so
// RunInstall carries on. The handlers are called outside the try block, so what they throw reaches
// the caller. The copying step, for example, reports 20 at its start, then 40 on success or 30 on
// failure.
void TzelSetup::Step(int32_t Start, int32_t Completed, int32_t Error, const std::string& Text,
                     const std::function<bool()>& Body) {
  if (OnStepStart) OnStepStart(*this, Text, Start);
  bool ok = false;
  try {
    ok = Body();
  } catch (const std::exception&) {
    ok = false;
  }
  if (ok) {
    if (OnStepCompleted) OnStepCompleted(*this, Text, Completed);
  } else if (OnStepError) {
    OnStepError(*this, Text, Error);
  }
}

// The first step does not go through Step because its failure must end the install: the later
// steps need the folder it prepares. It raises no error event; the exception itself tells the
// caller.
void TzelSetup::RunInstall() {
  InstallerOutput.clear();
  const std::string saving = "Saving setup settings: " + TempSetupPath();
  if (OnStepStart) OnStepStart(*this, saving, 0);
  try {
    SaveSetupSettings();
  } catch (...) {
    // The temporary setup folder exists only during an install: take back what this step made.
    CleanUp();
    throw;
  }
  if (OnStepCompleted) OnStepCompleted(*this, saving, 20);

  Step(20, 40, 30, "Copying the application to temporary folder",
       [this] { return CopyApplication(); });
  Step(40, 60, 50, "Extracting setup files", [this] { return ExtractSetupFiles(); });
  Step(60, 80, 70, "Executing .msi Installer", [this] { return ExecuteInstaller(); });
  // Reached even when copying, extracting or the installer failed, since Step does not pass their
  // failures on.
  Step(80, 100, 90, "Cleaning up the temporary folder", [this] { return CleanUp(); });
}

void TzelSetup::SaveSetupSettings() {
  const std::string folder = TempSetupPath();
  if (folder.empty() || Vendor.empty() || ApplicationName.empty())
    throw TSetupError("no temporary setup folder (vendor or application name missing)");
  // Entries that were already in the list are neither checked nor dropped below.
  const size_t first = TempEntries.size();
  // Both folders are recorded before they are made, parent first, so a later throw still leaves
  // CleanUp a complete list and the reverse walk removes the child before its parent.
  TempEntries.emplace_back(JoinPath(TempPath(), Vendor), 1);
  TempEntries.emplace_back(folder, 1);
  std::error_code ec;
  fs::create_directories(TempPath(), ec);
  if (ec) throw TSetupError("cannot create " + TempPath() + ": " + ec.message());
  // The vendor folder is checked before anything is created inside it. If only the second folder
  // is refused, i is 1 and the vendor folder stays listed for CleanUp.
  for (size_t i = first; i < TempEntries.size(); ++i) {
    const std::string problem = PrivateFolder(TempEntries[i].first);
    if (!problem.empty()) {
      // A folder that is not this user's own is left alone, and so is what lies below it.
      TempEntries.resize(i);
      throw TSetupError(problem);
    }
  }
  const std::string file = JoinPath(folder, kSetupXmlName);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // Recorded as soon as the file is open, so a partly written one is removed too.
  if (out) TempEntries.emplace_back(file, 0);
  out << SetupXmlText(Description());
  // Closing flushes the buffer, so a write error such as a full disk shows in the check that
  // follows.
  out.close();
  if (!out) throw TSetupError("cannot write " + file);
}

// Repeats the folder checks before a step writes, since the folders may have changed since the
// previous step. It adds nothing to TempEntries; SaveSetupSettings has already listed both
// folders.
bool TzelSetup::EnsureTempSetupFolder() const {
  std::error_code ec;
  fs::create_directories(TempPath(), ec);
  return !ec && PrivateFolder(JoinPath(TempPath(), Vendor)).empty() &&
         PrivateFolder(TempSetupPath()).empty();
}

bool TzelSetup::CopyApplication() {
  const std::string folder = TempSetupPath();
  if (!EnsureTempSetupFolder()) return false;
  std::error_code ec;
  // The same choice as in ReadExecutable, so the copied file and ExeName belong together.
  const std::string source = ExecutablePath.empty() ? RunningExecutable() : ExecutablePath;
  const std::string copy = JoinPath(folder, ExeName);
  fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  TempEntries.emplace_back(copy, 0);
  return true;
}

bool TzelSetup::ExtractSetupFiles() {
  const std::string folder = TempSetupPath();
  if (!EnsureTempSetupFolder()) return false;
  // Only the file name of each path counts: "/opt/app/Guide.txt" looks up the resource "Guide" and
  // writes "Guide.txt". The first file without a resource ends the step, and those already written
  // stay listed for CleanUp.
  for (const std::string& setupFile : SetupFiles) {
    const std::string name = SplitExecutable(setupFile).second;
    const size_t dot = name.rfind('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    const std::optional<QByteArray> bytes = SetupResource(base);
    if (!bytes) return false;
    const std::string file = JoinPath(folder, base + extension);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    TempEntries.emplace_back(file, 0);
    out.write(bytes->constData(), bytes->size());
    out.close();
    if (!out) return false;
  }
  return true;
}

bool TzelSetup::ExecuteInstaller() {
  // The package carries the program's base name: the executable's name with its extension
  // replaced by ".msi".
  const size_t dot = ExeName.rfind('.');
  // An ExeName of "tool" or "tool.bin" both give "tool.msi". The package is there only if
  // SetupFiles names that file, with the same upper and lower case.
  const std::string package = JoinPath(
      TempSetupPath(), (dot == std::string::npos ? ExeName : ExeName.substr(0, dot)) + ".msi");
  // Macros in InstallPath are expanded only here; setup.xml receives the text unexpanded.
  const std::vector<std::string> arguments = {
      "/I",
      package,
      "TARGETDIR=" + ExpandPathMacros(InstallPath),
      CreateMenuShortcut ? "DOMENUSHORTCUT=1" : "DOMENUSHORTCUT=0",
      CreateDesktopShortcut ? "DODESKTOPSHORTCUT=1" : "DODESKTOPSHORTCUT=0",
      "ALLUSERS=1"};
  const TProcessResult result = RunProcess(EffectiveInstallerPath(), arguments);
  // Kept on failure as well, so the caller can show why the tool failed.
  InstallerOutput = result.Output;
  return result.Started && result.ExitCode == 0;
}

bool TzelSetup::CleanUp() {
  bool ok = true;
  // Newest first, because rmdir needs an empty folder: setup.xml goes before the folder that holds
  // it, and that before the vendor folder. A failure is remembered but does not stop the remaining
  // removals.
  for (auto it = TempEntries.rbegin(); it != TempEntries.rend(); ++it) {
    // A folder is removed only when it is an empty folder, a file only when it is not a folder;
    // one already gone counts as removed.
    const int result = it->second == 1 ? ::rmdir(it->first.c_str()) : ::unlink(it->first.c_str());
    if (result != 0 && errno != ENOENT) ok = false;
  }
  // A second call finds nothing to do and returns true.
  TempEntries.clear();
  return ok;
}

}  // namespace orvista
