// Shows the control panels on a themed window of the main window's size at the main window's
// positions, or saves a picture of it: control_panels_demo /tmp/panels.png [enhancement|
// alteration|stacking] opens that panel first.
#include <QApplication>
#include <QString>

#include "controls/control_panels_view.h"
#include "theme/theme.h"
#include "theme/themed_window.h"

int main(int argc, char** argv) {
  using namespace orvista;
  QApplication app(argc, argv);
  app.setStyleSheet(TzelTheme::StyleSheet());  // as the program does
  TzelThemedForm form;
  form.setWindowTitle(QStringLiteral("Orvista"));
  form.resize(943, 644);
  auto panels =
      Tfrm_ControlPanelsView::CreateControlPanels(form.Client(), 6, 76, 16, {}, {}, {}, {});
  const QString open = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  if (open == QLatin1String("alteration")) panels->OpenPanel(TControlPanel::SignalAlteration);
  if (open == QLatin1String("stacking")) panels->OpenPanel(TControlPanel::SignalStacking);
  form.show();
  if (argc > 1) {
    QApplication::processEvents();
    return form.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
  }
  return QApplication::exec();
}
