// The real pipeline orvistaskysrc -> capsfilter -> appsink at a chosen format, size and rate,
// counting on the streaming thread what arrives: how many buffers, how fast, and each buffer's
// timing (PTS, duration, offset, DISCONT). For tests (with a clock they control) and for bench/
// (how fast the camera delivers). The appsink never syncs to the clock: a live source paces
// itself, one that is not live delivers as fast as the callback returns.
//
// Threads: construct, Start, Wait* and the readers on one thread (the test's); the counting runs
// on the pipeline's streaming thread and is read under a lock. The destructor sets the pipeline
// to NULL, which joins the streaming thread, before anything it uses goes away.
#pragma once

#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvista::test {

struct TSkyRunOptions {
  std::string Format = "BGR";  // any format the camera offers ("GRAY8", "GRAY16_LE", ...)
  int Width = 640;
  int Height = 480;
  int FpsNum = 1000;
  int FpsDen = 1;
  bool Live = true;           // the source's "is-live"
  int64_t Buffers = -1;       // the source's "num-buffers": an end of stream after that many
  GstClock* Clock = nullptr;  // the pipeline's clock when set (a GstTestClock, say); not owned
  bool CopyEach = false;      // copy every buffer's bytes out, as a recorder would
  size_t KeepBytes = 0;       // keep a copy of the bytes of the first this many buffers
};

struct TSkyBufferRecord {
  GstClockTime Pts = GST_CLOCK_TIME_NONE;
  GstClockTime Duration = GST_CLOCK_TIME_NONE;
  uint64_t Offset = 0;
  uint64_t OffsetEnd = 0;
  bool Discont = false;
  size_t Size = 0;
};

class TSkyRateProbe {
 public:
  explicit TSkyRateProbe(const TSkyRunOptions& options);
  ~TSkyRateProbe();
  TSkyRateProbe(const TSkyRateProbe&) = delete;
  TSkyRateProbe& operator=(const TSkyRateProbe&) = delete;

  GstElement* Source() const { return SourceElement; }
  // Sets the pipeline playing; false when it fails to.
  bool Start();
  // Waits until at least n buffers arrived, or the stream ended or failed, or the timeout
  // passed (a guard against a hang, not a measurement); true when n arrived.
  bool WaitForBuffers(uint64_t n, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Waits for the end of stream or an error; true on end of stream.
  bool WaitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(120));
  // The first error message on the bus, if any.
  std::string BusError() const;

  uint64_t Count() const;
  // Buffers per second of wall time between the first and the last arrival (0 below two).
  double ArrivalsPerSecond() const;
  std::vector<TSkyBufferRecord> Records() const;
  // Bytes of buffer i (i < KeepBytes; empty otherwise).
  std::vector<uint8_t> Bytes(size_t i) const;

 private:
  static GstFlowReturn OnSample(GstElement* sink, gpointer self);
  static void OnEnd(GstElement* sink, gpointer self);
  void Arrived(GstSample* sample);

  TSkyRunOptions Options;
  GstElement* Pipeline = nullptr;
  GstElement* SourceElement = nullptr;
  GstElement* Sink = nullptr;

  mutable std::mutex Lock;
  std::condition_variable Changed;
  bool Ended = false;
  uint64_t Arrivals = 0;
  std::chrono::steady_clock::time_point First, Last;
  std::vector<TSkyBufferRecord> Kept;
  std::vector<std::vector<uint8_t>> KeptBytes;
  std::vector<uint8_t> Scratch;  // streaming thread only: where CopyEach copies to
};

}  // namespace orvista::test
