// The focus factor: the reference sums and the dispatcher of the vector body
// (focus_kernels-inl.h), the Highway target this processor and the CPU mask admit chosen once per
// call.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pipeline/focus_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pipeline/focus_kernels-inl.h"

#if HWY_ONCE

#include <cstdlib>

namespace orvista {

HWY_EXPORT(FocusVectors);

namespace {

// Bytes behind a grey row: the widest vector of any target (512 bits; 2048 for SVE's largest).
constexpr size_t kFocusGreyPadding = 256;

inline int32_t Grey(uint32_t p) {
  return static_cast<int32_t>(((p >> 16) & 0xFFu) + ((p >> 8) & 0xFFu) + (p & 0xFFu)) / 3;
}

}  // namespace

TFocusSums FocusSums_C(const uint32_t* pixels, int32_t width, int32_t height) {
  TFocusSums s;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 1; x < width; ++x) {
      const int32_t d = std::abs(Grey(row[x]) - Grey(row[x - 1]));
      if (d > 0) {
        s.Sum += static_cast<uint64_t>(d);
        ++s.Count;
      }
    }
  }
  return s;
}

TFocusSums FocusSums(const uint32_t* pixels, int32_t width, int32_t height,
                     TFocusScratch& scratch) {
  if (width <= 1 || height <= 0) return {};
  // Two grey rows, padded for the widest vector of any target this processor runs.
  const size_t bytes = 2 * (static_cast<size_t>(width) + 1 + kFocusGreyPadding);
  if (scratch.Grey.size() < bytes) scratch.Grey.resize(bytes);
  TFocusSums s;
  if (HWY_DYNAMIC_DISPATCH(FocusVectors)(pixels, width, height, scratch.Grey.data(), s)) return s;
  return FocusSums_C(pixels, width, height);
}

float FocusFactorOf(const TFocusSums& s) {
  if (s.Count == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(s.Sum) / static_cast<double>(s.Count));
}

float ComputeFocusFactor(const TRGBTexture& Frame) {
  TFocusScratch scratch;
  return ComputeFocusFactor(Frame, scratch);
}

float ComputeFocusFactor(const TRGBTexture& Frame, TFocusScratch& scratch) {
  return FocusFactorOf(FocusSums(Frame.Data(), Frame.Width(), Frame.Height(), scratch));
}

}  // namespace orvista

#endif  // HWY_ONCE
