/*
 * Runs Qt's own folder and message dialogs in the application's theme. Both dialog functions
 * install the theme before building their dialog, block in exec() and turn its result into a plain
 * value; the folder dialog first climbs from the proposed path to a start folder that exists.
 */
#include "theme/themed_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "theme/theme.h"

namespace orvista {

QString NearestExistingFolder(const QString& path) {
  if (path.trimmed().isEmpty()) return QDir::homePath();
  // Cleaning resolves ".." and doubled separators by text alone, so each path() below climbs one
  // level: /data/a/../b/c becomes /data/b/c, then /data/b, then /data.
  QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  while (!QFileInfo(folder).isDir()) {
    const QString parent = QFileInfo(folder).path();
    if (parent == folder) return QDir::homePath();  // the root itself is gone: nothing to climb
    folder = parent;
  }
  return folder;
}

QString ChooseFolderInTheme(QWidget* parent, const QString& caption, const QString& proposed) {
  TzelTheme::InstallApplicationTheme();
  QFileDialog dialog(parent, caption, NearestExistingFolder(proposed));
  dialog.setObjectName(QStringLiteral("dlg_dir"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.first();
}

QMessageBox::StandardButton ShowThemedMessage(QWidget* parent, QMessageBox::Icon icon,
                                              const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) {
  TzelTheme::InstallApplicationTheme();
  QMessageBox box(icon, title, text, buttons, parent);
  // With NoButton the box is left to pick its default itself.
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace orvista
