// Frames through a capture window: codes, bytes, the row turn, the preview, failures on dequeue.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "avicap_test_fixture.h"
#include "image/frame_decoders.h"
#include "image/rgb_texture.h"
#include "image/semiplanar_decoders.h"
#include "platform/avicap/preview_render.h"
#include "platform/avicap/v4l2_format_map.h"

namespace orvista::test {
namespace {

using namespace avicap;

FakeNode WithFormat(uint32_t pixelFormat, uint32_t width, uint32_t height, uint32_t padding = 0) {
  FakeNode n = FakeV4L2Camera::Webcam();
  n.RowPadding = padding;
  n.Current.pixelformat = pixelFormat;
  n.Current.width = width;
  n.Current.height = height;
  FakeLayout(n.Current, padding);
  return n;
}

// Fills every byte with a value of its position, so a copy, a cut or a turn shows.
void PositionFill(uint8_t* data, const v4l2_pix_format& f, uint32_t) {
  for (uint32_t i = 0; i < f.sizeimage; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
}

TEST_F(AvicapTest, MappedFormatsReachTheCallbackWithTheirCodes) {
  struct Case {
    uint32_t PixelFormat;
    uint32_t Code;
    uint16_t Bits;
    uint32_t Size;
  };
  const Case cases[] = {
      {kPixYUYV, MakeFourCC('Y', 'U', 'Y', '2'), 16, 640 * 480 * 2},
      {kPixYU12, MakeFourCC('I', '4', '2', '0'), 12, 640 * 480 * 3 / 2},
      {kPixBGR3, 0, 24, 640 * 480 * 3},
      {MakeFourCC('M', 'J', 'P', 'G'), MakeFourCC('M', 'J', 'P', 'G'), 0, 640 * 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.PixelFormat);
    Frames().clear();
    FakeNode node = WithFormat(c.PixelFormat, 640, 480);
    node.Fill = PositionFill;
    Cam.AddNode(3, node);
    Open(3);
    EXPECT_EQ(SendCaptureMessage(Window, WM_CAP_GET_VIDEOFORMAT, 0, 0),
              static_cast<TCapResult>(sizeof(TBitmapInfoHeader)));
    ASSERT_EQ(Timers.Fire(), 1);
    ASSERT_EQ(Frames().size(), 1u);
    const CapturedFrame& f = Frames()[0];
    EXPECT_EQ(f.Format.biWidth, 640);
    EXPECT_EQ(f.Format.biHeight, 480);
    EXPECT_EQ(f.Format.biCompression, c.Code);
    EXPECT_EQ(f.Format.biBitCount, c.Bits);
    EXPECT_EQ(f.Size, c.Size);
    if (c.Code != 0) {
      // Straight from the device's buffer: the bytes exactly as filled.
      v4l2_pix_format pix = node.Current;
      std::vector<uint8_t> whole(pix.sizeimage);
      PositionFill(whole.data(), pix, 0);
      EXPECT_EQ(f.Bytes, std::vector<uint8_t>(whole.begin(), whole.begin() + c.Size));
    }
    DestroyCaptureWindow(Window);
    Window = 0;
  }
}

TEST_F(AvicapTest, YuvFramesAreNotCopied) {
  Cam.AddNode(3, WithFormat(kPixYUYV, 64, 48));
  Open(3);
  for (int i = 0; i < 8; ++i) Timers.Fire();
  ASSERT_EQ(Frames().size(), 8u);
  // Each frame's Data is the start of one of the four mapped buffers, which rotate.
  std::vector<const uint8_t*> seen;
  for (const CapturedFrame& f : Frames())
    if (std::find(seen.begin(), seen.end(), f.Data) == seen.end()) seen.push_back(f.Data);
  EXPECT_LE(seen.size(), 4u);
  for (const uint8_t* p : seen) EXPECT_TRUE(Cam.IsMappingStart(p));
}

TEST_F(AvicapTest, BgrRowsAreTurnedBottomUpWithoutPadding) {
  // 3 x 2 pixels, 5 bytes of padding per row: pixel (x, y) of the device's top-down rows has
  // blue = 10 * y + x, green = 100 + that, red = 200 + that.
  FakeNode node = WithFormat(kPixBGR3, 3, 2, 5);
  node.Fill = [](uint8_t* d, const v4l2_pix_format& f, uint32_t) {
    std::memset(d, 0xEE, f.sizeimage);
    for (uint32_t y = 0; y < f.height; ++y)
      for (uint32_t x = 0; x < f.width; ++x) {
        uint8_t* p = d + y * f.bytesperline + x * 3;
        p[0] = static_cast<uint8_t>(10 * y + x);
        p[1] = static_cast<uint8_t>(100 + 10 * y + x);
        p[2] = static_cast<uint8_t>(200 + 10 * y + x);
      }
  };
  Cam.AddNode(3, node);
  Open(3);
  Timers.Fire();
  Timers.Fire();
  ASSERT_EQ(Frames().size(), 2u);
  for (const CapturedFrame& f : Frames()) {
    ASSERT_EQ(f.Size, 3u * 2u * 3u);
    for (uint32_t row = 0; row < 2; ++row) {
      const uint32_t y = 1 - row;  // the first row of the frame is the lowest of the image
      for (uint32_t x = 0; x < 3; ++x) {
        const uint8_t* p = f.Bytes.data() + row * 9 + x * 3;
        EXPECT_EQ(p[0], 10 * y + x);
        EXPECT_EQ(p[1], 100 + 10 * y + x);
        EXPECT_EQ(p[2], 200 + 10 * y + x);
      }
    }
  }
  // The turned frame lives in one buffer the window reuses.
  EXPECT_EQ(Frames()[0].Data, Frames()[1].Data);
}

TEST_F(AvicapTest, PaddedYuvRowsArePacked) {
  FakeNode node = WithFormat(kPixYU12, 4, 2, 4);  // Y rows of 8 bytes, chroma rows of 4
  node.Fill = PositionFill;
  Cam.AddNode(3, node);
  Open(3);
  Timers.Fire();
  ASSERT_EQ(Frames().size(), 1u);
  std::vector<uint8_t> whole(node.Current.sizeimage);
  PositionFill(whole.data(), node.Current, 0);
  const std::vector<uint8_t> expected = {whole[0],  whole[1],  whole[2],  whole[3],   // Y row 0
                                         whole[8],  whole[9],  whole[10], whole[11],  // Y row 1
                                         whole[16], whole[17],                        // U
                                         whole[20], whole[21]};                       // V
  EXPECT_EQ(Frames()[0].Bytes, expected);
  EXPECT_EQ(Frames()[0].Format.biSizeImage, 12u);
}

// The camera and astronomy formats: each arrives under its frame code with its rows packed
// (padding stripped: NV12's chroma rows have the luma stride), and a JPEG with the bytes the
// driver used, not the size of the buffer.
TEST_F(AvicapTest, RawAndCompressedFormatsArriveUnderTheirCodesPacked) {
  struct Case {
    const char* Pixel;
    const char* Code;
    uint16_t Bits;
    uint32_t RowBytes;  // a packed luma or sample row of the 6 x 3 frame
    uint32_t Rows;      // rows of RowBytes (NV12: 3 luma + 2 chroma rows of 6 bytes)
  };
  const Case cases[] = {
      {"NV12", "NV12", 12, 6, 5},  {"NV21", "NV21", 12, 6, 5},  {"GREY", "GREY", 8, 6, 3},
      {"Y16 ", "Y16 ", 16, 12, 3}, {"BA81", "BA81", 8, 6, 3},   {"GBRG", "GBRG", 8, 6, 3},
      {"GRBG", "GRBG", 8, 6, 3},   {"RGGB", "RGGB", 8, 6, 3},   {"BYR2", "BG16", 16, 12, 3},
      {"GB16", "GB16", 16, 12, 3}, {"GR16", "GR16", 16, 12, 3}, {"RG16", "RG16", 16, 12, 3},
  };
  auto code = [](const char* c) { return MakeFourCC(c[0], c[1], c[2], c[3]); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pixel);
    Frames().clear();
    FakeNode node = WithFormat(code(c.Pixel), 6, 3, 4);
    node.Fill = PositionFill;
    Cam.AddNode(3, node);
    Open(3);
    ASSERT_EQ(Timers.Fire(), 1);
    ASSERT_EQ(Frames().size(), 1u);
    const CapturedFrame& f = Frames()[0];
    EXPECT_EQ(f.Format.biCompression, code(c.Code));
    EXPECT_EQ(f.Format.biBitCount, c.Bits);
    EXPECT_EQ(f.Format.biWidth, 6);
    std::vector<uint8_t> whole(node.Current.sizeimage);
    PositionFill(whole.data(), node.Current, 0);
    std::vector<uint8_t> packed;
    for (uint32_t row = 0; row < c.Rows; ++row)
      packed.insert(packed.end(), whole.begin() + row * node.Current.bytesperline,
                    whole.begin() + row * node.Current.bytesperline + c.RowBytes);
    EXPECT_EQ(f.Bytes, packed);
    EXPECT_EQ(f.Size, c.RowBytes * c.Rows);
    DestroyCaptureWindow(Window);
    Window = 0;
  }
  for (const char* jpeg : {"MJPG", "JPEG"}) {
    SCOPED_TRACE(jpeg);
    Frames().clear();
    FakeNode node = WithFormat(code(jpeg), 640, 480);
    node.BytesUsed = 12345;  // a compressed frame fills only part of its buffer
    Cam.AddNode(3, node);
    Open(3);
    ASSERT_EQ(Timers.Fire(), 1);
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Frames()[0].Format.biCompression, kFourCC_MJPG);
    EXPECT_EQ(Frames()[0].Size, 12345u);
    DestroyCaptureWindow(Window);
    Window = 0;
  }
}

TEST_F(AvicapTest, OddWidthYuyvArrivesOneColumnNarrowerWithWholePixelPairs) {
  // A row of 5 pixels ends with the Y and U of its last pixel: the frame event gets rows of 4,
  // none shifted, with or without row padding.
  for (uint32_t padding : {0u, 6u}) {
    SCOPED_TRACE(padding);
    Frames().clear();
    FakeNode node = WithFormat(kPixYUYV, 5, 3, padding);
    node.Fill = PositionFill;
    Cam.AddNode(3, node);
    Open(3);
    Timers.Fire();
    ASSERT_EQ(Frames().size(), 1u);
    std::vector<uint8_t> whole(node.Current.sizeimage);
    PositionFill(whole.data(), node.Current, 0);
    std::vector<uint8_t> expected;
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 8; ++x) expected.push_back(whole[y * (10 + padding) + x]);
    EXPECT_EQ(Frames()[0].Format.biWidth, 4);
    EXPECT_EQ(Frames()[0].Format.biHeight, 3);
    EXPECT_EQ(Frames()[0].Format.biSizeImage, 24u);
    EXPECT_EQ(Frames()[0].Bytes, expected);
    DestroyCaptureWindow(Window);
    Window = 0;
  }
}

