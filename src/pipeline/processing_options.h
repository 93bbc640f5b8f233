// The switches and numbers of the processing queue. They live only in memory: every start
// begins with these defaults (all stages off, counts and amplitudes 1, identity overlay). The
// convolution kernel with its channels and the red/blue offsets are the filter canvas's
// (TCanvasStages); everything else a stage reads is here.
#pragma once

#include <cstdint>

#include "image/channel_adjustment.h"

namespace orvista {

struct TOverlayAdjustments {
  ChannelAdjustment Red;
  ChannelAdjustment Green;
  ChannelAdjustment Blue;
};

struct ProcessingOptions {
  bool SubtractDarkFrame = false;           // switch code 1
  bool StackFrames = false;                 // 2
  int32_t StackCount = 1;                   // 3
  int32_t StackAmplitude = 1;               // 4
  bool StackMinimum = false;                // 5
  bool SubtractBias = false;                // 6
  bool ApplyFlatCorrection = false;         // 7
  bool DownSample = false;                  // 8
  bool SubtractSecondaryDarkFrame = false;  // 9
  int32_t OutputAmplitude = 1;              // 10; amplification runs only above 1
  bool ColorOverlay = false;                // 11
  bool ApplyFilter = false;                 // 12
  bool RedBlueShift = false;                // 13
  bool DiscardLowFocus = false;             // 14
  bool TrackTarget = false;                 // 15
  bool DriftImage = false;                  // 16
  bool ProgressiveStack = false;            // 17
  TOverlayAdjustments OverlayAdjustments;   // set by SetOverlayAdjustments
  bool CaptureTexts = false;                // ckb_CaptureTexts, set by SetCaptureTexts
};

// Switch codes of SetProcessingSwitch. Code 18 is the panels' display of the progressive count.
enum TSwitchCode : int32_t {
  kSwitchSubtractDark = 1,
  kSwitchStackFrames = 2,
  kSwitchStackCount = 3,
  kSwitchStackAmplitude = 4,
  kSwitchStackMinimum = 5,
  kSwitchSubtractBias = 6,
  kSwitchFlatCorrection = 7,
  kSwitchDownSample = 8,
  kSwitchSubtractSecondaryDark = 9,
  kSwitchOutputAmplitude = 10,
  kSwitchColorOverlay = 11,
  kSwitchApplyFilter = 12,
  kSwitchRedBlueShift = 13,
  kSwitchDiscardLowFocus = 14,
  kSwitchTrackTarget = 15,
  kSwitchDriftImage = 16,
  kSwitchProgressiveStack = 17,
  kSwitchProgressiveCountDisplay = 18,
};

}  // namespace orvista
