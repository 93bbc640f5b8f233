#include "app/program_sources.h"

#include <QGuiApplication>
#include <QPoint>
#include <memory>

#include "capture/desktop_source.h"
#include "capture/dx_video_source.h"
#include "capture/indi_video_source.h"
#include "capture/vfw_source.h"
#include "controls/desktop_options_dialog.h"
#include "controls/gst_filter_dialog.h"
#include "controls/gst_pin_dialog.h"
#include "controls/indi_dialogs.h"
#include "controls/v4l2_driver_dialogs.h"
#include "output/orvista_settings.h"
#include "platform/gstgraph/gst_runtime.h"
#include "platform/skysim/sky_plugin.h"
#include "platform/x11/x11_preview_surface.h"

namespace orvista {

namespace {

TRawDecodeChoice RawChoice(const TzelDialogParents& parents) {
  return {parents.RawDecodeOptions, parents.SetRawDecodeOptions};
}

// Each kind of source: the source and the installer of its dialogs. The installers hold the
// source they were made with; the set keeps them together.

// Camera drivers: "Video Source" and "Video Format", modal over the window.
TzelSourceEntry CameraDriverSource() {
  auto source = std::make_unique<TzelVFWVideoAquisitionLayer>();
  TzelVFWVideoAquisitionLayer* drivers = source.get();
  return {std::move(source), [drivers](const TzelDialogParents& parents) {
            drivers->SetDriverDialogs(
                std::make_shared<TV4L2DriverDialogs>(parents.Window, RawChoice(parents)));
          }};
}

// Camera graph: the property pages open on the preview panel, at (30, 30) of it.
TzelSourceEntry CameraGraphSource() {
  auto source = std::make_unique<TzelDXVideoAquisitionLayer>();
  TzelDXVideoAquisitionLayer* graph = source.get();
  return {std::move(source), [graph](const TzelDialogParents& parents) {
            QWidget* preview = parents.Preview;
            const QPoint at(kPropertyPageX, kPropertyPageY);
            graph->SetFilterDialog([preview, at](gstgraph::TGstElementControls& controls) {
              RunGstFilterDialog(controls, preview, at);
            });
            graph->SetPinDialog(
                [preview, at, raw = RawChoice(parents)](
                    const std::vector<gstgraph::TGstCaptureFormat>& formats, int32_t& chosen) {
                  return RunGstPinDialog(formats, chosen, preview, at, raw);
                });
          }};
}

// Desktop and windows: the options dialog, modal over the window.
TzelSourceEntry DesktopSource() {
  auto source = std::make_unique<TzelDesktopVideoAquisitionLayer>();
  TzelDesktopVideoAquisitionLayer* desktop = source.get();
  return {std::move(source), [desktop](const TzelDialogParents& parents) {
            QWidget* window = parents.Window;
            desktop->SetOptionsDialog([window](TzelDesktopVideoAquisitionOptions& options) {
              return RunDesktopOptionsDialog(options, window);
            });
          }};
}

// INDI cameras: the server dialog (the list's last entry) and the camera's two property dialogs,
// modal over the window; the server is kept in the window's settings.
TzelSourceEntry IndiCameraSource() {
  auto source = std::make_unique<TzelIndiVideoAquisitionLayer>();
  TzelIndiVideoAquisitionLayer* indi = source.get();
  return {
      std::move(source), [indi](const TzelDialogParents& parents) {
        QWidget* window = parents.Window;
        indi->SetServerDialog([window](std::string& host, int& port) {
          return RunIndiServerDialog(host, port, window);
        });
        // "INDI Frame Format" also offers the queue's 16-bit shift and debayering.
        indi->SetPropertiesDialog(
            [window, raw = RawChoice(parents)](TzelIndiControls& controls,
                                               const std::vector<std::string>& names,
                                               const std::string& title) {
              RunIndiPropertiesDialog(controls, names, title, window,
                                      names == IndiFormatProperties() ? raw : TRawDecodeChoice{});
            });
        if (TOrvistaSettings* settings = parents.Settings) {
          indi->SetServerSetting([settings](std::string& host, int& port) {
            host = settings->IndiServerHost;
            port = settings->IndiServerPort;
          });
          indi->SetServerChanged([settings](const std::string& host, int port) {
            settings->IndiServerHost = host;
            settings->IndiServerPort = port;
          });
          // The list was made before the settings were known: made again for their server.
          if (settings->IndiServerHost != indi->Host() || settings->IndiServerPort != indi->Port())
            indi->RefreshDevices();
        }
      }};
}

}  // namespace

TzelSourceSet CreateProgramSources() {
  // A machine without GStreamer lists no camera-graph devices; nothing else depends on it.
  if (gstgraph::EnsureGstRuntime()) skysim::RegisterSkySimulator();

  // The device list's order.
  TzelSourceSet sources;
  sources.Add(CameraDriverSource());
  sources.Add(CameraGraphSource());
  sources.Add(DesktopSource());
  sources.Add(IndiCameraSource());

  // On X11 the sources show their live previews on child windows of their own inside the
  // window's preview panel; elsewhere (Wayland, offscreen) they run without one.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    const TPreviewSurfaceFactory surfaces = x11::MakeX11PreviewSurfaceFactory();
    for (int i = 0; i < sources.Count(); ++i) sources.At(i).SetPreviewSurfaceFactory(surfaces);
  }
  return sources;
}

}  // namespace orvista
