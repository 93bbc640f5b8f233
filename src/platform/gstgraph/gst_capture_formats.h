// The formats a device offers, as the "Video Capture Pin" choice lists them: one entry per
// media type, pixel format, frame size and frame rate. Discrete sizes and rates come out as the
// device states them; a range of sizes is offered as the common sizes inside it, a range of
// rates as the rate nearest 30 per second inside it.
//
// Threads: pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvista::gstgraph {

struct TGstCaptureFormat {
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t FourCC = 0;
  int32_t FpsNum = 0;  // 0 / 0 when the device does not say
  int32_t FpsDen = 0;
  std::string Caps;  // the fixed caps that select this format, as GStreamer text

  // "YUY2  640 x 480  30 fps" (rates that are not whole numbers with two decimals); a JPEG with
  // a stated chroma sampling "MJPG 4:2:0  ...", a Bayer format in 10..16-bit words "BG16 12-bit
  // ...".
  std::string Label() const;
  bool operator==(const TGstCaptureFormat& other) const { return Caps == other.Caps; }
};

// The choices of caps (GStreamer caps text), in the order the device gives them; empty for
// text that does not parse, for "ANY" and for empty caps.
std::vector<TGstCaptureFormat> CaptureFormatsFromCaps(const std::string& caps);

// The format a device starts with: the first that the queue decodes (YUY2, I420, BGR) at
// 640 x 480 (the program's own size); else the first it decodes; else the first at 640 x 480;
// else the first. -1 when the list is empty.
int32_t DefaultCaptureFormat(const std::vector<TGstCaptureFormat>& formats);

}  // namespace orvista::gstgraph
