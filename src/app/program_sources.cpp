#include "app/program_sources.h"

#include <QGuiApplication>

#include "capture/desktop_source.h"
#include "capture/dx_video_source.h"
#include "capture/vfw_source.h"
#include "controls/desktop_options_dialog.h"
#include "controls/gst_filter_dialog.h"
#include "controls/gst_pin_dialog.h"
#include "controls/v4l2_driver_dialogs.h"
#include "platform/gstgraph/gst_runtime.h"
#include "platform/skysim/sky_plugin.h"
#include "platform/x11/x11_preview_surface.h"

namespace orvista {

TMainFormSources CreateProgramSources() {
  // A machine without GStreamer lists no camera-graph devices; nothing else depends on it.
  if (gstgraph::EnsureGstRuntime()) skysim::RegisterSkySimulator();

  TMainFormSources sources;
  sources.VFW = std::make_unique<TzelVFWVideoAquisitionLayer>();
  sources.DX = std::make_unique<TzelDXVideoAquisitionLayer>();
  sources.Desktop = std::make_unique<TzelDesktopVideoAquisitionLayer>();
  // On X11 the sources show their live previews on child windows of their own inside the
  // window's preview panel; elsewhere (Wayland, offscreen) they run without one.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    const TPreviewSurfaceFactory surfaces = x11::MakeX11PreviewSurfaceFactory();
    for (auto* source : {sources.VFW.get(), sources.DX.get(), sources.Desktop.get()})
      source->SetPreviewSurfaceFactory(surfaces);
  }
  return sources;
}

void InstallSourceDialogs(Tfrm_MainForm& window) {
  if (auto* vfw = dynamic_cast<TzelVFWVideoAquisitionLayer*>(window.Source(0)))
    vfw->SetDriverDialogs(std::make_shared<TV4L2DriverDialogs>(&window));
  if (auto* dx = dynamic_cast<TzelDXVideoAquisitionLayer*>(window.Source(1))) {
    dx->SetFilterDialog([&window](gstgraph::TGstElementControls& controls) {
      RunGstFilterDialog(controls, &window);
    });
    dx->SetPinDialog(
        [&window](const std::vector<gstgraph::TGstCaptureFormat>& formats, int32_t& chosen) {
          return RunGstPinDialog(formats, chosen, &window);
        });
  }
  if (auto* desktop = dynamic_cast<TzelDesktopVideoAquisitionLayer*>(window.Source(2))) {
    desktop->SetOptionsDialog([&window](TzelDesktopVideoAquisitionOptions& options) {
      return RunDesktopOptionsDialog(options, &window);
    });
  }
}

}  // namespace orvista
