#include "platform/skysim/sky_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/skysim/sky_exposure.h"
#include "platform/skysim/sky_random.h"
#include "platform/skysim/sky_scenes.h"

namespace orvista::skysim {

TSkyRenderer::TSkyRenderer() = default;
TSkyRenderer::~TSkyRenderer() = default;

void TSkyRenderer::Prepare(const TSkySettings& s) {
  const int32_t w = std::max(0, s.Width), h = std::max(0, s.Height);
  const size_t values = static_cast<size_t>(w) * static_cast<size_t>(h) * 3u;
  if (!Noise || Noise->Seed() != s.Seed || Noise->ValuesPerFrame() != values) {
    Noise = std::make_unique<TNoiseBank>(s.Seed, values);
  }
  if (w == Width && h == Height && s.Scene == Scene) return;
  if (w != Width || h != Height) Maps = MakeSensorMaps(w, h);
  Width = w;
  Height = h;
  Scene = s.Scene;
  Levels.clear();
  Levels.resize(kBlurLevels);
  const TSceneLayer& sharp = Level(0);
  BackgroundRow.resize(static_cast<size_t>(w) * 3u);
  for (size_t i = 0; i < BackgroundRow.size(); ++i) BackgroundRow[i] = sharp.Background[i % 3u];
  PanelRow.assign(BackgroundRow.size(), ToStored(kFlatPanelRadiance));
}

const TSceneLayer& TSkyRenderer::Level(int32_t level) {
  level = std::clamp(level, 0, kBlurLevels - 1);
  auto& slot = Levels[static_cast<size_t>(level)];
  if (!slot) {
    if (level == 0) {
      slot = std::make_unique<TSceneLayer>(
          RenderScene(Scene, Width, Height, MaxDisplacement(Width, Height)));
    } else {
      slot = std::make_unique<TSceneLayer>(BlurLayer(Level(0), BlurRadius(level, Height)));
    }
  }
  return *slot;
}

// Row y of the frame: the spans outside the scene's rectangle see its background, the span
// inside sees the scene moved by the frame's offset; hot pixels are then exposed again with
// their own dark current (the same deviates, so the result does not depend on the kernel).
void TSkyRenderer::ExposeRow(const TSkySettings& s, const TFrameMotion& motion,
                             const TExposeParams& params, const int8_t* noise, int32_t y,
                             uint8_t* out) {
  const float* flat = Maps.Flat.data() + static_cast<size_t>(y) * static_cast<size_t>(Width);
  // Where the stored radiance of frame column x is found, for the three kinds of span.
  const uint16_t* rowSrc = PanelRow.data();  // lens cap (no light) or flat panel
  int32_t in0 = Width, in1 = Width;          // frame columns inside the scene's rectangle
  const uint16_t* inside = nullptr;          // radiance of column in0
  if (!s.LensCap && !s.FlatPanel) {
    rowSrc = BackgroundRow.data();
    const TSceneLayer& layer = Level(motion.BlurLevel);
    // Frame pixel (x, y) shows the scene's rest position (x - offset, y - offset).
    const int32_t ly = y - motion.OffsetY() - layer.Top;
    const int32_t shift = motion.OffsetX() + layer.Left;  // layer column = x - shift
    if (ly >= 0 && ly < layer.Height) {
      in0 = std::clamp(shift, 0, Width);
      in1 = std::clamp(shift + layer.Width, in0, Width);
      inside = layer.Row(ly) + static_cast<size_t>(in0 - shift) * 3u;
    }
  }
  auto source = [&](int32_t x) {
    return x >= in0 && x < in1 ? inside + 3 * (x - in0) : rowSrc + 3 * x;
  };
  auto span = [&](int32_t x0, int32_t x1) {
    if (x1 > x0) {
      ExposeSpan(source(x0), flat + x0, noise + 3 * x0, static_cast<size_t>(x1 - x0), params,
                 out + 3 * x0);
    }
  };
  span(0, in0);
  span(in0, in1);
  span(in1, Width);

  // Hot pixels: the same mean plus their own dark current, with the same deviates.
  const float exposure = static_cast<float>(std::clamp(s.ExposureMs, 0.0, 10000.0));
  const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(Width);
  for (uint32_t h = Maps.RowHotStart[static_cast<size_t>(y)];
       h < Maps.RowHotStart[static_cast<size_t>(y) + 1u]; ++h) {
    const THotPixel& hot = Maps.HotPixels[h];
    const int32_t x = static_cast<int32_t>(hot.Index - rowStart);
    const uint16_t* src = source(x);
    const float f = flat[x] * params.LightPerStored;
    const float extra = (hot.Rate - static_cast<float>(kBaseDarkRate)) * exposure;
    for (int c = 0; c < 3; ++c) {
      const float mean = static_cast<float>(src[c]) * f + params.DarkElectrons + extra;
      out[3 * x + c] = ExposeValue(mean, noise[3 * x + c] * params.NoiseScale, params);
    }
  }
}

void TSkyRenderer::Render(const TSkySettings& s, uint64_t frame, TSkyFrame& out) {
  Prepare(s);
  out.Width = Width;
  out.Height = Height;
  out.Bgr.resize(static_cast<size_t>(Width) * static_cast<size_t>(Height) * 3u);
  if (Width == 0 || Height == 0) return;

  const TFrameMotion motion = MotionForFrame(s, frame);
  const double exposure = std::clamp(s.ExposureMs, 0.0, 10000.0);
  const double gain = std::clamp(s.Gain, 0.0, 1000.0);
  TExposeParams params;
  params.LightPerStored =
      s.LensCap ? 0.0f : static_cast<float>(kElectronsPerMs * exposure / kRadianceOne);
  params.DarkElectrons = static_cast<float>(kBaseDarkRate * exposure);
  params.ReadVariance = static_cast<float>(kReadNoiseElectrons * kReadNoiseElectrons);
  params.NoiseScale = Noise->Scale();
  params.AduPerElectron = static_cast<float>(gain * kAduPerElectronPerGain);
  params.Offset = static_cast<float>(kBlackLevel + 0.5);
  const int8_t* noise = Noise->Data() + Noise->StartOf(frame);
  const size_t n = static_cast<size_t>(Width) * 3u;
  for (int32_t y = 0; y < Height; ++y) {
    ExposeRow(s, motion, params, noise + static_cast<size_t>(y) * n, y,
              out.Bgr.data() + static_cast<size_t>(y) * n);
  }
}

}  // namespace orvista::skysim
