#include "capture/dx_video_source.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <algorithm>
#include <new>

#include "platform/gstgraph/gst_video_devices.h"

namespace orvista {
namespace {

// The preview sink is an X11 sink: only when Qt itself draws on X11 are our windows X windows.
bool PreviewPlatform() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
         QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace

TzelDXVideoAquisitionLayer::TzelDXVideoAquisitionLayer()
    : GrabberCallback([this](const gstgraph::TGraphSample& s) { OnSample(s); },
                      [this](uint64_t count) { OnSamplesDropped(count); }),
      CaptureGraph(Events) {
  SourceName = "DirectX Video Acquisition";
  DeliveryTimer.setInterval(kDeliveryIntervalMs);
  DeliveryTimer.setTimerType(Qt::PreciseTimer);  // never early: at most 50 frames a second
  QObject::connect(&DeliveryTimer, &QTimer::timeout, &EventTarget, [this] { DeliverFrame(); });
  // Graph events arrive on other threads: post the drain to the main thread.
  Events.SetNotify([this] {
    QMetaObject::invokeMethod(
        &EventTarget, [this] { HandleGraphEvents(); }, Qt::QueuedConnection);
  });
}

TzelDXVideoAquisitionLayer::~TzelDXVideoAquisitionLayer() {
  DeliveryTimer.stop();
  GrabberCallback.SetEnabled(false);
  Events.SetNotify(nullptr);  // no new posts; posted ones die with EventTarget
  CaptureGraph.Release();     // joins the streaming thread before the buffer or we go
}

void TzelDXVideoAquisitionLayer::RefreshDevices() {
  ClearDevices();
  for (const std::string& name : gstgraph::EnumerateVideoInputDevices()) AddDevice(name);
}

bool TzelDXVideoAquisitionLayer::FindDeviceMoniker(int32_t index) {
  // The first device with this exact name: two devices of one name both open the first.
  return CaptureGraph.BindDevice(GetDevice(index).Name);
}

void TzelDXVideoAquisitionLayer::OpenDevice(int32_t index) {
  CaptureGraph.Release();  // copes with a device that was never closed
  // The previous device's dialogs must not outlive it, whatever happens to this open.
  ClearSettingsDialogs();
  const std::string name = GetDevice(index).Name;
  if (!FindDeviceMoniker(index)) return ReportOpenFailure(name + " is not connected any more");
  if (!CaptureGraph.CreateCaptureFilter() || !CaptureGraph.CreateGraph() ||
      !CaptureGraph.AddCaptureFilter())
    return ReportOpenFailure(name + " cannot be opened");
  ReadCaptureFormat();
  BuildSettingsDialogs();
  BuildGrabberChain();
}

void TzelDXVideoAquisitionLayer::CloseDevice(int32_t) {
  DeliveryTimer.stop();
  GrabberCallback.SetEnabled(false);
  TearDownGraph();
  CaptureGraph.Release();
  SampleHandOff.Discard();
  HidePreview();
}

void TzelDXVideoAquisitionLayer::ReadCaptureFormat() {
  gstgraph::TGstCaptureFormat format;
  if (!CaptureGraph.ReadCaptureFormat(format)) return;
  // Frames of an odd-width YUY2 format arrive one column narrower: rows of whole pixel pairs.
  FrameWidthPx = format.FourCC == kFourCC_YUY2 ? (format.Width & ~1) : format.Width;
  FrameHeightPx = format.Height;
  FrameCode = format.FourCC;
  SetDeviceInfo(GetDevice(CurrentDevice()).Name + ": " + format.Label());
}

void TzelDXVideoAquisitionLayer::BuildSettingsDialogs() {
  ClearSettingsDialogs();
  auto controls = CaptureGraph.CaptureFilterControls();
  if (controls && !controls->Empty())
    AddSettingsDialog("Video Capture Filter", TzelVideoSettingsDialog::kImageSettings);
  if (!CaptureGraph.CaptureFormats().empty())
    AddSettingsDialog("Video Capture Pin", TzelVideoSettingsDialog::kCaptureFormat);
}

void TzelDXVideoAquisitionLayer::BuildGrabberChain() {
  CaptureGraph.BuildGrabberChain(GrabberCallback);
}

void TzelDXVideoAquisitionLayer::TearDownGraph() { CaptureGraph.TearDown(); }

void TzelDXVideoAquisitionLayer::SetupPreview() {
  if (PreviewParentWindow == 0 || !PreviewSurfaceFactory || !PreviewPlatform()) return;
  if (!Surface) Surface = PreviewSurfaceFactory();
  if (!Surface) return;
  if (!Surface->Place(PreviewParentWindow, PreviewLeftPos, PreviewTopPos, PreviewWidthPx,
                      PreviewHeightPx))
    return;
  Surface->SetVisible(true);
  if (Surface->NativeWindow() != 0) CaptureGraph.BuildPreview(Surface->NativeWindow());
}

void TzelDXVideoAquisitionLayer::HidePreview() {
  if (Surface) Surface->SetVisible(false);
}

void TzelDXVideoAquisitionLayer::Start() {
  TzelAbstractVideoAquisitionLayer::Start();
  if (!CaptureGraph.HasGraph()) return;
  if (!CaptureGraph.HasGrabberChain()) {
    // Run, it would only end in GStreamer's generic stream error: say what went wrong instead.
    // The graph stays, so "Video Capture Pin" can choose a format the device delivers.
    const std::string& why = CaptureGraph.ChainFailure();
    ReportError(GetDevice(CurrentDevice()).Name + " not started: " +
                (why.empty() ? std::string("the device could not be opened") : why));
    return;
  }
  SetupPreview();
  // Enabled before the graph runs: a live device's first samples are not lost to the tap.
  GrabberCallback.SetEnabled(true);
  CaptureGraph.SetCountDrops(TapSlot.Armed());
  CaptureGraph.Run();  // a refusal arrives as a graph event and stops the source
  DeliveryTimer.start();
}

void TzelDXVideoAquisitionLayer::Stop() {
  DeliveryTimer.stop();
  GrabberCallback.SetEnabled(false);
  if (CaptureGraph.HasGraph()) CaptureGraph.Stop();
  // Also after an open that built no graph: the device is closed and no longer counts as open.
  TzelAbstractVideoAquisitionLayer::Stop();
}

void TzelDXVideoAquisitionLayer::OnSample(const gstgraph::TGraphSample& sample) {
  if (TapSlot.Armed()) OfferToTap(sample);
  SampleHandOff.OnSample(sample);
}

void TzelDXVideoAquisitionLayer::OnSamplesDropped(uint64_t count) { TapSlot.CountDropped(count); }

void TzelDXVideoAquisitionLayer::OfferToTap(const gstgraph::TGraphSample& sample) noexcept {
  const int64_t arrived = TapTicksNowUtc();
  const uint32_t size = sample.PackedSize();
  if (size == 0) return TapSlot.CountDropped(1);
  if (size > TapCapacity) {
    TapBuffer.reset();
    TapCapacity = 0;
    TapBuffer.reset(new (std::nothrow) uint8_t[size]);
    if (!TapBuffer) return TapSlot.CountDropped(1);  // the next frame tries again
    TapCapacity = size;
  }
  sample.CopyPacked(TapBuffer.get());
  TzelTapFrame frame;
  frame.Width = sample.Width;
  frame.Height = sample.Height;
  frame.FourCC = sample.FourCC;
  frame.BitsPerSample = sample.BitsPerSample;
  frame.Data = TapBuffer.get();
  frame.Size = size;
  frame.UtcTicks = arrived;
  TapSlot.Offer(frame);
}

void TzelDXVideoAquisitionLayer::FrameTapChanged(bool armed) { CaptureGraph.SetCountDrops(armed); }

void TzelDXVideoAquisitionLayer::DeliverFrame() {
  if (CurrentDevice() < 0 || !HasFrameHandler()) return;
  RunGuarded([this] {
    SampleHandOff.Deliver(
        [this](int32_t w, int32_t h, uint32_t fourcc, const uint8_t* data, uint32_t size) {
          TzelAbstractVideoAquisitionLayer::DeliverFrame(w, h, fourcc, data, size);
        });
  });
}

void TzelDXVideoAquisitionLayer::HandleGraphEvents() {
  gstgraph::TGraphEvent event;
  while (Events.Get(event)) {
    if (event.Code != gstgraph::kGraphEventErrorAbort &&
        event.Code != gstgraph::kGraphEventDeviceLost)
      continue;
    if (CurrentDevice() < 0) return;  // already stopped
    const std::string device = GetDevice(CurrentDevice()).Name;
    Stop();
    ReportError(event.Code == gstgraph::kGraphEventDeviceLost ? device + " was removed"
                                                              : device + " stopped: " + event.Text);
    return;
  }
}

void TzelDXVideoAquisitionLayer::ShowSettingsDialog(int32_t index) {
  if (index < 0 || index >= SettingsDialogCount()) return;
  if (!CaptureGraph.HasGraph() || !CaptureGraph.HasCaptureFilter()) return;
  const int32_t kind = GetSettingsDialog(index).Kind;
  if (kind == TzelVideoSettingsDialog::kImageSettings) {
    RunGuarded([this] {
      auto controls = CaptureGraph.CaptureFilterControls();
      if (controls && FilterDialog) FilterDialog(*controls);
    });
  } else if (kind == TzelVideoSettingsDialog::kCaptureFormat) {
    ShowPinDialog();
  }
}

void TzelDXVideoAquisitionLayer::ShowPinDialog() {
  // The dialog runs on the graph as it is (a streaming device keeps streaming, a recording keeps
  // its frames); the format changes only on a stopped graph, so only a confirmed new format
  // stops it, takes the chain down, rebuilds and runs it. A graph that is not streaming (its
  // chain could not be built) is rebuilt with whatever format was confirmed.
  const bool streaming = Running() && CaptureGraph.HasGrabberChain();
  const auto formats = CaptureGraph.CaptureFormats();
  gstgraph::TGstCaptureFormat current;
  const bool known = CaptureGraph.ReadCaptureFormat(current);
  bool picked = false;
  int32_t chosen = -1;
  RunGuarded([&] {
    if (known) {
      const auto it = std::find(formats.begin(), formats.end(), current);
      if (it != formats.end()) chosen = static_cast<int32_t>(it - formats.begin());
    }
    picked = PinDialog && PinDialog(formats, chosen) && chosen >= 0 &&
             chosen < static_cast<int32_t>(formats.size());
  });
  if (!picked || !CaptureGraph.HasGraph()) return;  // cancelled, or stopped meanwhile
  const gstgraph::TGstCaptureFormat& format = formats[static_cast<size_t>(chosen)];
  if (streaming && known && format == current) return;
  CaptureGraph.Stop();
  TearDownGraph();
  SampleHandOff.Discard();
  CaptureGraph.SetCaptureFormat(format);
  ReadCaptureFormat();
  BuildGrabberChain();
  Start();
}

}  // namespace orvista
