// Helpers of the camera-graph source tests: running the Qt event loop until something happened,
// and a frame handler that records what it was given.
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "capture/video_source.h"

namespace orvista::dxtest {

// Runs the event loop until done() holds or ms milliseconds passed; returns done().
inline bool RunUntil(const std::function<bool()>& done, int ms = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QEventLoop loop;
    QTimer::singleShot(2, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Runs the event loop for ms milliseconds.
inline void RunFor(int ms) {
  RunUntil([] { return false; }, ms);
}

struct TFrame {
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t FourCC = 0;
  std::vector<uint8_t> Bytes;  // kept only when the log keeps bytes
  uint32_t Size = 0;
  std::chrono::steady_clock::time_point At;
};

struct TFrameLog {
  std::vector<TFrame> Frames;
  bool KeepBytes = false;
  std::function<void()> AfterFrame;  // runs inside the frame event

  TFrameEvent Handler() {
    return [this](int32_t w, int32_t h, uint32_t code, const uint8_t* data, uint32_t size) {
      TFrame f{w, h, code, {}, size, std::chrono::steady_clock::now()};
      if (KeepBytes) f.Bytes.assign(data, data + size);
      Frames.push_back(std::move(f));
      if (AfterFrame) AfterFrame();
    };
  }
  size_t Count() const { return Frames.size(); }
};

}  // namespace orvista::dxtest