TEST_F(AvicapTest, SizeNeverExceedsTheMappedBuffer) {
  FakeNode node = WithFormat(kPixYUYV, 64, 48);
  node.BytesUsed = 1 << 20;  // a driver that reports more than it mapped (one 8 KiB page pair)
  Cam.AddNode(3, node);
  Open(3);
  Timers.Fire();
  ASSERT_EQ(Frames().size(), 1u);
  EXPECT_EQ(Frames()[0].Size, 8192u);
}

// A short frame whose rows must be turned or packed cannot be: it is not delivered. A padded
// YUYV frame that still holds a packed frame's bytes would otherwise pass with its padding read
// as pixels.
TEST_F(AvicapTest, ShortFramesThatNeedTheirRowsMovedAreNotDelivered) {
  struct Case {
    uint32_t PixelFormat, Padding, BytesUsed;
  } cases[] = {
      {kPixBGR3, 0, 8 * 8 * 3 - 1},
      {kPixYUYV, 8, 8 * 8 * 2 + 8},   // more than packed (128 bytes), less than padded (184)
      {kFourCC_NV12, 4, 8 * 12 + 4},  // more than packed (96 bytes), less than padded (140)
      {kFourCC_Y16, 2, 8 * 16 + 2},   // more than packed (128 bytes), less than padded (142)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.PixelFormat);
    Frames().clear();
    FakeNode node = WithFormat(c.PixelFormat, 8, 8, c.Padding);
    node.BytesUsed = c.BytesUsed;
    Cam.AddNode(3, node);
    Open(3);
    const auto dequeued = Cam.Dequeued();
    Timers.Fire();
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(Cam.Dequeued(), dequeued + 4u);  // every buffer was taken and handed back
    Timers.Fire();
    EXPECT_EQ(Cam.Dequeued(), dequeued + 8u);
    DestroyCaptureWindow(Window);
    Window = 0;
  }
}

