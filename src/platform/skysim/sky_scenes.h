// The three targets of the simulated camera, rendered sharp (as the optics alone would show
// them) at rest in the middle of a frame of the given size. Sizes scale with the frame height
// (the field of view is the same at every resolution). The content depends only on the scene
// and the frame size: the seed changes the seeing and the noise, never the sky itself.
// Pure functions; any thread.
#pragma once

#include <cstdint>

#include "platform/skysim/sky_layer.h"
#include "platform/skysim/sky_settings.h"

namespace orvista::skysim {

// margin: how far the scene may move (drift, image motion and blur) in frame pixels; the layer
// covers the frame plus this margin wherever the scene has content that could move into view.
TSceneLayer RenderScene(TSkyScene scene, int32_t width, int32_t height, int32_t margin);

TSceneLayer RenderPlanet(int32_t width, int32_t height, int32_t margin);
TSceneLayer RenderDoubleStar(int32_t width, int32_t height, int32_t margin);
TSceneLayer RenderLunarTerminator(int32_t width, int32_t height, int32_t margin);

}  // namespace orvista::skysim
