// Counts the histogram of a frame on helper threads, in bands, with the same counts as
// HistogramPixels over the whole frame. One thread counts a 1920 x 1080 frame in about 1.2 ms
// (each value is a load, an add and a store, which no vector instruction does faster); the main
// window's histogram may take a small part of that from the main thread, so it starts a count
// (Start: a wake-up, nothing counted on the caller's thread) and takes the counts when they are
// ready (Ready, Finish), at the latest before the frame's pixels change.
//
// Threads: Start, Ready, Finish and Count on one thread (the main thread). Between Start and
// Finish the helpers read the pixels handed to Start, which must stay unchanged and alive until
// Finish returns; each helper writes only its own counts. The destructor finishes a count under
// way, then stops and joins the helpers. HistogramPixels dispatches on Highway's target like
// every kernel, so the CPU mask must not change while a count runs. Plain C++, no Qt.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "pipeline/histogram_kernels.h"

namespace orvista {

class THistogramCounter {
 public:
  // helpers: threads besides the caller's (0: the caller counts alone). By default one less
  // than the processor's threads, at most 7.
  explicit THistogramCounter(int helpers = DefaultHelpers());
  ~THistogramCounter();
  THistogramCounter(const THistogramCounter&) = delete;
  THistogramCounter& operator=(const THistogramCounter&) = delete;

  // Starts counting pixels[0, count) (a count under way is finished and dropped first). With no
  // helpers, or a frame too small to share, the count is done here.
  void Start(const uint32_t* pixels, size_t count);
  // Whether a count was started and not finished yet; whether its bands are all counted.
  bool Running() const { return Started; }
  bool Ready();
  // Waits until the started count is done and replaces histogram with it; returns the frame's
  // pixel count. Without a started count histogram is left alone and 0 is returned.
  uint64_t Finish(THistogram& histogram);
  // Start and Finish in one call.
  void Count(const uint32_t* pixels, size_t count, THistogram& histogram);
  int Helpers() const { return static_cast<int>(Threads.size()); }
  // Another count on the same helpers: runs job(part, parts) once for every part in [0, parts)
  // (parts clamped to 1..Helpers(); without helpers job(0, 1) runs here) and returns when all
  // are done. A count under way is finished first (its counts are dropped). Each part must
  // write only its own data.
  void RunParts(size_t parts, const std::function<void(size_t part, size_t parts)>& job);
  static int DefaultHelpers();

  // Frames smaller than this many pixels per band go to fewer helpers (the smallest to the
  // caller alone): waking a helper costs more than counting that much.
  static constexpr size_t kMinPixelsPerThread = 65536;

 private:
  void Run(size_t index);

  std::mutex Lock;
  std::condition_variable Wake;
  std::condition_variable Finished;
  // The call in progress (set under the lock; the helpers read the pixels without it).
  const uint32_t* Pixels = nullptr;
  const std::function<void(size_t, size_t)>* Job = nullptr;  // RunParts's, instead of Pixels
  size_t Total = 0;
  size_t Parts = 0;
  uint64_t Round = 0;    // bumped by every Count that uses the helpers
  size_t Remaining = 0;  // helpers still counting this round
  bool Stopping = false;
  // Touched by the calling thread only: a count is under way; its counts when the caller did it.
  bool Started = false;
  bool CountedHere = false;
  THistogram Here;
  std::vector<THistogram> Partial;  // one per helper
  std::vector<std::thread> Threads;
};

}  // namespace orvista
