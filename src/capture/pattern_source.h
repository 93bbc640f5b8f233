// A source that needs no hardware: a synthetic moving pattern (a drifting "planet" disc on a
// star field with a colour gradient), delivered every 40 ms as bottom-up BGR24 frames through
// the real frame event. It stands in for a camera when none is attached and in demonstrations.
//
// Threads: main thread only; frames come from the 40 ms timer. A tick that fails (the frame
// handler threw, no memory for the frame) is reported through the error event and the next tick
// runs as usual.
#pragma once

#include <QTimer>
#include <vector>

#include "capture/video_source.h"

namespace orvista {

class TzelPatternVideoAquisitionLayer : public TzelAbstractVideoAquisitionLayer {
 public:
  TzelPatternVideoAquisitionLayer();
  ~TzelPatternVideoAquisitionLayer() override;

  void OpenDevice(int32_t index) override;
  void CloseDevice(int32_t index) override;
  void ShowSettingsDialog(int32_t index) override;
  void RefreshDevices() override;

  // Renders frame number `phase` of the pattern into a bottom-up BGR24 buffer.
  static void RenderPattern(int32_t width, int32_t height, int32_t phase,
                            std::vector<uint8_t>& out);

 private:
  void Tick();

  QTimer Timer;
  std::vector<uint8_t> Buffer;
  int32_t Phase = 0;
  bool Delivering = false;
};

}  // namespace orvista
