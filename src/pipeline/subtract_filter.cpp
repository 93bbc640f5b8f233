#include "pipeline/subtract_filter.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <mmintrin.h>
#define ORVISTA_HAVE_MMX 1
#endif

namespace orvista {
namespace {

inline uint32_t SubtractOne(uint32_t a, uint32_t b) {
  const int r = std::max(0, static_cast<int>(RedOf(a)) - static_cast<int>(RedOf(b)));
  const int g = std::max(0, static_cast<int>(GreenOf(a)) - static_cast<int>(GreenOf(b)));
  const int bl = std::max(0, static_cast<int>(BlueOf(a)) - static_cast<int>(BlueOf(b)));
  return MakePixel(static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(bl));
}

// Binds the pins and runs routine over the pixel count all three textures can hold.
template <typename Routine>
void RunOnPins(TzelImageBaseFilter& filter, Routine routine) {
  TRGBTexture* in = filter.GetInput(std::string("PIN_IN"));
  TRGBTexture* frame = filter.GetInput(std::string("PIN_FRAME"));
  TRGBTexture* out = filter.GetOutput(std::string("PIN_OUT"));
  if (in == nullptr || frame == nullptr || out == nullptr) return;
  const size_t n = std::min({in->PixelCount(), frame->PixelCount(), out->PixelCount()});
  routine(in->Data(), frame->Data(), out->Data(), n);
}

}  // namespace

void SubtractPixels_C(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = SubtractOne(in[i], frame[i]);
}

void SubtractPixels_MMX(const uint32_t* in, const uint32_t* frame, uint32_t* out, size_t count) {
#if ORVISTA_HAVE_MMX
  const size_t pairs = count / 2;
  for (size_t k = 0; k < pairs; ++k) {
    __m64 a, b;
    __builtin_memcpy(&a, in + 2 * k, 8);
    __builtin_memcpy(&b, frame + 2 * k, 8);
    const __m64 d = _mm_subs_pu8(a, b);
    __builtin_memcpy(out + 2 * k, &d, 8);
  }
  _mm_empty();  // leave the FPU usable for the floating-point code that follows
  if (count & 1) out[count - 1] = SubtractOne(in[count - 1], frame[count - 1]);
#else
  SubtractPixels_C(in, frame, out, count);
#endif
}

void SubtractScalar(TzelImageBaseFilter& filter) { RunOnPins(filter, SubtractPixels_C); }
void SubtractMMX(TzelImageBaseFilter& filter) { RunOnPins(filter, SubtractPixels_MMX); }

TzelImageSubtractFilter::TzelImageSubtractFilter() {
  SetName("zelImgFilterSubtract");
  Caption = "Frame Subtract Filter";
  SetInputCount(2);
  SetOutputCount(1);
  AddInputPin(0, "PIN_IN");
  AddInputPin(1, "PIN_FRAME");
  AddOutputPin(0, "PIN_OUT");
  OnProcess = SubtractScalar;
}

void TzelImageSubtractFilter::SelectImplementation() {
  Reserved = UseSSE = UseSSE2 = UseSSE3 = false;
  OnProcess = UseMMX ? SubtractMMX : SubtractScalar;
}

}  // namespace orvista
