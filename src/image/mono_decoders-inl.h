// The vector bodies of the monochrome decoders, compiled once per Highway target by
// mono_decoders.cpp (foreach_target.h includes this file again for each target, hence the toggle
// guard instead of #pragma once). They give the same bytes as GreyToPixels_C and Y16ToPixels_C.
#if defined(ORVISTA_IMAGE_MONO_DECODERS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVISTA_IMAGE_MONO_DECODERS_INL_H_
#undef ORVISTA_IMAGE_MONO_DECODERS_INL_H_
#else
#define ORVISTA_IMAGE_MONO_DECODERS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace orvista::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
// Each 32-bit lane holding a level 0..255 in its low byte becomes the pixel (level, level,
// level, 0): one byte shuffle within the lane.
template <class D32, class V32>
HWY_INLINE V32 GreyPixels(D32 d32, V32 level) {
  const hn::Repartition<uint8_t, D32> d8;
  alignas(64) static constexpr uint8_t kSpread[64] = {
      0, 0, 0, 0x80, 4, 4, 4, 0x80, 8, 8, 8, 0x80, 12, 12, 12, 0x80,
      0, 0, 0, 0x80, 4, 4, 4, 0x80, 8, 8, 8, 0x80, 12, 12, 12, 0x80,
      0, 0, 0, 0x80, 4, 4, 4, 0x80, 8, 8, 8, 0x80, 12, 12, 12, 0x80,
      0, 0, 0, 0x80, 4, 4, 4, 0x80, 8, 8, 8, 0x80, 12, 12, 12, 0x80};
  const auto spread = hn::Load(d8, kSpread);
  return hn::BitCast(d32, hn::TableLookupBytesOr0(hn::BitCast(d8, level), spread));
}
#endif

// Converts pixels[0, done) and returns done, a whole number of vectors; the caller finishes the
// rest with the reference. Highway's one-lane scalar target leaves everything to the reference.
inline size_t GreyVectors(const uint8_t* grey, uint32_t* pixels, size_t count) {
#if HWY_TARGET == HWY_SCALAR
  (void)grey;
  (void)pixels;
  (void)count;
  return 0;
#else
  const hn::ScalableTag<uint32_t> d32;
  const hn::Rebind<uint8_t, decltype(d32)> d8;  // one byte per 32-bit lane
  const size_t lanes = hn::Lanes(d32);
  const size_t end = count / lanes * lanes;
  for (size_t i = 0; i < end; i += lanes) {
    const auto level = hn::PromoteTo(d32, hn::LoadU(d8, grey + i));
    hn::StoreU(GreyPixels(d32, level), d32, pixels + i);
  }
  return end;
#endif
}

// Y16: each little-endian word (the host is little-endian on every target we build) promoted to
// 32 bits, shifted, clamped to 255 and spread like a grey level. shift is 0..8.
inline size_t Y16Vectors(const uint8_t* words, uint32_t* pixels, size_t count, int shift) {
#if HWY_TARGET == HWY_SCALAR
  (void)words;
  (void)pixels;
  (void)count;
  (void)shift;
  return 0;
#else
  const hn::ScalableTag<uint32_t> d32;
  const hn::Rebind<uint16_t, decltype(d32)> d16;  // one word per 32-bit lane
  const hn::Repartition<uint8_t, decltype(d16)> d8;
  const size_t lanes = hn::Lanes(d32);
  const size_t end = count / lanes * lanes;
  const auto max = hn::Set(d32, 255u);
  for (size_t i = 0; i < end; i += lanes) {
    // Loaded as bytes: the words need not be 2-byte aligned.
    const auto raw = hn::BitCast(d16, hn::LoadU(d8, words + 2 * i));
    const auto level = hn::Min(hn::ShiftRightSame(hn::PromoteTo(d32, raw), shift), max);
    hn::StoreU(GreyPixels(d32, level), d32, pixels + i);
  }
  return end;
#endif
}

}  // namespace orvista::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // ORVISTA_IMAGE_MONO_DECODERS_INL_H_