TEST_F(AvicapTest, InterruptedAndEmptyDequeuesAreNotErrors) {
  Cam.AddNode(3, WithFormat(kPixYUYV, 32, 8));
  Cam.ScriptFrames();
  Open(3);
  Timers.Fire();  // nothing ready
  Cam.Produce(1);
  Cam.FailPoll(EINTR);
  Timers.Fire();  // interrupted poll: try again next tick
  Cam.FailIoctl(VIDIOC_DQBUF, EINTR);
  Timers.Fire();  // interrupted dequeue: repeated at once
  EXPECT_EQ(Frames().size(), 1u);
  Cam.Produce(1);
  Cam.FailIoctl(VIDIOC_DQBUF, EAGAIN);
  Timers.Fire();  // ready by poll, but not yet by dequeue
  Timers.Fire();
  EXPECT_EQ(Frames().size(), 2u);
  EXPECT_TRUE(Timers.AnyRunning());
}

TEST_F(AvicapTest, OnlyTheNewestOfSeveralReadyFramesIsDelivered) {
  Cam.AddNode(3, WithFormat(kPixYUYV, 32, 8));
  Cam.ScriptFrames();
  Open(3);
  Cam.Produce(3);
  Timers.Fire();
  ASSERT_EQ(Frames().size(), 1u);
  EXPECT_EQ(Frames()[0].Bytes[0], 2);  // the default fill is the sequence number
  Cam.Produce(1);
  Timers.Fire();
  ASSERT_EQ(Frames().size(), 2u);  // the two older buffers went back to the device
  EXPECT_EQ(Frames()[1].Bytes[0], 3);
}

