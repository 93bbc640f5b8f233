// Qt's own dialogs as the program runs them: the folder-selection dialog and the message box.
// They are drawn by Qt, not by the theme's frame, and take their colours from the application's
// theme (TzelTheme::InstallApplicationTheme), which these functions make sure is installed.
//
// Threads: main (GUI) thread only; each runs its dialog modally on it.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace orvista {

// The folder the folder dialog opens at for path: path itself when it is an existing folder,
// otherwise its nearest ancestor that is one. A relative path counts from the current folder; an
// empty path, or one with no existing ancestor, answers the user's home folder.
QString NearestExistingFolder(const QString& path);

// Qt's own folder-selection dialog (never the desktop's native one, which the theme cannot
// reach), titled caption, modal over parent, opened at NearestExistingFolder(proposed). Answers
// the chosen folder, or empty text when the user cancelled.
QString ChooseFolderInTheme(QWidget* parent, const QString& caption, const QString& proposed);

// A message box (the theme's white texts on its dark background), shown modally over parent (or
// alone when parent is null); answers the button pressed.
QMessageBox::StandardButton ShowThemedMessage(
    QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

}  // namespace orvista
