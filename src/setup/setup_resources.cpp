/*
 * Looks up files built into the program under ":/setup" by base name and returns their contents or
 * file name; both lookups go through ResourcePath.
 */
#include "setup/setup_resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void InitSetupResources() { Q_INIT_RESOURCE(setup); }

namespace orvista {

void RegisterSetupResources() {
  // A static local is initialised once, even when several threads call, so repeated calls are
  // cheap.
  static const bool registered = [] {
    InitSetupResources();
    return true;
  }();
  (void)registered;
}

namespace {

// Resource files are looked up by their name without the extension, exactly (case matters).
QString ResourcePath(const std::string& BaseName) {
  // Must come before the listing, which finds nothing while the resources are unregistered.
  RegisterSetupResources();
  if (BaseName.empty()) return {};
  const QString base = QString::fromStdString(BaseName);
  const QDir folder(QStringLiteral(":/setup"));
  // Only the last extension is dropped: "a.b.html" matches "a.b", not "a". Among equal base names
  // the first by name wins.
  for (const QFileInfo& entry : folder.entryInfoList(QDir::Files, QDir::Name))
    if (entry.completeBaseName() == base) return entry.filePath();
  return {};
}

}  // namespace

std::optional<QByteArray> SetupResource(const std::string& BaseName) {
  const QString path = ResourcePath(BaseName);
  if (path.isEmpty()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

std::string SetupResourceFileName(const std::string& BaseName) {
  const QString path = ResourcePath(BaseName);
  return path.isEmpty() ? std::string() : QFileInfo(path).fileName().toStdString();
}

}  // namespace orvista
