// The INDI camera source: every camera (a device with the CCD1 BLOB and CCD_EXPOSURE, or whose
// driver names the camera class before it is connected) of the INDI server in the settings
// (default localhost:7624) is a device, found again by its name; a last entry, "INDI server
// <host>:<port>...", opens the server dialog. The INDI client library does the talking (see
// platform/indi/indi_client.h).
//
// Opening: connects to the server, asks for the camera's BLOBs, connects the camera when it is not
// yet (waiting at most kConnectTimeoutMs for its camera properties) and starts capturing. A camera
// that is not on the server, does not connect or is no camera is an open failure. The camera
// stays connected on the server when it closes (other programs may share it); what this source
// started (the stream, an exposure) is stopped.
//
// Frames: where the camera offers a video stream (CCD_VIDEO_STREAM), the stream (its raw frames or
// its MJPG frames, as CCD_STREAM_ENCODER says); otherwise, or when the format dialog's capture
// mode says so, back-to-back exposures: CCD_EXPOSURE with ExposureSeconds(), the next one asked
// for as soon as a frame arrived. Exposures are sent as FITS (CCD_TRANSFER_FORMAT and UPLOAD_MODE
// are set for that when the camera has them). Codes and layout: platform/indi/indi_blob_frame.h
// (GREY, "Y16 ", the Bayer codes, "MJPG", code 0 for RGB streams; rows top first as stored, see
// fits_image.h). A frame that cannot be read is reported as "<device>: <why>" through the error
// event and the next one is read normally.
//
// Threads: the library's network thread receives every BLOB: it reads the frame (into a buffer
// of its own), hands it to the tap while one is set (16-bit data unscaled, with the camera's
// significant bits) and copies it into the hand-off (indi_frame_handoff.h): newest wins, drops
// counted, it never waits. A kDeliveryIntervalMs main-thread timer delivers the newest frame
// through the frame event, reports what the network thread could not read, and notices a server
// that went away: the source then stops and reports "<device> stopped: the INDI server at
// <host>:<port> closed the connection". Everything else runs on the main thread. CloseDevice,
// Stop and the destructor close the connection, which joins the network thread, before they
// return: afterwards nothing reaches the source or the tap.
//
// Preview: the delivery tick samples each frame it delivers into a small picture (indi_preview.h)
// and draws the newest picture into the source's preview surface at most every
// kPreviewIntervalMs, and the last one again every kPreviewRefreshMs (a window that covered the
// preview leaves it blank until drawn, and an exposure may take minutes). The surface is made by
// the factory at the first preview, shown while a camera is open and hidden when it closes.
// Never on the network thread.
//
// Settings dialogs (rebuilt at every open): "INDI Camera Settings" (kind 1: exposure, gain,
// offset, cooler, temperature, as the camera has them) and "INDI Frame Format" (kind 2: capture
// mode, binning, frame, stream encoder, capture and transfer format). They are installed from
// outside (SetPropertiesDialog) and work on the camera through TzelIndiControls.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/indi_controls.h"
#include "capture/indi_frame_handoff.h"
#include "capture/indi_preview.h"
#include "capture/video_source.h"
#include "platform/indi/indi_blob_frame.h"
#include "platform/indi/indi_client.h"

