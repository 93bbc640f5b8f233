// The processing queue as the main window sets it up (640 x 480, one-buffer stacking ring),
// fed by a scripted source through the real frame event.
#pragma once

#include <gtest/gtest.h>

#include "pipeline/capture_error_label.h"
#include "pipeline/frame_processor.h"
#include "recording_view.h"
#include "scripted_source.h"

namespace orvista::test {

class QueueFixture : public ::testing::Test {
 protected:
  QueueFixture() : ErrorLabel(View), Queue(View, View, ErrorLabel) {
    Queue.ResizeProcessing(640, 480);
    Queue.RebuildStackRing(1);
    View.Resizes.clear();
    Source.SetOnFrame([this](int32_t w, int32_t h, uint32_t fourcc, const uint8_t* data,
                             uint32_t size) { Queue.ProcessFrame(w, h, fourcc, data, size); });
    Source.SelectDevice(0);
  }

  uint32_t ScreenPixel(int x, int y) const {
    return reinterpret_cast<const uint32_t*>(Queue.Screen().constScanLine(y))[x] & 0x00FFFFFFu;
  }

  bool Switch(int32_t code, int32_t value) {
    bool accept = true;
    Queue.SetProcessingSwitch(code, value, accept);
    return accept;
  }

  // A uniform frame of one colour (0x00RRGGBB) in the bottom-up 24-bit layout.
  void DeliverColour(int32_t w, int32_t h, uint32_t rgb) {
    Source.Deliver(MakeBGR24Frame(w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, rgb)));
  }

  // Takes a reference frame as the user does: shows pixels (every stage must be off) and presses
  // the reference button (e.g. &TFrameProcessor::CaptureDarkFrame).
  void TakeReference(void (TFrameProcessor::*capture)(), int32_t w, int32_t h,
                     const std::vector<uint32_t>& pixels) {
    Source.Deliver(MakeBGR24Frame(w, h, pixels));
    (Queue.*capture)();
  }

  TRecordingFrameView View;
  TCaptureErrorLabel ErrorLabel;
  TFrameProcessor Queue;
  TScriptedVideoSource Source;
};

}  // namespace orvista::test
