/*
 * Scalar arithmetic for merging several frames into one, scaling pixels in place and folding a new
 * frame into a running mean. The Combine entry points only choose the sum or minimum variant of
 * one template and the pixel range it covers. AccumulatePixels passes the pixels its vector body
 * left over to AccumulatePixels_C, so both must round alike. Channel arithmetic is done in 64-bit
 * integers before the results are packed back into bytes.
 */
#include "pipeline/stack_kernels.h"

#include <algorithm>

#include "image/rgb_texture.h"
#include "pipeline/channel_scale.h"

// The references. The dispatchers and the vector bodies are in combine_kernels.cpp,
// amplify_kernels.cpp and progressive_kernels.cpp.

namespace orvista {
namespace {

// The new channels are ORed in, so rgb must have its top byte clear.
inline uint32_t KeepByte3(uint32_t old, uint32_t rgb) { return (old & 0xFF000000u) | rgb; }

// The reference combination of pixels first..last-1.
template <bool Minimum>
void CombineRange_C(const uint32_t* const* frames, int32_t n, float f, uint32_t* out, size_t first,
                    size_t last) {
  for (size_t i = first; i < last; ++i) {
    // Each start value is neutral for its operation: 255 cannot lower a minimum, 0 adds nothing to
    // a sum. Sums are not divided here because f already holds 1 / n: channels 10, 20 and 33 add
    // up to 63, and f = 1/3 gives 21.
    int64_t r = Minimum ? 255 : 0, g = r, b = r;
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t p = frames[k][i];
      if (Minimum) {
        r = std::min<int64_t>(r, RedOf(p));
        g = std::min<int64_t>(g, GreenOf(p));
        b = std::min<int64_t>(b, BlueOf(p));
      } else {
        r += RedOf(p);
        g += GreenOf(p);
        b += BlueOf(p);
      }
    }
    out[i] = KeepByte3(out[i], (ScaleChannelRounded(r, f) << 16) |
                                   (ScaleChannelRounded(g, f) << 8) | ScaleChannelRounded(b, f));
  }
}

}  // namespace

void CombineAverageRange_C(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                           size_t first, size_t last) {
  CombineRange_C<false>(frames, n, f, out, first, last);
}

void CombineMinimumRange_C(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                           size_t first, size_t last) {
  CombineRange_C<true>(frames, n, f, out, first, last);
}

void CombineAverage_C(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                      size_t count) {
  CombineRange_C<false>(frames, n, f, out, 0, count);
}

void CombineMinimum_C(const uint32_t* const* frames, int32_t n, float f, uint32_t* out,
                      size_t count) {
  CombineRange_C<true>(frames, n, f, out, 0, count);
}

void AmplifyPixels_C(uint32_t* pixels, size_t count, int32_t factor) {
  auto amp = [factor](uint32_t c) -> uint32_t {
    // The 64-bit product cannot overflow for any factor; 100 * 3 = 300 becomes 255, and a negative
    // factor gives 0.
    const int64_t v = static_cast<int64_t>(c) * factor;
    return v <= 0 ? 0u : (v >= 255 ? 255u : static_cast<uint32_t>(v));
  };
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    pixels[i] = KeepByte3(p, (amp(RedOf(p)) << 16) | (amp(GreenOf(p)) << 8) | amp(BlueOf(p)));
  }
}

void AccumulatePixels_C(uint32_t* display, const uint32_t* frame, size_t count, int32_t n) {
  const int64_t nn = n;
  auto blend = [nn](uint32_t d, uint32_t r) -> uint32_t {
    // The division truncates: d = 100, n = 3, r = 50 gives 350 / 4 = 87. A frame brighter by less
    // than n + 1 therefore leaves d alone (401 / 4 = 100), while one darker by 1 already lowers it
    // (399 / 4 = 99). n must not be -1, which would make the divisor 0.
    return static_cast<uint32_t>((static_cast<int64_t>(d) * nn + r) / (nn + 1));
  };
  for (size_t i = 0; i < count; ++i) {
    const uint32_t d = display[i];
    const uint32_t r = frame[i];
    display[i] =
        KeepByte3(d, (blend(RedOf(d), RedOf(r)) << 16) | (blend(GreenOf(d), GreenOf(r)) << 8) |
                         blend(BlueOf(d), BlueOf(r)));
  }
}

}  // namespace orvista
