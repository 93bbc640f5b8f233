// Byte 3 of every pixel cleared, for decoders whose library writes it (TurboJPEG writes 255): one
// Highway body for every target, chosen once per call. Declared in jpeg_decoder.h.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/fourth_byte_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Whole vectors from the start, then the last pixels one by one, in this target's code.
inline void ClearFourthBytesBody(uint32_t* pixels, size_t count) {
  const hn::ScalableTag<uint32_t> d;
  const size_t lanes = hn::Lanes(d);
  const auto colour = hn::Set(d, 0x00FFFFFFu);
  size_t i = 0;
  for (; i + lanes <= count; i += lanes)
    hn::StoreU(hn::And(hn::LoadU(d, pixels + i), colour), d, pixels + i);
  for (; i < count; ++i) pixels[i] &= 0x00FFFFFFu;
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvista {

HWY_EXPORT(ClearFourthBytesBody);

void ClearFourthBytes(uint32_t* pixels, size_t count) {
  HWY_DYNAMIC_DISPATCH(ClearFourthBytesBody)(pixels, count);
}

}  // namespace orvista
#endif  // HWY_ONCE
