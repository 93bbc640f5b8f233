/*
 * Draws a moving test picture and hands it to the frame event from a repeating timer. Opening the
 * device restarts at frame 0; a tick renders into one reused buffer and delivers it, until closing
 * stops the timer.
 */
#include "capture/pattern_source.h"

#include <cmath>

namespace orvista {
namespace {
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
}  // namespace

TzelPatternVideoAquisitionLayer::TzelPatternVideoAquisitionLayer() {
  SourceName = "Synthetic Pattern";
  Timer.setInterval(40);
  QObject::connect(&Timer, &QTimer::timeout, [this] { Tick(); });
}

TzelPatternVideoAquisitionLayer::~TzelPatternVideoAquisitionLayer() { Timer.stop(); }

void TzelPatternVideoAquisitionLayer::RefreshDevices() {
  ClearDevices();
  AddDevice("Synthetic Planet");
}

void TzelPatternVideoAquisitionLayer::OpenDevice(int32_t) {
  Phase = 0;
  SetDeviceInfo("Synthetic pattern, 640x480, 24-bit RGB, a frame every 40 ms");
  Timer.start();
}

void TzelPatternVideoAquisitionLayer::CloseDevice(int32_t) { Timer.stop(); }

void TzelPatternVideoAquisitionLayer::ShowSettingsDialog(int32_t) {}

void TzelPatternVideoAquisitionLayer::RenderPattern(int32_t width, int32_t height, int32_t phase,
                                                    std::vector<uint8_t>& out) {
  out.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  // The centre runs round an ellipse once in about 126 frames (2 pi / 0.05), some 5 s. At 640x480
  // it swings 128 pixels sideways and 80 vertically, so the disc of radius 80 stays inside the
  // image.
  const double cx = width / 2.0 + std::cos(phase * 0.05) * width / 5.0;
  const double cy = height / 2.0 + std::sin(phase * 0.05) * height / 6.0;
  const double radius = height / 6.0;
  for (int32_t y = 0; y < height; ++y) {
    // Bottom-up: buffer row r holds image row height - 1 - r.
    uint8_t* row = out.data() + static_cast<size_t>(height - 1 - y) * width * 3;
    for (int32_t x = 0; x < width; ++x) {
      const double dx = x - cx;
      const double dy = y - cy;
      const double d = std::sqrt(dx * dx + dy * dy);
      uint8_t r = static_cast<uint8_t>(x * 40 / width);
      uint8_t g = static_cast<uint8_t>(y * 40 / height);
      uint8_t b = 24;
      if ((((x * 73856093u) ^ (y * 19349663u)) % 1499u) == 0) r = g = b = 230;  // stars
      if (d < radius) {
        // band lies in 0..1, so the colours fit a byte: red 150..240, green 110..180, blue
        // 70..110.
        const double band = 0.5 + 0.5 * std::sin((dy / radius) * 9.0 + phase * 0.02);
        r = static_cast<uint8_t>(150 + 90 * band);
        g = static_cast<uint8_t>(110 + 70 * band);
        b = static_cast<uint8_t>(70 + 40 * band);
      }
      row[3 * x + 0] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
    }
  }
}

void TzelPatternVideoAquisitionLayer::Tick() {
  // If the handler runs an event loop the timer can fire again; a nested tick would overwrite the
  // Buffer still being read.
  if (Delivering || CurrentDevice() < 0) return;
  Delivering = true;
  RunGuarded([this] {
    RenderPattern(kWidth, kHeight, Phase++, Buffer);
    DeliverFrame(kWidth, kHeight, kFourCC_RGB, Buffer.data(), static_cast<uint32_t>(Buffer.size()));
  });
  // Reached after a failed tick too, since RunGuarded swallows the exception; a flag left set
  // would block later ticks.
  Delivering = false;
}

}  // namespace orvista
