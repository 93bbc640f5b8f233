// Program entry: creates the application, the video sources and the window.
#include <QApplication>
#include <memory>
#include <vector>

#include "app/preview_window.h"
#include "capture/desktop_source.h"
#include "capture/pattern_source.h"
#include "controls/desktop_options_dialog.h"
#include "product_info.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(orvista::product::kName));
  QApplication::setApplicationVersion(QString::fromLatin1(orvista::product::kVersion));

  std::vector<std::unique_ptr<orvista::TzelAbstractVideoAquisitionLayer>> sources;
  sources.push_back(std::make_unique<orvista::TzelPatternVideoAquisitionLayer>());
  auto desktop = std::make_unique<orvista::TzelDesktopVideoAquisitionLayer>();
  orvista::TzelDesktopVideoAquisitionLayer* desktopSource = desktop.get();
  sources.push_back(std::move(desktop));

  orvista::TPreviewWindow window(std::move(sources));
  desktopSource->SetOptionsDialog([&window](orvista::TzelDesktopVideoAquisitionOptions& options) {
    return orvista::RunDesktopOptionsDialog(options, &window);
  });
  window.show();
  return QApplication::exec();
}
