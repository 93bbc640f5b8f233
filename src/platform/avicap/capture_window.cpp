#include "platform/avicap/capture_window.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/avicap/preview_render.h"
#include "platform/avicap/v4l2_format_map.h"

namespace orvista::avicap {

TCaptureWindow::TCaptureWindow(TCapWindow handle, uint32_t style, int32_t x, int32_t y,
                               int32_t width, int32_t height, TNativeWindow parent,
                               const TCapWindowServices& services)
    : Handle(handle), WindowWidth(width), WindowHeight(height), Services(services) {
  if (parent != 0 && Services.Surface) {
    Surface = Services.Surface();
    if (Surface) {
      if (!Surface->Place(parent, x, y, width, height)) {
        IsCreated = false;  // the parent window is gone
        Surface.reset();
        return;
      }
      Surface->SetVisible((style & WS_VISIBLE) != 0);
    }
  }
  // The tick finds its window by handle, so a tick never reaches a destroyed window.
  if (Services.Timer) {
    const TCapWindow h = Handle;
    Timer = Services.Timer([h] { RunCaptureWindowTick(h); });
  }
}

TCaptureWindow::~TCaptureWindow() { Close(); }

void TCaptureWindow::Close() {
  if (Timer) Timer->Stop();
  Previewing = false;
  Overlaying = false;
  Device->SetFrameSink(nullptr);  // the device may outlive the window (a dialog holds it)
  StreamSink = nullptr;
  Device->Disconnect();
  Surface.reset();
}

// Call this after a change to Previewing or the rate, otherwise the timer keeps its old state. A
// rate of 0 is raised to 1 ms, so the timer gets a positive interval.
void TCaptureWindow::UpdateTimer() {
  if (!Timer) return;
  if (Previewing && Device->Streaming())
    Timer->Start(std::max(PreviewRateMs, 1));
  else
    Timer->Stop();
}

TBitmapInfoHeader TCaptureWindow::FormatHeader() const {
  const TV4L2Format& f = Device->Format();
  const TRowPlan plan = PlanRows(f.PixelFormat, static_cast<int32_t>(f.Width),
                                 static_cast<int32_t>(f.Height), f.BytesPerLine);
  TBitmapInfoHeader h{};
  h.biSize = sizeof h;
  h.biWidth = DeliveredWidth(f.PixelFormat, static_cast<int32_t>(f.Width));
  h.biHeight = static_cast<int32_t>(f.Height);
  h.biPlanes = 1;
  h.biBitCount = BitCountForPixelFormat(f.PixelFormat);
  h.biCompression = FrameCodeForPixelFormat(f.PixelFormat);
  h.biSizeImage = plan.PackedBytes ? static_cast<uint32_t>(plan.PackedBytes) : f.SizeImage;
  return h;
}

TCapResult TCaptureWindow::Message(uint32_t message, TCapWParam wParam, TCapLParam lParam) {
  switch (message) {
    case WM_CAP_SET_CALLBACK_FRAME:
      FrameCallback = reinterpret_cast<TCapFrameCallback>(lParam);
      return 1;
    case WM_CAP_SET_CALLBACK_ERROR:
      ErrorCallback = reinterpret_cast<TCapErrorCallback>(lParam);
      return 1;
    case WM_CAP_SET_CALLBACK_STREAM:
      if (reinterpret_cast<TCapStreamSink*>(lParam) == StreamSink) return 1;
      Device->SetFrameSink(nullptr);  // joins the capture thread
      StreamSink = reinterpret_cast<TCapStreamSink*>(lParam);
      if (StreamSink != nullptr) Device->SetFrameSink(this);
      return 1;
    case WM_CAP_DRIVER_CONNECT:
      if (wParam >= static_cast<TCapWParam>(kMaxDrivers)) return 0;
      Previewing = Overlaying = false;
      UpdateTimer();
      return Device->Connect(static_cast<int>(wParam)) ? 1 : 0;
    case WM_CAP_DRIVER_DISCONNECT:
      Previewing = Overlaying = false;
      UpdateTimer();
      Device->Disconnect();
      return 1;
    case WM_CAP_DRIVER_GET_CAPS: {
      if (!Device->Connected() || lParam == 0) return 0;
      TCapDriverCaps caps{};
      caps.wDeviceIndex = static_cast<uint32_t>(Device->DriverNumber());
      caps.fHasOverlay = Device->HasOverlay() ? 1 : 0;
      caps.fHasDlgVideoSource = caps.fHasDlgVideoFormat = Services.Dialogs ? 1 : 0;
      caps.fCaptureInitialized = 1;
      std::memcpy(reinterpret_cast<void*>(lParam), &caps, std::min<size_t>(wParam, sizeof caps));
      return 1;
    }
    case WM_CAP_DLG_VIDEOSOURCE:
    case WM_CAP_DLG_VIDEOFORMAT: {
      if (!Device->Connected() || !Services.Dialogs) return 0;
      // Held here: the dialog may outlive this window (see TCapDriverDialogs).
      const std::shared_ptr<TCapDriverDialogs> dialogs = Services.Dialogs;
      const std::shared_ptr<TV4L2Device> device = Device;
      if (message == WM_CAP_DLG_VIDEOSOURCE)
        dialogs->ShowVideoSource(device);
      else
        dialogs->ShowVideoFormat(device);
      return 1;
    }
    case WM_CAP_GET_VIDEOFORMAT: {
      if (!Device->Connected()) return 0;
      const TBitmapInfoHeader header = FormatHeader();
      if (wParam == 0 || lParam == 0) return sizeof header;
      const size_t n = std::min<size_t>(wParam, sizeof header);
      std::memcpy(reinterpret_cast<void*>(lParam), &header, n);
      return static_cast<TCapResult>(n);
    }
    case WM_CAP_SET_PREVIEW:
      if (!Device->Connected()) return 0;
      Previewing = wParam != 0;
      if (Previewing) Overlaying = false;
      UpdateTimer();
      return 1;
    case WM_CAP_SET_OVERLAY:
      // The hardware draws an overlay preview itself: no frames reach the callback meanwhile.
      if (!Device->Connected() || !Device->HasOverlay()) return 0;
      Overlaying = wParam != 0;
      if (Overlaying) Previewing = false;
      UpdateTimer();
      return 1;
    case WM_CAP_SET_PREVIEWRATE:
      PreviewRateMs = static_cast<int32_t>(std::min<TCapWParam>(wParam, 1000000));
      UpdateTimer();
      return 1;
    case WM_CAP_SET_SCALE:
      Scale = wParam != 0;
      return 1;
    default:
      return 0;
  }
}

void TCaptureWindow::OnCaptured(const TV4L2Frame& frame, const TV4L2Format& format) noexcept {
  const int32_t width = static_cast<int32_t>(format.Width);
  const int32_t height = static_cast<int32_t>(format.Height);
  const TRowPlan plan = PlanRows(format.PixelFormat, width, height, format.BytesPerLine);
  TCapStreamFrame out;
  out.Width = DeliveredWidth(format.PixelFormat, width);
  out.Height = height;
  out.FourCC = FrameCodeForPixelFormat(format.PixelFormat);
  out.BitCount = BitCountForPixelFormat(format.PixelFormat);
  out.BitsPerSample = BitsPerSampleForPixelFormat(format.PixelFormat);
  out.Data = frame.Data;
  out.Size = frame.BytesUsed;
  out.Sequence = frame.Sequence;
  // A frame shorter than its format's rows cannot be handed on (the receiver would read past it).
  if (frame.BytesUsed < (plan.Repack ? plan.SourceBytes : plan.PackedBytes))
    return StreamSink->OnStreamLost(1);
  if (plan.Repack) {
    if (StreamPacked.size() < plan.PackedBytes) {
      try {
        StreamPacked.resize(plan.PackedBytes);  // grows with the frame size, never per frame
      } catch (...) {
        return StreamSink->OnStreamLost(1);
      }
    }
    PackRows(format.PixelFormat, width, height, format.BytesPerLine, frame.Data,
             StreamPacked.data());
    out.Data = StreamPacked.data();
    out.Size = static_cast<uint32_t>(plan.PackedBytes);
  }
  StreamSink->OnStreamFrame(out);
}

void TCaptureWindow::OnDriverLost(uint64_t count) noexcept { StreamSink->OnStreamLost(count); }

void TCaptureWindow::DrawPreview(const TV4L2Frame& frame, const TV4L2Format& format) {
  if (!Surface) return;
  const TRawFrame raw{format.PixelFormat,
                      static_cast<int32_t>(format.Width),
                      static_cast<int32_t>(format.Height),
                      format.BytesPerLine,
                      frame.Data,
                      frame.BytesUsed};
  int32_t w = 0, h = 0;
  // On failure, such as an unsupported format, nothing is presented, but the tick goes on and the
  // frame can still reach the callback.
  if (!RenderPreview(raw, WindowWidth, WindowHeight, Scale, PreviewPixels, w, h)) return;
  Surface->Present({PreviewPixels.data(), w, h, w}, Scale);
}

void TCaptureWindow::Tick() {
  if (Ticking || !Previewing) return;
  Ticking = true;
  struct TEnd {
    bool& Flag;
    ~TEnd() { Flag = false; }
  } end{Ticking};

  TV4L2Frame frame;
  switch (Device->DequeueNewest(frame)) {
    case TDequeueResult::NoFrame:
      return;
    case TDequeueResult::Lost:
      UpdateTimer();  // the device is gone: no more ticks until it is connected again
      if (ErrorCallback) {
        const int error = Device->LostError();
        ErrorCallback(Handle, error == ENODEV ? kCapErrorDeviceLost : kCapErrorDeviceFailed,
                      std::strerror(error));
      }
      return;
    case TDequeueResult::Frame:
      break;
  }
  // The buffer goes back to the device however the callback ends, unless the callback closed or
  // re-negotiated the device (its buffers are then gone).
  struct TRequeue {
    std::shared_ptr<TV4L2Device> Device;
    uint64_t Generation;
    uint32_t Index;
    ~TRequeue() {
      if (Device->Generation() == Generation) Device->Requeue(Index);
    }
  } requeue{Device, Device->Generation(), frame.Index};
  const TV4L2Format format = Device->Format();
  DrawPreview(frame, format);

  TVideoHdr header{};
  header.lpData = const_cast<uint8_t*>(frame.Data);
  header.dwBufferLength = frame.BytesUsed;
  header.dwBytesUsed = frame.BytesUsed;
  bool deliver = true;
  const TRowPlan plan = PlanRows(format.PixelFormat, static_cast<int32_t>(format.Width),
                                 static_cast<int32_t>(format.Height), format.BytesPerLine);
  if (plan.Repack) {
    if (frame.BytesUsed >= plan.SourceBytes) {
      Packed.resize(plan.PackedBytes);  // keeps its capacity: no allocation per frame
      PackRows(format.PixelFormat, static_cast<int32_t>(format.Width),
               static_cast<int32_t>(format.Height), format.BytesPerLine, frame.Data, Packed.data());
      header.lpData = Packed.data();
      header.dwBufferLength = header.dwBytesUsed = static_cast<uint32_t>(plan.PackedBytes);
    } else {
      // A short frame whose rows must be turned or packed cannot be: passing a padded YUV frame
      // as it is would have the receiver read its row padding as pixels.
      deliver = false;
    }
  }
  if (deliver && FrameCallback) FrameCallback(Handle, &header);
}

}  // namespace orvista::avicap