// What the error callback was told, in order.
std::vector<std::string>& ErrorLog() {
  static std::vector<std::string> log;
  return log;
}
TCapResult RecordError(TCapWindow, int32_t id, const char* text) {
  ErrorLog().push_back(std::to_string(id) + " " + text);
  return 1;
}

TEST_F(AvicapTest, UnplugWhileStreamingStopsAndReleasesThenReconnects) {
  for (int error : {ENODEV, EIO}) {
    SCOPED_TRACE(error);
    Frames().clear();
    ErrorLog().clear();
    Cam.AddNode(3, WithFormat(kPixYUYV, 32, 8));
    Open(3);
    SendCaptureMessage(Window, WM_CAP_SET_CALLBACK_ERROR, 0,
                       reinterpret_cast<TCapLParam>(&RecordError));
    Timers.Fire();
    ASSERT_EQ(Frames().size(), 1u);
    if (error == ENODEV)
      Cam.Unplug(3);
    else
      Cam.FailIoctl(VIDIOC_DQBUF, EIO);
    Timers.Fire();
    EXPECT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Cam.LiveMappings(), 0u);
    EXPECT_EQ(Cam.OpenDescriptors(), 0);
    EXPECT_FALSE(Timers.AnyRunning());
    const int32_t id = error == ENODEV ? kCapErrorDeviceLost : kCapErrorDeviceFailed;
    EXPECT_EQ(ErrorLog(), std::vector<std::string>{std::to_string(id) + " " + strerror(error)});
    EXPECT_EQ(SendCaptureMessage(Window, WM_CAP_DRIVER_DISCONNECT, 0, 0), 1);

    // Back again: listed and connected as before.
    Cam.Plug(3);
    char name[41], version[41];
    EXPECT_TRUE(capGetDriverDescription(3, name, 41, version, 41));
    EXPECT_EQ(SendCaptureMessage(Window, WM_CAP_DRIVER_CONNECT, 3, 0), 1);
    SendCaptureMessage(Window, WM_CAP_SET_PREVIEW, 1, 0);
    Timers.Fire();
    EXPECT_EQ(Frames().size(), 2u);
    EXPECT_EQ(ErrorLog().size(), 1u);
    DestroyCaptureWindow(Window);
    Window = 0;
  }
}

