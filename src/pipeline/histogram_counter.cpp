/*
 * Splits the counting of a frame's colour values into bands, one per waiting helper thread, and
 * adds the bands up in Finish. Start publishes the work under Lock and bumps Round; each Run loop
 * wakes on a Round it has not seen, works unlocked and then lowers Remaining, whose zero releases
 * the waiting caller. Small frames bypass the helpers and land in Here at once. RunParts drives
 * the same loops with a caller's job in place of pixels.
 */
#include "pipeline/histogram_counter.h"

#include <algorithm>

namespace orvista {

namespace {

// The pixels of part i of n: whole vectors' worth (64 pixels) per part, the rest to the last.
std::pair<size_t, size_t> Band(size_t total, size_t parts, size_t i) {
  // 200000 pixels in 3 parts give a step of 66624, and the last part takes 66752.
  const size_t step = total / parts / 64 * 64;
  const size_t first = step * i;
  return {first, i + 1 == parts ? total - first : step};
}

}  // namespace

int THistogramCounter::DefaultHelpers() {
  const unsigned threads = std::thread::hardware_concurrency();
  return threads <= 1 ? 0 : static_cast<int>(std::min(threads - 1, 7u));
}

THistogramCounter::THistogramCounter(int helpers)
    : Partial(static_cast<size_t>(std::max(helpers, 0))) {
  for (size_t i = 0; i < Partial.size(); ++i) Threads.emplace_back([this, i] { Run(i); });
}

THistogramCounter::~THistogramCounter() {
  if (Started) Finish(Here);
  {
    std::lock_guard<std::mutex> hold(Lock);
    // Set under Lock, so a helper between testing its condition and going to sleep cannot miss the
    // wake-up.
    Stopping = true;
  }
  Wake.notify_all();
  for (std::thread& t : Threads) t.join();
}

void THistogramCounter::Start(const uint32_t* pixels, size_t count) {
  if (Started) Finish(Here);
  Started = true;
  // 100000 pixels make one part, counted by a single helper; below 65536 the result is 0.
  const size_t parts = std::min(Threads.size(), count / kMinPixelsPerThread);
  CountedHere = parts == 0;
  if (CountedHere) {
    HistogramPixels(pixels, count, Here);
    Total = count;
    return;
  }
  {
    std::lock_guard<std::mutex> hold(Lock);
    Pixels = pixels;
    Total = count;
    Parts = parts;
    Remaining = parts;
    ++Round;
  }
  Wake.notify_all();
}

bool THistogramCounter::Ready() {
  if (!Started) return false;
  if (CountedHere) return true;
  std::lock_guard<std::mutex> hold(Lock);
  return Remaining == 0;
}

uint64_t THistogramCounter::Finish(THistogram& histogram) {
  if (!Started) return 0;
  Started = false;
  if (CountedHere) {
    histogram = Here;
    return Total;
  }
  std::unique_lock<std::mutex> hold(Lock);
  Finished.wait(hold, [this] { return Remaining == 0; });
  // Parts is at least 1 here. Entries from Parts on may hold counts of earlier rounds and must
  // stay out of the sum.
  histogram = Partial[0];
  for (size_t i = 1; i < Parts; ++i)
    for (int c = 0; c < 3; ++c)
      for (size_t v = 0; v < 256; ++v) histogram.Counts[c][v] += Partial[i].Counts[c][v];
  return Total;
}

void THistogramCounter::RunParts(size_t parts,
                                 const std::function<void(size_t part, size_t parts)>& job) {
  if (Started) Finish(Here);
  parts = std::clamp<size_t>(parts, 1, std::max<size_t>(Threads.size(), 1));
  if (Threads.empty()) {
    job(0, 1);
    return;
  }
  std::unique_lock<std::mutex> hold(Lock);
  Job = &job;
  Parts = parts;
  Remaining = parts;
  ++Round;
  Wake.notify_all();
  // Waiting releases Lock so the helpers can take the round. They call job through a pointer, so
  // it must outlive the last part.
  Finished.wait(hold, [this] { return Remaining == 0; });
  Job = nullptr;
}

void THistogramCounter::Count(const uint32_t* pixels, size_t count, THistogram& histogram) {
  Start(pixels, count);
  Finish(histogram);
}

void THistogramCounter::Run(size_t index) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> hold(Lock);
  for (;;) {
    // Comparing Round with seen keeps a quick helper from taking the same round twice.
    Wake.wait(hold, [&] { return Stopping || Round != seen; });
    if (Stopping) return;
    seen = Round;
    // Helpers beyond this round's parts sit it out.
    if (index >= Parts) continue;
    const std::function<void(size_t, size_t)>* job = Job;
    const size_t parts = Parts;
    const uint32_t* pixels = Pixels;
    const auto [first, n] = Band(Total, Parts, index);
    hold.unlock();
    if (job)
      (*job)(index, parts);
    else
      HistogramPixels(pixels + first, n, Partial[index]);
    hold.lock();
    if (--Remaining == 0) Finished.notify_one();
  }
}

}  // namespace orvista
