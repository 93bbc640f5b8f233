// Shows the theme's demo window, or with a file name saves a picture of it there and exits.
#include <QApplication>
#include <QTimer>

#include "theme_demo_form.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  orvista::test::TThemeDemoForm form;
  form.move(40, 40);
  form.show();
  if (argc < 2) return app.exec();
  const QString path = QString::fromLocal8Bit(argv[1]);
  QTimer::singleShot(300, &form, [&] {
    form.ed_CapturePath->setFocus();
    QTimer::singleShot(200, &form, [&] { app.exit(form.grab().save(path) ? 0 : 1); });
  });
  return app.exec();
}
