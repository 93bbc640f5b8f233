// Flat-field correction and 2 x 2 pixel grouping, both in place on the queue's current result.
// Every routine here runs on the thread of the processing queue and keeps no state; the
// dispatchers (FlatCorrect, BinPixels2x2) run the Highway vector body (flat_kernels-inl.h,
// bin_kernels-inl.h) of the widest target this processor and CpuFlags() admit, chosen once per
// call. No Qt: these kernels build for every processor on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/rgb_texture.h"

namespace orvista {

// Copies display into flatFrame and computes one factor per pixel: 255 / mean grey level (32-bit
// float), 0 for a black pixel. factors is resized to the display's pixel count.
void CaptureFlatFrame(const TRGBTexture& display, TRGBTexture& flatFrame,
                      std::vector<float>& factors);

// Every channel times its pixel's factor, rounded ties to even, clamped at 255; byte 3 unchanged.
// Pixels beyond the factor count are left alone. Given first and count, only pixels
// [first, first + count) (a band of rows).
void FlatCorrect(TRGBTexture& frame, const std::vector<float>& factors, size_t first = 0,
                 size_t count = SIZE_MAX);
void FlatCorrectPixels_C(uint32_t* pixels, const float* factors, size_t count);
// The same bytes by the vector body (flat_kernels.cpp), chosen once per call.
void FlatCorrectPixels(uint32_t* pixels, const float* factors, size_t count);

// Each 2 x 2 block gets the saturated channel sums of its four pixels (byte 3 written 0); with an
// odd width or height the last column or row is left unchanged. Given firstRow (even) and
// rowCount, only the blocks of those rows (a band; an odd last row of the frame stays as it is).
void BinPixels2x2(TRGBTexture& frame, int32_t firstRow = 0, int32_t rowCount = INT32_MAX);
void BinPixels2x2_C(uint32_t* pixels, int32_t width, int32_t height);
// The same on a whole width x height frame by the vector body (bin_kernels-inl.h) of the widest
// Highway target this processor and CpuFlags() admit, chosen once per call.
void BinPixels2x2Rows(uint32_t* pixels, int32_t width, int32_t height);

}  // namespace orvista
