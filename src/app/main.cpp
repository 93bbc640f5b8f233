// Program entry: creates the application, the video sources and the window.
#include <QApplication>
#include <memory>
#include <vector>

#include "app/preview_window.h"
#include "capture/desktop_source.h"
#include "capture/pattern_source.h"
#include "controls/desktop_options_dialog.h"
#include "platform/folders/folder_resolver.h"
#include "platform/x11/x11_preview_surface.h"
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
  // On X11 the sources show their live previews on child windows of their own inside the
  // window's preview panel; elsewhere (Wayland, offscreen) they run without one.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    const orvista::TPreviewSurfaceFactory surfaces = orvista::x11::MakeX11PreviewSurfaceFactory();
    for (auto& source : sources) source->SetPreviewSurfaceFactory(surfaces);
  }

  orvista::TPreviewWindow window(std::move(sources));
  window.UseSettingsFolder(orvista::TFolderResolver::ForCurrentProcess());
  desktopSource->SetOptionsDialog([&window](orvista::TzelDesktopVideoAquisitionOptions& options) {
    return orvista::RunDesktopOptionsDialog(options, &window);
  });
  window.show();
  return QApplication::exec();
}
