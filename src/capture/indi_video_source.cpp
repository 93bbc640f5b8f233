/*
 * Runs an INDI camera as a video source, either as a video stream or as a loop of single
 * exposures. Two threads share the work. On the client's network thread BlobArrived reads an
 * image, offers it to the tap, puts it in FrameHandOff and asks for the next exposure. On the main
 * thread the timer's Tick delivers the newest frame, draws the preview and asks again for an
 * exposure that was lost. Camera is set before the network thread starts and cleared after it is
 * joined; the exposure time, the loop flag and the time of the last request are atomics because
 * both threads use them.
 */
#include "capture/indi_video_source.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "image/fourcc.h"

namespace orvista {
namespace {

using indi::TIndiProperty;
using indi::TIndiState;

// The steady clock does not jump when the system time is set, so differences of these values are
// good for timeouts; they are no time of day.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// "16-bit mono", "8-bit Bayer RGGB", "MJPG", ...
std::string FormatText(uint32_t fourcc) {
  switch (fourcc) {
    case kFourCC_GREY:
      return "8-bit mono";
    case kFourCC_Y16:
      return "16-bit mono";
    case kFourCC_RGB:
      return "24-bit colour";
    case kFourCC_MJPG:
      return "MJPG";
    case kFourCC_RGGB8:
      return "8-bit Bayer RGGB";
    case kFourCC_BGGR8:
      return "8-bit Bayer BGGR";
    case kFourCC_GRBG8:
      return "8-bit Bayer GRBG";
    case kFourCC_GBRG8:
      return "8-bit Bayer GBRG";
    case kFourCC_RGGB16:
      return "16-bit Bayer RGGB";
    case kFourCC_BGGR16:
      return "16-bit Bayer BGGR";
    case kFourCC_GRBG16:
      return "16-bit Bayer GRBG";
    case kFourCC_GBRG16:
      return "16-bit Bayer GBRG";
    default:
      return FourCCChars(fourcc);
  }
}

double ElementValue(const TIndiProperty& p, const std::string& element, double fallback) {
  const indi::TIndiElement* e = p.Find(element);
  return e ? e->Value : fallback;
}

bool SwitchOn(const TIndiProperty& p, const std::string& element) {
  const indi::TIndiElement* e = p.Find(element);
  return e != nullptr && e->On;
}

}  // namespace

TzelIndiVideoAquisitionLayer::TzelIndiVideoAquisitionLayer() {
  SourceName = "INDI Camera Acquisition";
  DeliveryTimer.setInterval(kDeliveryIntervalMs);
  DeliveryTimer.setTimerType(Qt::PreciseTimer);
  // TimerTarget is the context object of the connection: the lambda runs in its thread, and the
  // connection ends when it is destroyed.
  QObject::connect(&DeliveryTimer, &QTimer::timeout, &TimerTarget, [this] { Tick(); });
}

TzelIndiVideoAquisitionLayer::~TzelIndiVideoAquisitionLayer() {
  DeliveryTimer.stop();
  ExposureLoop.store(false);
  Client.reset();  // joins the network thread before the hand-off or we go
  Surface.reset();
}

// An empty host or a port outside 1 to 65535 falls back to the default, so 0 and 70000 both give
// kDefaultPort.
void TzelIndiVideoAquisitionLayer::SetServer(const std::string& host, int port) {
  ServerHost = host.empty() ? std::string(kDefaultHost) : host;
  ServerPort = port >= 1 && port <= 65535 ? port : kDefaultPort;
}

std::string TzelIndiVideoAquisitionLayer::ServerText() const {
  return ServerHost + ":" + std::to_string(ServerPort);
}

// RefreshDevices adds the server entry last and without Data, and all three signs must hold: a
// camera whose name happens to start the same way is still opened as a camera.
bool TzelIndiVideoAquisitionLayer::IsServerEntry(int32_t index) const {
  return index == DeviceCount() - 1 && GetDevice(index).Data == nullptr &&
         GetDevice(index).Name.rfind("INDI server ", 0) == 0;
}

// The reader gets the current values to start from, so what it leaves alone stays as it is;
// SetServer then replaces unusable values. Without a reader the address is unchanged.
void TzelIndiVideoAquisitionLayer::ReadServerSetting() {
  if (!ReadServer) return;
  std::string host = ServerHost;
  int port = ServerPort;
  ReadServer(host, port);
  SetServer(host, port);
}

// Lists through a client of its own, so the connection of an open camera is not touched. The
// server entry is added also when the server cannot be reached, as it is the way to enter another
// address.
void TzelIndiVideoAquisitionLayer::RefreshDevices() {
  ClearDevices();
  ReadServerSetting();
  indi::TIndiClient lister;
  std::string error;
  if (lister.Connect(ServerHost, ServerPort, kListTimeoutMs, error)) {
    lister.WaitForDefinitions(250, 2000);
    // A camera's entry carries a marker, so the server entry is told apart by more than its name.
    for (const std::string& camera : lister.Cameras())
      AddDevice(camera, std::make_shared<TzelVariant>("IndiCamera"));
  } else {
    ReportError("INDI server " + ServerText() + " not reachable: " + lister.ConnectFailure());
  }
  lister.Disconnect();
  AddDevice("INDI server " + ServerText() + "...");
}

// Connects in steps that build on each other: server, the camera's CONNECTION property, the camera
// itself, then the properties that make it usable. Capture is not started here; Start does that
// once the device is open.
void TzelIndiVideoAquisitionLayer::OpenDevice(int32_t index) {
  ClearSettingsDialogs();
  ReadServerSetting();
  // The server entry is no camera: choosing it shows the address dialog, and the dialog's outcome
  // is reported as the reason nothing was opened.
  if (IsServerEntry(index)) return ReportOpenFailure(ShowServerDialog());
  const std::string name = GetDevice(index).Name;
  Client = std::make_unique<indi::TIndiClient>(this);
  Camera = name;  // before the network thread exists
  std::string error;
  if (!Client->Connect(ServerHost, ServerPort, kServerTimeoutMs, error))
    return ReportOpenFailure(name + ": " + error);
  // A driver defines CONNECTION even while its device is disconnected, so a missing one means the
  // server does not have this camera.
  if (!Client->WaitForProperty(name, "CONNECTION", kServerTimeoutMs))
    return ReportOpenFailure(name + " is not on the INDI server at " + ServerText());
  Client->EnableBlobs(name);  // before the camera connects: no first frame is missed
  TIndiProperty connection;
  Client->GetProperty(name, "CONNECTION", connection);
  // Another client of the same server may have connected the camera already; then there is nothing
  // to send.
  if (!SwitchOn(connection, "CONNECT")) Client->ConnectDevice(name);
  // Milliseconds to nanoseconds in 64 bits: in a 32-bit int the product would overflow from 2148
  // ms on.
  const auto end = NowNs() + int64_t{kConnectTimeoutMs} * 1000000;
  // Both the exposure number and the image BLOB must be there before the device counts as a
  // camera. The wait is cut into short turns so that a lost server, a refusal and the deadline are
  // noticed in between.
  while (!(Client->WaitForProperty(name, "CCD_EXPOSURE", 50) &&
           Client->WaitForProperty(name, "CCD1", 0))) {
    if (Client->ServerLost())
      return ReportOpenFailure(name + ": the INDI server at " + ServerText() +
                               " closed the connection");
    Client->GetProperty(name, "CONNECTION", connection);
    if (connection.State == TIndiState::Alert) {
      const std::string why = Client->LastMessage(name);
      return ReportOpenFailure(name + " does not connect" + (why.empty() ? "" : ": " + why));
    }
    if (NowNs() > end)
      return ReportOpenFailure(name + " does not connect as a camera within " +
                               std::to_string(kConnectTimeoutMs / 1000) + " s");
  }
  // The camera's other properties follow its camera properties in the same burst.
  Client->WaitForDefinitions(100, 3000);
  TIndiProperty p;
  HasStream = Client->GetProperty(name, "CCD_VIDEO_STREAM", p);
  Mode = HasStream ? TCaptureMode::Stream : TCaptureMode::Exposures;
  if (Client->GetProperty(name, "CCD_EXPOSURE", p)) {
    // Takes over the time the camera has now. A value of 0 may be just the end of a countdown, so
    // the earlier time is kept then. The inner max keeps the upper bound from lying below the
    // lower one, which std::clamp does not allow.
    const indi::TIndiElement* e = p.Find("CCD_EXPOSURE_VALUE");
    if (e != nullptr && e->Value > 0)
      Exposure.store(std::clamp(e->Value, e->Min, std::max(e->Min, e->Max)));
  }
  // Messages that came while connecting are counted as seen, so WatchCapture does not report one
  // of them as a capture failure.
  AlertMessages = Client->MessageCount(name);
  InfoWidth = InfoHeight = 0;
  InfoCode = 0;
  if (Client->GetProperty(name, "CCD_INFO", p))
    SetDeviceInfo(name + ": " + std::to_string(static_cast<int>(ElementValue(p, "CCD_MAX_X", 0))) +
                  " x " + std::to_string(static_cast<int>(ElementValue(p, "CCD_MAX_Y", 0))) + ", " +
                  std::to_string(static_cast<int>(ElementValue(p, "CCD_BITSPERPIXEL", 0))) +
                  "-bit sensor, INDI server " + ServerText());
  AddSettingsDialog("INDI Camera Settings", TzelVideoSettingsDialog::kImageSettings);
  AddSettingsDialog("INDI Frame Format", TzelVideoSettingsDialog::kCaptureFormat);
  // With no fresh picture and no earlier drawing, PresentPreview stays idle until a frame arrives,
  // so the previous camera's last picture is not shown for this one.
  LastPreviewNs = 0;  // the first frame is shown at once
  PreviewFresh = false;
  if (Surface) Surface->SetVisible(true);
}

void TzelIndiVideoAquisitionLayer::RunAction(int32_t index) {
  if (!IsServerEntry(index)) return;
  // The open camera keeps its connection: only the next listing and open use the new server.
  ReadServerSetting();
  ReportNotice(ShowServerDialog());
}

// Works on copies, so a cancelled dialog changes nothing. ServerChanged is called after SetServer
// and therefore gets the address as corrected there, not as typed.
std::string TzelIndiVideoAquisitionLayer::ShowServerDialog() {
  std::string host = ServerHost;
  int port = ServerPort;
  bool changed = false;
  RunGuarded([&] { changed = ServerDialog && ServerDialog(host, port); });
  if (changed) {
    SetServer(host, port);
    if (ServerChanged) RunGuarded([&] { ServerChanged(ServerHost, ServerPort); });
    return "the INDI server is now " + ServerText() +
           ": press the refresh button to list its cameras";
  }
  return "the INDI server stays " + ServerText();
}

// The order matters: StopCapture still needs the client to send its command, and the network
// thread must be joined before Camera is cleared and the hand-off is emptied, because BlobArrived
// reads the one and fills the other.
void TzelIndiVideoAquisitionLayer::CloseDevice(int32_t) {
  DeliveryTimer.stop();
  StopCapture();
  ExposureLoop.store(false);
  if (Client) Client->Disconnect();  // joins the network thread
  Client.reset();
  Camera.clear();
  FrameHandOff.Discard();
  HasStream = false;
  if (Surface) Surface->SetVisible(false);
}

void TzelIndiVideoAquisitionLayer::Start() {
  TzelAbstractVideoAquisitionLayer::Start();
  // After a failed open nothing is captured and the timer stays off.
  if (!IsOpen() || !Client) return;
  RunGuarded([this] { StartCapture(); });
  DeliveryTimer.start();
}

void TzelIndiVideoAquisitionLayer::Stop() {
  DeliveryTimer.stop();
  TzelAbstractVideoAquisitionLayer::Stop();  // closes the device, also one whose open failed
}

void TzelIndiVideoAquisitionLayer::SetCaptureMode(TCaptureMode mode) {
  if (mode == TCaptureMode::Stream && !HasStream) return;
  if (mode == Mode) return;
  const bool wasCapturing = Capturing;
  // StopCapture chooses its command by Mode, so it has to run before Mode changes. A waiting frame
  // of the old mode is then forgotten rather than delivered as one of the new.
  StopCapture();
  Mode = mode;
  FrameHandOff.Discard();
  if (wasCapturing) StartCapture();
}

void TzelIndiVideoAquisitionLayer::SetExposureSeconds(double seconds) {
  TIndiProperty p;
  // The driver's limits apply only when they form a range; equal or reversed ones are ignored.
  // With limits of 0.001 to 3600, a request for 5000 becomes 3600.
  if (Client && Client->GetProperty(Camera, "CCD_EXPOSURE", p))
    if (const indi::TIndiElement* e = p.Find("CCD_EXPOSURE_VALUE"); e && e->Max > e->Min)
      seconds = std::clamp(seconds, e->Min, e->Max);
  // Zero and negative times are ignored and the earlier time stays. The new one is used from the
  // next RequestExposure on; a running exposure is not cut short.
  if (seconds > 0) Exposure.store(seconds, std::memory_order_relaxed);
}

void TzelIndiVideoAquisitionLayer::StartCapture() {
  if (!Client || Capturing) return;
  Capturing = true;
  if (Mode == TCaptureMode::Stream) {
    Client->SendSwitch(Camera, "CCD_VIDEO_STREAM", "STREAM_ON");
    return;
  }
  TIndiProperty p;
  // With UPLOAD_LOCAL the images stay on the server's machine and no BLOB arrives, so neither a
  // frame nor the next request would follow the first exposure.
  if (Client->GetProperty(Camera, "UPLOAD_MODE", p) && SwitchOn(p, "UPLOAD_LOCAL"))
    Client->SendSwitch(Camera, "UPLOAD_MODE", "UPLOAD_CLIENT");
  if (Client->GetProperty(Camera, "CCD_TRANSFER_FORMAT", p) && p.Find("FORMAT_FITS") &&
      !SwitchOn(p, "FORMAT_FITS"))
    Client->SendSwitch(Camera, "CCD_TRANSFER_FORMAT", "FORMAT_FITS");
  // Set before the first request, because RequestExposure does nothing while the flag is off.
  ExposureLoop.store(true);
  RequestExposure();
}

// The flags are cleared even when the connection is gone. The loop flag goes off before the abort
// is sent, so that an image arriving meanwhile does not ask for another exposure. Only an exposure
// that is Busy is aborted.
void TzelIndiVideoAquisitionLayer::StopCapture() {
  if (!Capturing) return;
  Capturing = false;
  ExposureLoop.store(false);
  if (!Client || !Client->Connected()) return;
  TIndiProperty p;
  if (Mode == TCaptureMode::Stream) {
    Client->SendSwitch(Camera, "CCD_VIDEO_STREAM", "STREAM_OFF");
  } else if (Client->GetProperty(Camera, "CCD_EXPOSURE", p) && p.State == TIndiState::Busy) {
    Client->SendSwitch(Camera, "CCD_ABORT_EXPOSURE", "ABORT");
  }
}

// Called on the main thread by StartCapture and WatchCapture, and on the network thread by
// BlobArrived. It returns once the request is sent; the image comes later as a BLOB.
void TzelIndiVideoAquisitionLayer::RequestExposure() noexcept {
  if (!ExposureLoop.load() || !Client) return;
  // Stored before the send, so a send that fails also starts the waiting time after which
  // WatchCapture tries again.
  LastRequestNs.store(NowNs());
  try {
    Client->SendNumber(Camera, "CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", ExposureSeconds());
  } catch (...) {
    // A send that cannot be made is retried by the watch on the main thread.
  }
}

// Collects what a raw stream frame does not say about itself: its size, its Bayer pattern and the
// sensor's bits. It is read anew for each image, so a changed frame format is followed. A property
// the camera lacks leaves the layout's default.
indi::TStreamLayout TzelIndiVideoAquisitionLayer::ReadLayout() const {
  indi::TStreamLayout layout;
  TIndiProperty p;
  if (Client->GetProperty(Camera, "CCD_STREAM_FRAME", p)) {
    layout.Width = static_cast<int32_t>(ElementValue(p, "WIDTH", 0));
    layout.Height = static_cast<int32_t>(ElementValue(p, "HEIGHT", 0));
  }
  if (Client->GetProperty(Camera, "CCD_CFA", p)) {
    for (const indi::TIndiElement& e : p.Elements) {
      if (e.Name == "CFA_TYPE") layout.Cfa = e.Text;
      if (e.Name == "CFA_OFFSET_X") layout.CfaX = std::atoll(e.Text.c_str());
      if (e.Name == "CFA_OFFSET_Y") layout.CfaY = std::atoll(e.Text.c_str());
    }
  }
  if (Client->GetProperty(Camera, "CCD_INFO", p)) {
    const int bits = static_cast<int>(ElementValue(p, "CCD_BITSPERPIXEL", 16));
    // Only 9 to 16 bits are taken over: 12 is stored, while 8 or 32 leaves the default.
    if (bits > 8 && bits <= 16) layout.SensorBits = bits;
  }
  return layout;
}

// Runs on the network thread and must not let an exception out, hence the catch around the
// reading. The request at the end is made also after an unreadable image, so one bad frame does
// not end the exposure loop. The format is compared by its start: ".stream_jpg" counts as a stream
// frame, ".fits" does not.
void TzelIndiVideoAquisitionLayer::BlobArrived(const indi::TIndiBlob& blob) noexcept {
  if (blob.Device != Camera || blob.Property != "CCD1") return;
  Received.fetch_add(1, std::memory_order_relaxed);
  // Taken before the reading, so the time decoding takes does not shift the tap's time stamps.
  const int64_t arrived = TapTicksNowUtc();
  try {
    indi::TBlobFrame frame;
    std::string error;
    if (Reader.Read(blob.Format, blob.Data, blob.Size, ReadLayout(), frame, error)) {
      // The tap comes before the hand-off and does not depend on it: it is offered also those
      // frames the hand-off drops or replaces because the main thread is slow.
      if (TapSlot.Armed()) {
        TzelTapFrame tap;
        tap.Width = frame.Width;
        tap.Height = frame.Height;
        tap.FourCC = frame.FourCC;
        tap.BitsPerSample = frame.BitsPerSample;
        tap.Data = frame.Data;
        tap.Size = frame.Size;
        tap.UtcTicks = arrived;
        TapSlot.Offer(tap);
      }
      FrameHandOff.OnFrame(frame.Width, frame.Height, frame.FourCC, frame.Data, frame.Size);
    } else {
      TapSlot.CountDropped(1);
      FrameHandOff.OnError(error);
    }
  } catch (...) {
    TapSlot.CountDropped(1);  // no memory for a copy: this frame is lost, the next is read
  }
  // The next exposure at once (not for stream frames, which keep coming by themselves).
  if (blob.Format.rfind(".stream", 0) != 0) RequestExposure();
}

void TzelIndiVideoAquisitionLayer::Tick() {
  if (CurrentDevice() < 0 || !Client) return;
  RunGuarded([this] {
    if (Client->ServerLost()) {
      // Both texts are made before Stop, which closes the device and clears what they are built
      // from.
      const std::string name = GetDevice(CurrentDevice()).Name;
      const std::string server = ServerText();
      Stop();
      ReportError(name + " stopped: the INDI server at " + server + " closed the connection");
      return;
    }
    DeliverWaiting();
    if (!Client) return;  // the frame handler stopped the source
    PresentPreview();
    WatchCapture();
  });
}

void TzelIndiVideoAquisitionLayer::DeliverWaiting() {
  const std::string name = Camera;
  FrameHandOff.Deliver(
      [this](int32_t w, int32_t h, uint32_t fourcc, const uint8_t* data, uint32_t size) {
        // The data belongs to the hand-off's buffer and is good only during this call, so the
        // preview is sampled here. DeliverFrame comes last because its handler may stop the
        // source. Frames that arrive while it runs are dropped and counted.
        UpdateDeviceInfo(w, h, fourcc);
        PaintPreview(w, h, fourcc, data, size);
        TzelAbstractVideoAquisitionLayer::DeliverFrame(w, h, fourcc, data, size);
      },
      [this, &name](std::string_view message) { ReportError(name + ": " + std::string(message)); });
}

void TzelIndiVideoAquisitionLayer::PaintPreview(int32_t width, int32_t height, uint32_t fourcc,
                                                const uint8_t* data, uint32_t size) {
  if (PreviewParentWindow == 0 || PreviewWidthPx <= 0 || PreviewHeightPx <= 0) return;
  // Every delivered frame is sampled (no more than the picture's pixels), so the newest one is
  // shown even when it came right after a preview; drawing keeps its own pace.
  if (PreviewRenderer.Render(width, height, fourcc, data, size, PreviewWidthPx, PreviewHeightPx))
    PreviewFresh = true;
}

void TzelIndiVideoAquisitionLayer::PresentPreview() {
  // 0 stands for not drawn since the camera was opened; a fresh picture then skips the interval.
  const bool drawnBefore = LastPreviewNs != 0;
  const int64_t since = NowNs() - LastPreviewNs;
  // A new picture at most every kPreviewIntervalMs; the last one again every kPreviewRefreshMs,
  // so a preview uncovered by a closed dialog comes back between long exposures.
  const bool due = PreviewFresh ? !drawnBefore || since >= int64_t{kPreviewIntervalMs} * 1000000
                                : drawnBefore && since >= int64_t{kPreviewRefreshMs} * 1000000;
  if (!due || PreviewRenderer.Picture().Width == 0) return;
  if (PreviewParentWindow == 0 || PreviewWidthPx <= 0 || PreviewHeightPx <= 0) return;
  // Made when first needed and kept across cameras. A factory that gives nothing is asked again at
  // the next due tick.
  if (!Surface) {
    if (!PreviewSurfaceFactory) return;
    Surface = PreviewSurfaceFactory();
    if (!Surface) return;  // no window system: no preview
  }
  // Noted before placing and drawing, so a failure there also waits for the next interval instead
  // of being repeated at each tick.
  LastPreviewNs = NowNs();
  PreviewFresh = false;
  // Placed at every preview: the rectangle may have changed, and a parent that went away and
  // came back gets a new window. Placing at the same spot costs nothing.
  if (!Surface->Place(PreviewParentWindow, PreviewLeftPos, PreviewTopPos, PreviewWidthPx,
                      PreviewHeightPx))
    return;
  Surface->SetVisible(true);
  if (Surface->Present(PreviewRenderer.Picture(), /*stretch=*/true)) ++Previews;
}

void TzelIndiVideoAquisitionLayer::UpdateDeviceInfo(int32_t width, int32_t height,
                                                    uint32_t fourcc) {
  // Skips rebuilding the text for each frame. The exposure time is not compared here, so a new
  // time alone does not get past this line.
  if (width == InfoWidth && height == InfoHeight && fourcc == InfoCode) return;
  InfoWidth = width;
  InfoHeight = height;
  InfoCode = fourcc;
  char exposure[32];
  // %g drops trailing zeros: 2.0 reads "2" and 0.25 reads "0.25".
  std::snprintf(exposure, sizeof exposure, "%g", ExposureSeconds());
  SetDeviceInfo(Camera + ": " + std::to_string(width) + " x " + std::to_string(height) + ", " +
                FormatText(fourcc) + ", " +
                (Mode == TCaptureMode::Stream ? std::string("video stream")
                                              : "exposures of " + std::string(exposure) + " s"));
}

void TzelIndiVideoAquisitionLayer::WatchCapture() {
  if (!Capturing) return;
  TIndiProperty p;
  const char* watched = Mode == TCaptureMode::Stream ? "CCD_VIDEO_STREAM" : "CCD_EXPOSURE";
  if (!Client->GetProperty(Camera, watched, p)) return;
  const uint64_t messages = Client->MessageCount(Camera);
  // The state stays at Alert from tick to tick; the message count lets each refusal be reported
  // once instead of at every tick.
  if (p.State == TIndiState::Alert && messages != AlertMessages) {
    AlertMessages = messages;
    const std::string why = Client->LastMessage(Camera);
    ReportError(Camera + ": " + (why.empty() ? std::string("the camera refused to capture") : why));
  }
  if (Mode != TCaptureMode::Exposures) return;
  // An exposure that was refused or lost is asked for again (at most once a second after an
  // alert; after its time and 5 s for the download otherwise).
  const int64_t waited = NowNs() - LastRequestNs.load();
  // For exposures of 2 s the limit is 7 s, or 7e9 ns, since the last request; after an alert it is
  // 1 s. While the property is Busy the camera is still at work and no second request is made.
  const double limit = p.State == TIndiState::Alert ? 1.0 : ExposureSeconds() + 5.0;
  if (p.State != TIndiState::Busy && waited > static_cast<int64_t>(limit * 1e9)) RequestExposure();
}

void TzelIndiVideoAquisitionLayer::ShowSettingsDialog(int32_t index) {
  if (index < 0 || index >= SettingsDialogCount() || !Client) return;
  // A copy, so the name and kind stay valid if the list of dialogs is cleared while the dialog is
  // open.
  const TzelVideoSettingsDialog dialog = GetSettingsDialog(index);
  RunGuarded([&] {
    if (!PropertiesDialog) return;
    PropertiesDialog(*this,
                     dialog.Kind == TzelVideoSettingsDialog::kImageSettings
                         ? IndiImageProperties()
                         : IndiFormatProperties(),
                     Camera + " - " + dialog.Name);
  });
}

std::vector<TIndiProperty> TzelIndiVideoAquisitionLayer::ControlProperties(
    const std::vector<std::string>& names) const {
  std::vector<TIndiProperty> found;
  if (!Client) return found;
  for (const std::string& name : names) {
    TIndiProperty p;
    // The driver knows no such property: it is put together here from Mode, and SetSwitch catches
    // it before anything is sent. A camera without a stream has no choice to offer, so it is left
    // out.
    if (name == "CAPTURE_MODE") {
      if (!HasStream) continue;
      p.Device = Camera;
      p.Name = name;
      p.Label = "Capture";
      p.Type = indi::TIndiType::Switch;
      p.State = TIndiState::Ok;
      p.Writable = true;
      indi::TIndiElement stream, exposures;
      stream.Name = "STREAM";
      stream.Label = "Video stream";
      stream.On = Mode == TCaptureMode::Stream;
      exposures.Name = "EXPOSURES";
      exposures.Label = "Exposures";
      exposures.On = Mode == TCaptureMode::Exposures;
      p.Elements = {stream, exposures};
      found.push_back(std::move(p));
      continue;
    }
    if (!Client->GetProperty(Camera, name, p)) continue;
    // Drivers label both exposure properties alike.
    if (name == "STREAMING_EXPOSURE") p.Label = "Stream exposure";
    if (name == "CCD_EXPOSURE") {
      p.Label = "Exposure";
      // The time of the next exposures, not the countdown of the running one.
      for (indi::TIndiElement& e : p.Elements)
        if (e.Name == "CCD_EXPOSURE_VALUE") e.Value = ExposureSeconds();
      // In the exposure loop the property is Busy most of the time, which says nothing about the
      // value shown here; an Alert is passed on.
      if (p.State == TIndiState::Busy) p.State = TIndiState::Ok;
    }
    found.push_back(std::move(p));
  }
  return found;
}

bool TzelIndiVideoAquisitionLayer::SetNumber(const std::string& property,
                                             const std::string& element, double value) {
  if (!Client) return false;
  // Kept here instead of sent, because sending CCD_EXPOSURE to a driver starts an exposure. The
  // running loop picks the time up with its next request.
  if (property == "CCD_EXPOSURE") {
    SetExposureSeconds(value);
    InfoCode = 0;  // the device info names the new time with the next frame
    return true;
  }
  return Client->SendNumber(Camera, property, element, value);
}

bool TzelIndiVideoAquisitionLayer::SetSwitch(const std::string& property,
                                             const std::string& element, bool on) {
  if (!Client) return false;
  if (property == "CAPTURE_MODE") {
    // Switching one choice off does nothing by itself; the mode changes when the other is switched
    // on.
    if (!on) return true;
    SetCaptureMode(element == "STREAM" ? TCaptureMode::Stream : TCaptureMode::Exposures);
    InfoCode = 0;
    return true;
  }
  // A driver takes another stream encoder only between streams: the stream is restarted.
  const bool restart =
      property == "CCD_STREAM_ENCODER" && Capturing && Mode == TCaptureMode::Stream;
  // StopCapture clears Capturing, so restart was worked out before it, and StartCapture would
  // return at once without it. The stream is started again also when the send failed.
  if (restart) StopCapture();
  const bool sent = Client->SendSwitch(Camera, property, element, on);
  if (restart) StartCapture();
  return sent;
}

bool TzelIndiVideoAquisitionLayer::SetText(const std::string& property, const std::string& element,
                                           const std::string& text) {
  return Client && Client->SendText(Camera, property, element, text);
}

std::string TzelIndiVideoAquisitionLayer::DriverMessage() const {
  return Client ? Client->LastMessage(Camera) : std::string();
}

// Without a client the count is 0, so it can fall when the camera is closed: compare it for a
// difference, not for growth.
uint64_t TzelIndiVideoAquisitionLayer::ChangeCount() const {
  return Client ? Client->ChangeCount() : 0;
}

}  // namespace orvista