TEST_F(AvicapTest, OverlayDeviceDeliversNoFrames) {
  FakeNode node = WithFormat(kPixYUYV, 32, 8);
  node.DeviceCaps |= V4L2_CAP_VIDEO_OVERLAY;
  Cam.AddNode(3, node);
  Open(3, false);
  TCapDriverCaps caps{};
  ASSERT_EQ(SendCaptureMessage(Window, WM_CAP_DRIVER_GET_CAPS, sizeof caps,
                               reinterpret_cast<TCapLParam>(&caps)),
            1);
  EXPECT_EQ(caps.wDeviceIndex, 3u);
  EXPECT_EQ(caps.fHasOverlay, 1u);
  EXPECT_EQ(SendCaptureMessage(Window, WM_CAP_SET_OVERLAY, 1, 0), 1);
  for (int i = 0; i < 3; ++i) Timers.Fire();
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(Cam.Dequeued(), 0u);

  // A device without overlay refuses it.
  DestroyCaptureWindow(Window);
  Cam.AddNode(4, WithFormat(kPixYUYV, 32, 8));
  Open(4, false);
  EXPECT_EQ(SendCaptureMessage(Window, WM_CAP_SET_OVERLAY, 1, 0), 0);
}

TEST_F(AvicapTest, CallbackMayDestroyItsOwnWindow) {
  Cam.AddNode(3, WithFormat(kPixBGR3, 16, 8));
  Open(3);
  Hook() = [](TCapWindow w) { DestroyCaptureWindow(w); };
  Timers.Fire();
  EXPECT_EQ(Frames().size(), 1u);
  EXPECT_FALSE(IsCaptureWindow(Window));
  EXPECT_EQ(Cam.OpenDescriptors(), 0);
  EXPECT_EQ(Cam.LiveMappings(), 0u);
  Window = 0;
  EXPECT_EQ(Timers.Fire(), 0);
}

TEST_F(AvicapTest, CallbackMayReconnectTheDriver) {
  Cam.AddNode(3, WithFormat(kPixYUYV, 16, 8));
  Open(3);
  Hook() = [](TCapWindow w) {
    Hook() = nullptr;
    SendCaptureMessage(w, WM_CAP_DRIVER_DISCONNECT, 0, 0);
    SendCaptureMessage(w, WM_CAP_DRIVER_CONNECT, 3, 0);
    SendCaptureMessage(w, WM_CAP_SET_PREVIEW, 1, 0);
  };
  Timers.Fire();
  Timers.Fire();
  EXPECT_EQ(Frames().size(), 2u);
  EXPECT_EQ(Cam.OpenDescriptors(), 1);
  EXPECT_EQ(Cam.LiveMappings(), static_cast<size_t>(4));
}

