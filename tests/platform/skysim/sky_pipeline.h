// A real GStreamer pipeline around the sky simulator for tests: orvistaskysrc -> capsfilter ->
// appsink, pulled on the test thread. Each pulled sample is repacked into the frame event's
// layout (planes without row padding; BGR bottom-up, code 0), as the camera-graph source does.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvista::test {

// gst_init and the simulator's registration, once per process.
void InitSkyGStreamer();

struct TEventFrame {
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t FourCC = 0;
  uint64_t FrameNumber = 0;  // the buffer's offset: which frame of the stream this is
  std::vector<uint8_t> Bytes;
};

class TSkyPipeline {
 public:
  // format: "YUY2", "I420", "BGR", "GRAY8" or "GRAY16_LE". Properties of the source are set with
  // g_object_set on Source() before Start().
  TSkyPipeline(const std::string& format, int width, int height, int fps);
  // Builds the pipeline around an element the caller made (for instance from a device).
  TSkyPipeline(GstElement* source, const std::string& format, int width, int height, int fps);
  ~TSkyPipeline();
  TSkyPipeline(const TSkyPipeline&) = delete;
  TSkyPipeline& operator=(const TSkyPipeline&) = delete;

  GstElement* Source() const { return SourceElement; }
  // Sets the pipeline playing; false when it fails to.
  bool Start();
  // The next frame (waits up to 30 s); false on error, end of stream or timeout.
  bool Pull(TEventFrame& frame);
  // The first error message on the bus, if any.
  std::string BusError() const;

 private:
  void Build(const std::string& format, int width, int height, int fps);
  GstElement* Pipeline = nullptr;
  GstElement* SourceElement = nullptr;
  GstElement* Sink = nullptr;
};

}  // namespace orvista::test
