// Window-system stand-ins for capture-window tests: a preview surface that records what it is
// asked to draw, and preview-rate timers that tick only when the test says so.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/avicap/avicap.h"

namespace orvista::test {

// What every recording surface of a test did, in order ("create 1", "place 1", "destroy 1").
struct SurfaceLog {
  std::vector<std::string> Events;
  struct Picture {
    std::vector<uint32_t> Pixels;
    int32_t Width = 0, Height = 0;
    bool Stretch = false;
  };
  std::vector<Picture> Pictures;
  bool ParentGone = false;  // Place fails as for a destroyed parent
  int Created = 0;
};

class RecordingSurface final : public TPreviewSurface {
 public:
  explicit RecordingSurface(std::shared_ptr<SurfaceLog> log) : Log(std::move(log)) {
    Id = ++Log->Created;
    Log->Events.push_back("create " + std::to_string(Id));
  }
  ~RecordingSurface() override { Log->Events.push_back("destroy " + std::to_string(Id)); }
  bool Place(TNativeWindow parent, int32_t left, int32_t top, int32_t width,
             int32_t height) override {
    Log->Events.push_back("place " + std::to_string(Id) + " " + std::to_string(parent) + " " +
                          std::to_string(left) + "," + std::to_string(top) + " " +
                          std::to_string(width) + "x" + std::to_string(height));
    return !Log->ParentGone;
  }
  void SetVisible(bool visible) override {
    Log->Events.push_back(std::string(visible ? "show " : "hide ") + std::to_string(Id));
  }
  bool Present(const TPreviewImage& image, bool stretch) override {
    SurfaceLog::Picture p;
    p.Width = image.Width;
    p.Height = image.Height;
    p.Stretch = stretch;
    for (int32_t y = 0; y < image.Height; ++y)
      p.Pixels.insert(p.Pixels.end(), image.Pixels + y * image.Stride,
                      image.Pixels + y * image.Stride + image.Width);
    Log->Pictures.push_back(std::move(p));
    return true;
  }
  TNativeWindow NativeWindow() const override { return 0; }

 private:
  std::shared_ptr<SurfaceLog> Log;
  int Id = 0;
};

inline TPreviewSurfaceFactory RecordingSurfaces(std::shared_ptr<SurfaceLog> log) {
  return [log] { return std::make_unique<RecordingSurface>(log); };
}

// Timers that tick when Fire() is called; they remember their interval.
class ManualTimers {
 public:
  class Timer final : public avicap::TCapTimer {
   public:
    Timer(ManualTimers& owner, std::function<void()> tick) : Owner(owner), Tick(std::move(tick)) {
      Owner.Live.push_back(this);
    }
    ~Timer() override { Owner.Live.erase(std::find(Owner.Live.begin(), Owner.Live.end(), this)); }
    void Start(int32_t intervalMs) override {
      Running = true;
      Interval = intervalMs;
    }
    void Stop() override { Running = false; }
    ManualTimers& Owner;
    std::function<void()> Tick;
    bool Running = false;
    int32_t Interval = 0;
  };

  avicap::TCapTimerFactory Factory() {
    return [this](std::function<void()> tick) -> std::unique_ptr<avicap::TCapTimer> {
      return std::make_unique<Timer>(*this, std::move(tick));
    };
  }
  // One tick of every running timer; returns how many ticked.
  int Fire() {
    int n = 0;
    Running.assign(Live.begin(), Live.end());  // a tick may destroy timers; no allocation after
    for (Timer* t : Running) {
      if (std::find(Live.begin(), Live.end(), t) == Live.end() || !t->Running) continue;
      // The window may destroy the timer from inside its tick: keep the function alive.
      const std::function<void()> tick = t->Tick;
      tick();
      ++n;
    }
    return n;
  }
  bool AnyRunning() const {
    return std::any_of(Live.begin(), Live.end(), [](const Timer* t) { return t->Running; });
  }
  std::vector<Timer*> Live;

 private:
  std::vector<Timer*> Running;
};

}  // namespace orvista::test
