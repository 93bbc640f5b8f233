// The raw-format decoders as they were before their Highway bodies: hand-written SSE2, SSSE3,
// AVX2 and AVX-512 routines chosen from CpuFlags(). Kept in the benchmarks only, as the
// side-by-side rows the Highway bodies are measured against, until every stage has moved.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/frame_decoders.h"

namespace orvista::bench::decoders_before {

void DecodeBGR24(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, TFourthByte Fourth);
void DecodeI420(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, TFourthByte Fourth);
void DecodeYUY2(const uint8_t* Data, uint32_t Size, TRGBTexture& Texture, TFourthByte Fourth);
void ConvertYUVToRGB(uint32_t* pixels, size_t count);

}  // namespace orvista::bench::decoders_before