namespace orvista {

// Shows the named properties of the camera under title, applying every change at once; returns
// when closed.
using TzelIndiPropertiesDialog = std::function<void(
    TzelIndiControls& controls, const std::vector<std::string>& names, const std::string& title)>;
// Offers host and port; true with them changed when the user took them.
using TzelIndiServerDialog = std::function<bool(std::string& host, int& port)>;

class TzelIndiVideoAquisitionLayer : public TzelAbstractVideoAquisitionLayer,
                                     public TzelIndiControls,
                                     public indi::TIndiClientListener {
 public:
  static constexpr int32_t kDeliveryIntervalMs = 20;
  static constexpr int32_t kPreviewIntervalMs = 100;
  static constexpr int32_t kPreviewRefreshMs = 500;
  static constexpr int kServerTimeoutMs = 3000;
  // Listing runs on the main thread: a server that does not answer holds it this long at most.
  static constexpr int kListTimeoutMs = 1000;
  static constexpr int kConnectTimeoutMs = 10000;
  static constexpr const char* kDefaultHost = "localhost";
  static constexpr int kDefaultPort = 7624;

  enum class TCaptureMode { Stream, Exposures };

  TzelIndiVideoAquisitionLayer();
  ~TzelIndiVideoAquisitionLayer() override;

  // The server: used by the next RefreshDevices and open. A port outside 1..65535 becomes 7624,
  // an empty host localhost.
  void SetServer(const std::string& host, int port);
  const std::string& Host() const { return ServerHost; }
  int Port() const { return ServerPort; }
  // Where the server is kept (the settings): read before every RefreshDevices and open.
  void SetServerSetting(std::function<void(std::string& host, int& port)> read) {
    ReadServer = std::move(read);
  }
  // Called after the server dialog changed the server (to keep it in the settings).
  void SetServerChanged(std::function<void(const std::string& host, int port)> changed) {
    ServerChanged = std::move(changed);
  }
  void SetServerDialog(TzelIndiServerDialog dialog) { ServerDialog = std::move(dialog); }
  void SetPropertiesDialog(TzelIndiPropertiesDialog dialog) {
    PropertiesDialog = std::move(dialog);
  }

  // Lists the server's cameras; a server that cannot be reached is reported ("INDI server
  // <host>:<port> not reachable: <reason>") through the error event and only the server entry is
  // listed.
  void RefreshDevices() override;
  void OpenDevice(int32_t index) override;
  void CloseDevice(int32_t index) override;
  void ShowSettingsDialog(int32_t index) override;
  // The server entry is an action: it shows the server dialog and reports the server it leaves
  // (through the error event); the open camera, if any, keeps running.
  bool IsAction(int32_t index) const override { return IsServerEntry(index); }
  void RunAction(int32_t index) override;
  // Base Start, then capture (stream or exposures) and the delivery timer for an open camera.
  void Start() override;
  void Stop() override;

  // How frames are taken; a running capture restarts in the new mode. Stream needs a camera that
  // offers CCD_VIDEO_STREAM (otherwise ignored).
  void SetCaptureMode(TCaptureMode mode);
  TCaptureMode CaptureMode() const { return Mode; }
  bool CanStream() const { return HasStream; }
  // The exposure time of each exposure, within the camera's CCD_EXPOSURE range.
  void SetExposureSeconds(double seconds);
  double ExposureSeconds() const { return Exposure.load(std::memory_order_relaxed); }

  // The delivery timer's tick (main thread).
  void Tick();
  bool Running() const { return DeliveryTimer.isActive(); }
  const TzelIndiFrameHandOff& HandOff() const { return FrameHandOff; }
  // Frames the network thread received for the open camera (read or not).
  uint64_t FramesReceived() const { return Received.load(std::memory_order_relaxed); }
  // Every BLOB of the camera arrived (also one that could not be read, which the error event
  // reports); the hand-off discards the frames its busy buffer refused and those a newer frame
  // replaced before the delivery tick took them.
  TzelFrameCounts FrameCounts() const override {
    return {FramesReceived(), FrameHandOff.DroppedCount() + FrameHandOff.ReplacedCount()};
  }
  // Previews drawn since the source was made (each one a Present on the surface).
  uint64_t PreviewsDrawn() const { return Previews; }

  // TzelIndiControls
  std::vector<indi::TIndiProperty> ControlProperties(
      const std::vector<std::string>& names) const override;
  bool SetNumber(const std::string& property, const std::string& element, double value) override;
  bool SetSwitch(const std::string& property, const std::string& element, bool on) override;
  bool SetText(const std::string& property, const std::string& element,
               const std::string& text) override;
  std::string DriverMessage() const override;
  uint64_t ChangeCount() const override;

 private:
  void BlobArrived(const indi::TIndiBlob& blob) noexcept override;  // network thread
  indi::TStreamLayout ReadLayout() const;                           // network thread
  void RequestExposure() noexcept;                                  // any thread
  void StartCapture();
  void StopCapture();
  void WatchCapture();
  void DeliverWaiting();
  void UpdateDeviceInfo(int32_t width, int32_t height, uint32_t fourcc);
  void PaintPreview(int32_t width, int32_t height, uint32_t fourcc, const uint8_t* data,
                    uint32_t size);
  void PresentPreview();
  std::string ShowServerDialog();  // returns what to tell the user
  std::string ServerText() const;
  bool IsServerEntry(int32_t index) const;
  void ReadServerSetting();

  std::string ServerHost = kDefaultHost;
  int ServerPort = kDefaultPort;
  std::function<void(const std::string&, int)> ServerChanged;
  std::function<void(std::string&, int&)> ReadServer;
  TzelIndiServerDialog ServerDialog;
  TzelIndiPropertiesDialog PropertiesDialog;

  // The open camera; set before the client connects, cleared after it disconnected, so the
  // network thread only ever reads it.
  std::string Camera;
  TzelIndiFrameHandOff FrameHandOff;
  indi::TBlobFrameReader Reader;  // network thread only
  std::unique_ptr<indi::TIndiClient> Client;
  QObject TimerTarget;
  QTimer DeliveryTimer;
  TCaptureMode Mode = TCaptureMode::Stream;
  bool HasStream = false;
  bool Capturing = false;
  std::atomic<bool> ExposureLoop{false};
  std::atomic<double> Exposure{1.0};
  std::atomic<int64_t> LastRequestNs{0};
  std::atomic<uint64_t> Received{0};
  uint64_t AlertMessages = 0;  // the driver's message count when the last alert was reported
  int32_t InfoWidth = 0;
  int32_t InfoHeight = 0;
  uint32_t InfoCode = 0;
  std::unique_ptr<TPreviewSurface> Surface;  // made by the factory at the first preview
  TzelIndiPreviewRenderer PreviewRenderer;
  int64_t LastPreviewNs = 0;  // when the surface was last drawn
  bool PreviewFresh = false;  // a picture not drawn yet waits
  uint64_t Previews = 0;
};

}  // namespace orvista