TEST_F(AvicapTest, PreviewShowsTheFrameUprightAndScaled) {
  // 320 x 240 BGR3, left half pure red, right half pure blue, top row green.
  FakeNode node = WithFormat(kPixBGR3, 320, 240);
  node.Fill = [](uint8_t* d, const v4l2_pix_format& f, uint32_t) {
    for (uint32_t y = 0; y < f.height; ++y)
      for (uint32_t x = 0; x < f.width; ++x) {
        uint8_t* p = d + y * f.bytesperline + x * 3;
        p[0] = x >= 160 ? 255 : 0;
        p[1] = y == 0 ? 255 : 0;
        p[2] = x < 160 && y > 0 ? 255 : 0;
      }
  };
  Cam.AddNode(3, node);
  Open(3);
  EXPECT_EQ(Surfaces->Events[0], "create 1");
  EXPECT_EQ(Surfaces->Events[1], "place 1 42 0,0 160x120");
  EXPECT_EQ(Surfaces->Events[2], "show 1");

  SendCaptureMessage(Window, WM_CAP_SET_SCALE, 1, 0);
  Timers.Fire();
  ASSERT_EQ(Surfaces->Pictures.size(), 1u);
  const SurfaceLog::Picture& scaled = Surfaces->Pictures[0];
  EXPECT_EQ(scaled.Width, 160);
  EXPECT_EQ(scaled.Height, 120);
  EXPECT_TRUE(scaled.Stretch);
  EXPECT_EQ(scaled.Pixels[0], 0x00FF00u);               // top row green: upright
  EXPECT_EQ(scaled.Pixels[160 * 60 + 10], 0xFF0000u);   // left half red
  EXPECT_EQ(scaled.Pixels[160 * 60 + 150], 0x0000FFu);  // right half blue

  SendCaptureMessage(Window, WM_CAP_SET_SCALE, 0, 0);
  Timers.Fire();
  ASSERT_EQ(Surfaces->Pictures.size(), 2u);
  const SurfaceLog::Picture& crop = Surfaces->Pictures[1];
  EXPECT_FALSE(crop.Stretch);
  EXPECT_EQ(crop.Width, 160);  // the top-left 160 x 120 at one pixel per pixel: all red
  EXPECT_EQ(crop.Pixels[160 * 60 + 150], 0xFF0000u);
}

TEST(PreviewRender, YuvSamplesConvertToRgb) {
  // One YUYV pair and its I420 equivalent: white (Y 235) and black (Y 16), neutral chroma.
  const uint8_t yuyv[] = {235, 128, 16, 128};
  std::vector<uint32_t> out;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(RenderPreview({kPixYUYV, 2, 1, 0, yuyv, sizeof yuyv}, 10, 10, true, out, w, h));
  EXPECT_EQ(out, (std::vector<uint32_t>{0xFFFFFF, 0x000000}));
  const uint8_t i420[] = {235, 16, 235, 16, 128, 128};  // 2 x 2, U, V
  ASSERT_TRUE(RenderPreview({kPixYU12, 2, 2, 0, i420, sizeof i420}, 10, 10, true, out, w, h));
  EXPECT_EQ(out, (std::vector<uint32_t>{0xFFFFFF, 0, 0xFFFFFF, 0}));
  EXPECT_EQ(PreviewPixelFromYUV(81, 90, 240), 0xFF0000u);  // studio-range red
  // Short buffers and unknown formats show nothing.
  EXPECT_FALSE(RenderPreview({kPixYU12, 2, 2, 0, i420, 5}, 10, 10, true, out, w, h));
  EXPECT_FALSE(
      RenderPreview({MakeFourCC('M', 'J', 'P', 'G'), 2, 2, 0, i420, 6}, 10, 10, true, out, w, h));
  EXPECT_EQ(w, 0);
}

