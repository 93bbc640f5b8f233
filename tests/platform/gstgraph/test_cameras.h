// Test cameras: a GStreamer device provider (rank primary) registered in the test process whose
// devices ("Video/Source") create real elements with chosen caps, so tests run real pipelines
// and a real streaming thread:
//   TestSource  videotestsrc (live), any of the stated caps; has controls (pattern, colours...)
//   NoControls  videotestsrc inside a bin: no controls
//   Failing     videotestsrc ! identity error-after=FailAfter inside a bin: errors while running
//   Jpeg        videotestsrc ! jpegenc inside a bin: "image/jpeg"
//   Pattern     appsrc pushing frames of known content at the caps' frame rate (see
//               PatternByte), rows padded as GStreamer pads them; with Frames set, the stream
//               ends after that many frames.
//   Dynamic     videotestsrc ! capsfilter (Delivers, or Caps) ! decodebin inside a bin whose
//               source pad appears only when it starts streaming (a pad-added device)
//
// Threads: the table functions from the main thread; elements stream on their own threads.
#pragma once

#include <cstdint>
#include <string>

namespace orvista::testcams {

enum class TCamKind { TestSource, NoControls, Failing, Jpeg, Pattern, Dynamic };

struct TTestCamera {
  std::string Name;
  std::string Caps;  // what the device states; Pattern and Jpeg need one fixed structure
  TCamKind Kind = TCamKind::TestSource;
  int32_t FailAfter = 0;
  std::string Delivers = {};  // Dynamic: what the element really streams (empty: Caps)
  int32_t Frames = 0;         // Pattern: frames before the end of the stream (0: endless)
};

// Registers the provider once per process (also initialises GStreamer).
void RegisterTestCameraProvider();
// Adds a camera to every later listing and to running device monitors.
void AddTestCamera(const TTestCamera& camera);
// Removes every camera named name: gone from later listings, and a running device monitor is
// told that the device was removed.
void RemoveTestCamera(const std::string& name);
// Removes every camera.
void ClearTestCameras();

// Pattern cameras: byte x of row y of plane p in frame k (rows top first, as the device sends
// them). The first four bytes of plane 0's top row hold k instead (little-endian).
uint8_t PatternByte(int32_t plane, int32_t x, int32_t y, uint32_t frame);
// Frame number of a frame whose plane-0 top row starts at row.
uint32_t PatternFrameNumber(const uint8_t* row);

}  // namespace orvista::testcams
