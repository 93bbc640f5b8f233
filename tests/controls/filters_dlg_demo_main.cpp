// Shows the filter dialog, or saves a picture of it: filters_dlg_demo /tmp/filters.png [PRESET
// [PICTURE]] loads a preset by name (e.g. Gauss5x5) and shows test picture 1..3 first;
// filters_dlg_demo /tmp/menu.png menu saves the screen with the blur menu open.
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QString>
#include <QTest>

#include "controls/filters_dlg.h"
#include "theme/image_button.h"
#include "theme/themed_window.h"

int main(int argc, char** argv) {
  using namespace orvista;
  QApplication app(argc, argv);
  TzelThemedForm owner;
  owner.setWindowTitle(QStringLiteral("Orvista"));
  owner.resize(200, 100);
  ShowFilterDialog(&owner, {});
  Tfrm_FiltersDLG* dialog = FilterDialog();
  if (argc > 3) dialog->ShowTestPicture(QString::fromLocal8Bit(argv[3]).toInt() - 1);
  if (argc > 2) {
    if (const auto preset = FindConvolutionPreset(argv[2])) dialog->LoadPreset(*preset);
  }
  if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("menu")) {
    if (!QTest::qWaitForWindowExposed(dialog)) return 1;
    dialog->pm_BlurFilter->popup(dialog->btn_BlurFilter->mapToGlobal(QPoint(12, 12)));
    QTest::qWait(300);
    return QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1]))
               ? 0
               : 1;
  }
  if (argc > 1) {
    QApplication::processEvents();
    return dialog->grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
  }
  return QApplication::exec();
}
