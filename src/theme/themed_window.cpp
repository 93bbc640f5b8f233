/*
 * Each constructor makes the frame a QObject child of the window, so Qt deletes it with the
 * window.
 */
#include "theme/themed_window.h"

namespace orvista {

TzelThemedForm::TzelThemedForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ThemeFrame(new TzelThemeFrame(this)) {}

TzelThemedDialog::TzelThemedDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ThemeFrame(new TzelThemeFrame(this)) {}

}  // namespace orvista
