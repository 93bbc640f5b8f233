// Program entry: creates the application and the main window.
#include <QApplication>
#include <memory>

#include "app/preview_window.h"
#include "capture/pattern_source.h"
#include "product_info.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(orvista::product::kName));
  QApplication::setApplicationVersion(QString::fromLatin1(orvista::product::kVersion));
  orvista::TPreviewWindow window(std::make_unique<orvista::TzelPatternVideoAquisitionLayer>());
  window.show();
  return QApplication::exec();
}
