// The rate and drop readout in the bottom bar: the format arriving, the camera's and the queue's
// frames per second and the frames lost since the device was picked (rate_readout.h).
#include <QLabel>

#include "app/main_form.h"
#include "app/rate_readout.h"
#include "theme/placement.h"

namespace orvista {

void Tfrm_MainForm::BuildRateReadout() {
  lbl_Rates = Place(new QLabel(Frame().BottomBar()), "lbl_Rates", 456, 3, 480, 14);
  QFont font = lbl_Rates->font();
  font.setPixelSize(10);
  lbl_Rates->setFont(font);
  lbl_Rates->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lbl_Rates->setToolTip(QStringLiteral(
      "The format and size arriving; camera: frames per second the device delivers; proc: frames "
      "per second the queue processes; drops since the device was picked: the queue still busy, "
      "the source's hand-off (a newer frame came first), a recording's full ring"));
  StatusLine.ShareBarWith(lbl_Rates);
  tmr_Rates.setParent(this);
  tmr_Rates.setObjectName(QStringLiteral("tmr_Rates"));
  tmr_Rates.setInterval(kRateReadoutMs);
  connect(&tmr_Rates, &QTimer::timeout, this, &Tfrm_MainForm::tmr_RatesTimer);
  RateClock.start();
  Rates.Reset(ReadRateCounters());
  tmr_RatesTimer();
}

TRateCounters Tfrm_MainForm::ReadRateCounters() const {
  TRateCounters c;
  c.Ms = RateClock.isValid() ? RateClock.elapsed() : 0;
  // The source picked last, also once it stopped: its counts stay readable.
  const TzelFrameCounts counts = RateSource ? RateSource->FrameCounts() : TzelFrameCounts{};
  c.Arrived = counts.Arrived;
  c.HandOff = counts.HandOffDiscarded;
  // The queue's counters start again at every pick (ResetFrameCount), so they are offset by
  // what they were when the meter was reset.
  c.Processed = Queue.FrameCount();
  c.QueueBusy = Queue.BusyDropCount();
  c.RingFull = RingFullEnded + (SerSession ? SerSession->Recording().Stats().DroppedRingFull : 0);
  return c;
}

void Tfrm_MainForm::ResetRates() {
  RingFullEnded = 0;
  RateSource = SourceSet.OpenSource();
  Rates.Reset(ReadRateCounters());
  tmr_RatesTimer();
}

void Tfrm_MainForm::tmr_RatesTimer() {
  Rates.Add(ReadRateCounters());
  lbl_Rates->setText(RateReadoutText(FrameSeen, LastFrameFormat.Width, LastFrameFormat.Height,
                                     LastFrameFormat.FourCC, Rates));
  if (!tmr_Rates.isActive()) tmr_Rates.start();
}

}  // namespace orvista
