#include "capture/vfw_preview_timer.h"

#include <QTimer>

namespace orvista {

TQtCapTimer::TQtCapTimer(std::function<void()> tick) : Timer(new QTimer) {
  Timer->setTimerType(Qt::PreciseTimer);
  // The slot owns the tick and the flag, so it stays whole even if this object goes first.
  QObject::connect(Timer, &QTimer::timeout, Timer, [tick = std::move(tick), inTick = InTick] {
    *inTick = true;
    tick();
    *inTick = false;
  });
}

TQtCapTimer::~TQtCapTimer() {
  Timer->stop();
  if (*InTick)
    Timer->deleteLater();
  else
    delete Timer;
}

void TQtCapTimer::Start(int32_t intervalMs) { Timer->start(intervalMs); }
void TQtCapTimer::Stop() { Timer->stop(); }
bool TQtCapTimer::Active() const { return Timer->isActive(); }

avicap::TCapTimerFactory MakeQtCapTimerFactory() {
  return [](std::function<void()> tick) -> std::unique_ptr<avicap::TCapTimer> {
    return std::make_unique<TQtCapTimer>(std::move(tick));
  };
}

}  // namespace orvista
