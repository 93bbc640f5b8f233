// The preview-rate timer of a capture window, as a Qt timer on the main thread. Destroying it
// from inside its own tick (a frame handler that closes the device) is safe: the Qt timer is then
// released once the event loop is back in control.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/avicap/avicap.h"

class QTimer;

namespace orvista {

class TQtCapTimer final : public avicap::TCapTimer {
 public:
  explicit TQtCapTimer(std::function<void()> tick);
  ~TQtCapTimer() override;
  TQtCapTimer(const TQtCapTimer&) = delete;
  TQtCapTimer& operator=(const TQtCapTimer&) = delete;

  void Start(int32_t intervalMs) override;
  void Stop() override;
  bool Active() const;

 private:
  QTimer* Timer;
  std::shared_ptr<bool> InTick = std::make_shared<bool>(false);
};

// Makes Qt timers for capture windows.
avicap::TCapTimerFactory MakeQtCapTimerFactory();

}  // namespace orvista
