// The processing queue: the handler of every source's frame event. It decodes the raw bytes into
// WorkFrame, runs the stages in their fixed order under the switches of ProcessingOptions,
// renders DisplayFrame into the screen image, runs the capture step and records the timings.
//
// It owns every pipeline buffer and needs no widgets: the window that shows it implements
// TFrameView and paints Screen() and Overlay(). Everything runs on the Qt main thread.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "image/rgb_texture.h"
#include "pipeline/date_time.h"
#include "pipeline/frame_view.h"
#include "pipeline/processing_options.h"

namespace orvista {

class TFrameProcessor {
 public:
  explicit TFrameProcessor(TFrameView& view);
  ~TFrameProcessor();
  TFrameProcessor(const TFrameProcessor&) = delete;
  TFrameProcessor& operator=(const TFrameProcessor&) = delete;

  // The frame event handler (see the delivery contract in capture/video_source.h). Never throws:
  // an error inside a stage ends the frame, is reported through the view, and the next frame runs.
  void ProcessFrame(int32_t Width, int32_t Height, uint32_t FourCC, const uint8_t* Data,
                    uint32_t Size);

  // Sizes every buffer, both screen images and the subtraction filters for a frame size; the
  // reference frames become black. Throws std::bad_alloc when the buffers cannot be allocated;
  // the queue then retries with the next frame.
  void ResizeProcessing(int32_t Width, int32_t Height);

  // Copies DisplayFrame into the screen image. On failure stops the sources and shows the
  // rendering error. Returns whether the screen now shows DisplayFrame.
  bool RenderDisplayFrame();

  // The caption shown for a frame whose format code cannot be decoded.
  static std::string UnsupportedFormatMessage(uint32_t FourCC);
  static constexpr const char* kRenderingErrorMessage =
      "Image Screen Rendering caused an error. Please restart Orvista.";

  // Set by start-up and by the switch handler; read by every frame.
  ProcessingOptions Options;

  // State that the window shows or that tests inspect.
  int32_t FrameWidth = 0;
  int32_t FrameHeight = 0;
  int32_t FrameCount = 0;
  bool FrameBusy = false;
  bool CaptureErrorVisible = false;

  TRGBTexture WorkFrame;
  TRGBTexture DisplayFrame;
  TRGBTexture DarkFrame;
  TRGBTexture SecondaryDarkFrame;
  TRGBTexture BiasFrame;
  TRGBTexture FlatFrame;
  std::vector<float> FlatFactors;

  float FocusFactor = 0.0f;

  // The six time points of the last completed frame: start, start, decoded, render start,
  // render end, end.
  TDateTime LastTimePoints[6] = {};

  // The clock of the timings and of the capture steps; tests replace it.
  TClock Clock = SystemNow;

  // img_screen (RGB32, the pixel layout of TRGBTexture) and img_overlay (transparent layer).
  const QImage& Screen() const { return ScreenImage; }
  QImage& Screen() { return ScreenImage; }
  const QImage& Overlay() const { return OverlayImage; }
  QImage& Overlay() { return OverlayImage; }

 private:
  void RunFrame(int32_t Width, int32_t Height, uint32_t FourCC, const uint8_t* Data, uint32_t Size);
  void ShowCaptureError(const std::string& text);
  void HideCaptureError();

  TFrameView& View;
  QImage ScreenImage;
  QImage OverlayImage;
};

}  // namespace orvista
