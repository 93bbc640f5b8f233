/*
 * Connects the subtraction kernels to the filter's pins and to direct calls on pixel ranges. The
 * OnProcess routines look their textures up by pin name and start at pixel 0, while RunWindow is
 * given the textures and a range. SelectImplementation sets the routine for both paths from
 * UseMMX, so a change of that flag takes effect only when it runs again.
 */
#include "pipeline/subtract_filter.h"

#include <algorithm>
#include <string>

namespace orvista {
namespace {

// Reads the pins and runs routine over the pixels all three textures can hold.
template <typename Routine>
void RunOnPins(TzelImageBaseFilter& filter, Routine routine) {
  TRGBTexture* in = filter.GetInput(std::string("PIN_IN"));
  TRGBTexture* frame = filter.GetInput(std::string("PIN_FRAME"));
  TRGBTexture* out = filter.GetOutput(std::string("PIN_OUT"));
  if (in == nullptr || frame == nullptr || out == nullptr) return;
  const size_t n = std::min({in->PixelCount(), frame->PixelCount(), out->PixelCount()});
  if (n == 0) return;
  routine(in->Data(), frame->Data(), out->Data(), n);
}

}  // namespace

void SubtractScalar(TzelImageBaseFilter& filter) { RunOnPins(filter, SubtractPixels); }
#if ORVISTA_HAVE_SUBTRACT_MMX
void SubtractMMX(TzelImageBaseFilter& filter) { RunOnPins(filter, SubtractPixels_MMX); }
#else
// Never selected here (no MMX); runs the switch routine's definition if called.
void SubtractMMX(TzelImageBaseFilter& filter) { RunOnPins(filter, SubtractBytes_C); }
#endif

TzelImageSubtractFilter::TzelImageSubtractFilter() {
  SetName("zelImgFilterSubtract");
  Caption = "Frame Subtract Filter";
  SetInputCount(2);
  SetOutputCount(1);
  // RunOnPins looks the pins up by these exact names, so both places must change together.
  AddInputPin(0, "PIN_IN");
  AddInputPin(1, "PIN_FRAME");
  AddOutputPin(0, "PIN_OUT");
  // Matches PixelRoutine's initial value, so both paths use the plain routine until
  // SelectImplementation runs.
  OnProcess = SubtractScalar;
}

void TzelImageSubtractFilter::SelectImplementation() {
  Reserved = UseSSE = UseSSE2 = UseSSE3 = false;
#if ORVISTA_HAVE_SUBTRACT_MMX
  OnProcess = UseMMX ? SubtractMMX : SubtractScalar;
  PixelRoutine = UseMMX ? SubtractPixels_MMX : SubtractPixels;
#else
  OnProcess = SubtractScalar;
  PixelRoutine = SubtractPixels;
#endif
}

TMonotonicMs TzelImageSubtractFilter::RunWindow(const TRGBTexture& In, const TRGBTexture& Frame,
                                                TRGBTexture& Out, size_t First, size_t Count) {
  const TMonotonicMs t0 = Clock();
  if (Enabled) {
    const size_t n = std::min({In.PixelCount(), Frame.PixelCount(), Out.PixelCount()});
    // Clamping First before subtracting keeps n - first from wrapping below zero, and First +
    // Count is never formed, so it cannot overflow. With n = 1000, First = 900 and Count = 200
    // leave 100 pixels; First = 1200 leaves none.
    const size_t first = std::min(First, n);
    const size_t count = std::min(Count, n - first);
    if (count > 0) PixelRoutine(In.Data() + first, Frame.Data() + first, Out.Data() + first, count);
  }
  return Clock() - t0;
}

}  // namespace orvista