// NV12/NV21 (chroma rows with the luma stride), GREY and Y16 (its top byte) show in the preview
// as the queue decodes them.
TEST(PreviewRender, SemiPlanarAndGreyFramesShowAsTheQueueDecodesThem) {
  std::vector<uint32_t> out;
  int32_t w = 0, h = 0;
  // 3 x 2 with 2 bytes of padding a row: Y rows, then one chroma row of two pairs.
  const uint8_t nv12[] = {235, 16,  81, 0xEE, 0xEE,  //
                          16,  235, 81, 0xEE, 0xEE,  //
                          128, 128, 90, 240,  0xEE};
  ASSERT_TRUE(RenderPreview({kFourCC_NV12, 3, 2, 5, nv12, sizeof nv12}, 10, 10, false, out, w, h));
  TRGBTexture queue;
  queue.SetSize(3, 2);
  const uint8_t packed[] = {235, 16, 81, 16, 235, 81, 128, 128, 90, 240};
  DecodeNV12_C(packed, sizeof packed, queue);
  EXPECT_EQ(out, queue.Image.Pixels);
  EXPECT_EQ(out[2], 0xFF0000u);  // studio-range red from the pair of its own
  const uint8_t nv21[] = {235, 16, 81, 0xEE, 0xEE, 16, 235, 81, 0xEE, 0xEE, 128, 128, 240, 90, 0};
  ASSERT_TRUE(RenderPreview({kFourCC_NV21, 3, 2, 5, nv21, sizeof nv21}, 10, 10, false, out, w, h));
  EXPECT_EQ(out, queue.Image.Pixels);
  EXPECT_FALSE(RenderPreview({kFourCC_NV12, 3, 2, 5, nv12, 13}, 10, 10, false, out, w, h));

  const uint8_t grey[] = {0, 0x80, 0xFF};
  ASSERT_TRUE(RenderPreview({kFourCC_GREY, 3, 1, 0, grey, 3}, 10, 10, false, out, w, h));
  EXPECT_EQ(out, (std::vector<uint32_t>{0, 0x808080, 0xFFFFFF}));
  const uint8_t y16[] = {0xFF, 0x12, 0x00, 0xFF};
  ASSERT_TRUE(RenderPreview({kFourCC_Y16, 2, 1, 0, y16, 4}, 10, 10, false, out, w, h));
  EXPECT_EQ(out, (std::vector<uint32_t>{0x121212, 0xFFFFFF}));
}

TEST(PreviewRender, OddWidthYuyvRowsEndInsideTheirRowAndDecodeAsTheQueueDoes) {
  // Each row of an odd-width YUYV frame ends with its last pixel's Y and U. The buffer ends
  // exactly at the frame's last byte, so a read past a row's end shows as a wrong colour and,
  // on the last row, as a heap overflow under AddressSanitizer.
  struct TCase {
    int32_t Width, Height;
    uint32_t Padding;  // bytes between one row's end and the next row
  };
  const TCase cases[] = {{1, 1, 0}, {1, 3, 0}, {3, 1, 0}, {5, 4, 0}, {7, 3, 2}, {3, 2, 6}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " +" +
                 std::to_string(c.Padding));
    const size_t rowBytes = static_cast<size_t>(c.Width) * 2;
    const size_t stride = rowBytes + c.Padding;
    const TRowPlan plan = PlanRows(kPixYUYV, c.Width, c.Height, static_cast<uint32_t>(stride));
    ASSERT_EQ(plan.SourceBytes, stride * (c.Height - 1) + rowBytes);
    std::vector<uint8_t> bytes(plan.SourceBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(40 + i * 29 % 180);
    // A fresh heap block of exactly the frame's bytes.
    auto frame = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(frame.get(), bytes.data(), bytes.size());

    std::vector<uint32_t> out;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(RenderPreview(
        {kPixYUYV, c.Width, c.Height, static_cast<uint32_t>(stride), frame.get(), bytes.size()}, 16,
        16, false, out, w, h));
    ASSERT_EQ(w, c.Width);
    ASSERT_EQ(h, c.Height);
    for (int32_t y = 0; y < c.Height; ++y) {
      // The row alone is a frame of odd pixel count for the queue's decoder.
      TRGBTexture row;
      row.SetSize(c.Width, 1);
      DecodeYUY2(bytes.data() + y * stride, static_cast<uint32_t>(rowBytes), row);
      for (int32_t x = 0; x < c.Width; ++x)
        EXPECT_EQ(out[static_cast<size_t>(y) * w + x], row.GetPixel(x, 0) & 0xFFFFFFu)
            << "pixel " << x << " of row " << y;
    }
  }
}

}  // namespace
}  // namespace orvista::test
