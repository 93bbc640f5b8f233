// The fast convolution for any finite kernel (fractional weights, weights beyond the integer
// path of convolution_fast.h), bit-identical to the reference routine Convolve_C.
//
// Exactness: the reference accumulates k * p in double precision, tap after tap in kernel order.
// A float weight times a byte is exact in double (24 + 8 significant bits), so each step is one
// rounded addition; the vector code performs the same additions in the same order per lane
// (a multiply that is exact, then the add), skipping zero weights (adding a zero never changes a
// sum, at most the sign of a zero sum, which the output cannot show). The sum then goes through
// the final arithmetic of the reference with the same float and double operations (rounding to
// float, division, bias, clamp, round half to even).
//
// Work: every source row is converted once to one row of doubles per enabled channel; a ring
// of 2r + 1 such rows serves the output rows, so the frame is filtered in place.
//
// Threads: whoever runs the queue's filter stage (one thread at a time per scratch).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/convolution_filter.h"
#include "image/rgb_texture.h"

namespace orvista {

struct TGeneralKernel {
  struct TTap {
    int Row = 0;     // 0 .. 2r: source row y - r + Row
    int Dx = 0;      // -r .. r
    double K = 0.0;  // weight, never 0
  };
  int Radius = 0;
  int TapCount = 0;
  std::array<TTap, 25> Taps{};  // the non-zero weights in kernel order
};

// The final arithmetic of the reference in vector form. The quotient sum / divisor, rounded to
// double, is computed without a division where that is exact: q = s * (1 / d), the remainder
// s - q * d exactly by a fused multiply-add, and q + remainder * (1 / d) rounded once. The
// quotient of two floats lies further from any midpoint between doubles (about 2^-24 of a unit
// in the last place) than this q can err (about 2^-53 of one), so it rounds to the same double
// as the division. DivisionFree needs a finite divisor and sums that stay inside the float range
// (a float infinity has no remainder); otherwise the vector code divides.
struct TGeneralFinish {
  bool DivisionFree = false;
  double Divisor = 1.0;
  double Reciprocal = 1.0;
  double Bias = 0.0;
};
TGeneralFinish MakeGeneralFinish(const TGeneralKernel& kernel, float divisor, float bias);

// The output bytes of Count sums with the vector final arithmetic (for the tests: every sum must
// give ConvolutionOutput's byte). False when the level is not available.
bool ConvolutionOutputs_AVX2(const double* Sums, int32_t Count, const TGeneralFinish& finish,
                             uint8_t* Out);
bool ConvolutionOutputs_AVX512(const double* Sums, int32_t Count, const TGeneralFinish& finish,
                               uint8_t* Out);

// The integer kernels' table form without the table: Count pixels' 16-bit sums (blue, green,
// red, byte 3 at Sums[4 * i]) times unit through the final arithmetic above, blended with Centre
// for the channels that are not enabled. Returns how many pixels it did (a multiple of four; 0
// without AVX-512).
int32_t MapSumsExact_AVX512(const int16_t* Sums, int32_t Count, double unit,
                            const TGeneralFinish& finish, const uint32_t* Centre,
                            uint32_t EnabledBits, uint32_t* Out);

// Whether the processor has fused multiply-adds (detected once; any thread).
bool CpuHasFma();

// Fills Kernel from the first (2r + 1)^2 matrix entries; false when one of them is not finite
// (the reference then turns the sums into NaN or infinity, which this path does not model).
bool MakeGeneralKernel(const ConvolutionFilter& filter, int radius, TGeneralKernel& Kernel);

// One output row. Planes[i][c] is source row y - r + i as doubles of channel c (0 blue, 1 green,
// 2 red; only enabled channels are filled), indexed by x.
struct TGeneralRow {
  const double* Planes[5][3] = {};
  const uint32_t* Centre = nullptr;  // source row y: the value of a channel that is not enabled
  uint32_t* Out = nullptr;
  int32_t X0 = 0;
  int32_t X1 = 0;
  uint32_t EnabledBits = 0;
  TGeneralFinish Finish;
};

// Row routines: the plain one does from .. X1 - 1 pixel by pixel (with ConvolutionOutput); the
// vector ones do whole vectors from X0 (AVX2, which needs FMA as well) or the whole row (AVX-512,
// the last vector masked) and return the first pixel they did not compute.
void ConvolveGeneralRow_C(const TGeneralRow& row, const TGeneralKernel& kernel, int32_t from);
int32_t ConvolveGeneralRow_AVX2(const TGeneralRow& row, const TGeneralKernel& kernel);
int32_t ConvolveGeneralRow_AVX512(const TGeneralRow& row, const TGeneralKernel& kernel);

// Bytes of one channel (shift 0, 8 or 16) of Count pixels as doubles.
void ChannelToDoubles_C(const uint32_t* Pixels, int32_t Count, int shift, double* Out);
void ChannelToDoubles_AVX2(const uint32_t* Pixels, int32_t Count, int shift, double* Out);

// Filters Frame in place with the same result as Convolve_C followed by a copy over the frame,
// with the AVX2 or AVX-512 routines allowed by cpuFlags. Returns false, leaving the frame
// untouched, when the kernel is not finite, the divisor disables filtering or neither level is
// allowed. Planes is kept between frames.
bool ConvolveGeneralInPlace(TRGBTexture& Frame, const ConvolutionFilter& filter, int radius,
                            uint32_t enabledBits, uint32_t cpuFlags, std::vector<double>& Planes);

}  // namespace orvista
