// A frame tap for tests: records what every TakeFrame call was given (size, code, the bytes when
// asked), optionally taking a fixed time per frame to play a slow recorder. Safe for the thread
// that calls it and a test thread reading it at the same time.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "record/frame_tap.h"

namespace orvista::test {

class TCountingTap final : public TzelFrameTap {
 public:
  struct TTaken {
    int32_t Width = 0;
    int32_t Height = 0;
    uint32_t FourCC = 0;
    int32_t BitsPerSample = 0;
    size_t Size = 0;
    int64_t UtcTicks = 0;
    std::vector<uint8_t> Bytes;  // the whole frame when KeepBytes, else its first 4 bytes
  };

  explicit TCountingTap(bool keepBytes = false, std::chrono::microseconds perFrame = {})
      : KeepBytes(keepBytes), PerFrame(perFrame) {}

  void TakeFrame(const TzelTapFrame& frame) noexcept override {
    TTaken t{
        frame.Width, frame.Height, frame.FourCC, frame.BitsPerSample, frame.Size, frame.UtcTicks,
        {}};
    const size_t keep = KeepBytes ? frame.Size : std::min<size_t>(frame.Size, 4);
    t.Bytes.assign(frame.Data, frame.Data + keep);
    if (PerFrame.count() > 0) std::this_thread::sleep_for(PerFrame);
    std::lock_guard<std::mutex> hold(Lock);
    Frames.push_back(std::move(t));
  }

  size_t Count() const {
    std::lock_guard<std::mutex> hold(Lock);
    return Frames.size();
  }
  std::vector<TTaken> Taken() const {
    std::lock_guard<std::mutex> hold(Lock);
    return Frames;
  }

 private:
  const bool KeepBytes;
  const std::chrono::microseconds PerFrame;
  mutable std::mutex Lock;
  std::vector<TTaken> Frames;
};

}  // namespace orvista::test
