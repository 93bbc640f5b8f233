// The fast convolution for any finite kernel (fractional weights, weights beyond the integer
// path of convolution_fast.h), bit-identical to the reference routine Convolve_C.
//
// The reference accumulates k * p in double precision, tap after tap in kernel order, and sends
// the sum through its final arithmetic (rounding to float, division, bias, rounding to float,
// clamp, round half to even). Two vector forms give its bytes:
//
// Bounded (most kernels): the sum is computed in single precision and its byte is taken only
// where no rounding boundary of the output lies within a proven distance of it.
//   The fast sum F: for a mirrored kernel (every row reads the same from either side) the terms
//   are each row's pixel at x and its pair sums p(x - j) + p(x + j), planes made once per source
//   row, and the terms with bitwise equal weights form a group: a group's values are added first
//   (whole numbers below 2^24: exact in float), then F accumulates k * P group after group with
//   float fused multiply-adds. Any other kernel keeps each tap as a group of its own, in kernel
//   order (a zero weight adds an exact zero). With u = 2^-24 and S_g = 255 * (|k| * pixels)
//   summed over the groups up to g, every step rounds by at most u * (S_g + e) + 2^-150 (the
//   last term for subnormal results), so |F - T| <= eF with
//   e_g = e_{g-1} + u * (S_g + e_{g-1}) + 2^-150,
//   T the exact sum. The AVX-512 body of a 3 x 3 kernel that is not mirrored sums each column
//   down the rows first, C_j(x) = w(0, j) * p_0(x) + w(1, j) * p_1(x) + w(2, j) * p_2(x) (a
//   multiply, then fused multiply-adds), and then F = (C_0(x - 1) + C_1(x)) + C_2(x + 1): a
//   column's chain is bounded as above, and each addition rounds by at most
//   u * (S_c + e_c + e_j) + 2^-150 (S_c = 255 * the |w| of the columns added so far, e_c and
//   e_j the bounds of its operands); eF is the larger of this bound and the group bound, so one
//   margin serves both levels. The reference's own sum rounds the same way in double (2^-53,
//   its products are exact): |acc - T| <= eR. M = S of all groups bounds |T|.
//   The estimate y' = float(F * r + b), one fused multiply-add, with r = 1 / d rounded to float
//   (|r - 1/d| <= u / |d|, d a normal float and 1 / d too) and b the bias.
//   The reference: s = float(acc), q = double(s / d), w = double(q + b), v = float(w), byte =
//   R(v) with R(x) = 0 for x < 0.5, 255 above 254.5, otherwise round half to even; R only steps
//   at the half-integers H = {0.5, 1.5, .., 254.5}. Against y = acc / d + b (real):
//     E1 = (u * Ms + 2^-149) / |d| + 2^-52 * (Ms / |d| + |b| + 1)   bounds |w - y|, Ms = M + eR;
//     E2 = (eF + eR + u * (M + eF)) / |d|                            bounds |F * r + b - y|;
//   rounding F * r + b to float and w to float each move a value of magnitude below 512 by at
//   most 2^-15. With E = E1 + E2 + 2^-14 (times 1 + 2^-20 for the rounding of E itself): if the
//   closed interval [y' - E, y' + E] holds no point of H, R(v) = R(y'). (Where |w| < 512, v lies
//   in that interval, on which R is constant; where |w| >= 512 or |F * r + b| >= 512, the
//   interval, which holds no point of H and is shorter than 1, lies wholly above 254.5 or below
//   0.5, and so does v.) The vector code takes n = y' rounded to the nearest integer (ties to
//   even; AVX2 after clamping y' to [0, 255], AVX-512 unclamped and the byte clamped by
//   saturation) and accepts n where |y' - n| < Limit, Limit = 0.5 - E rounded down: then
//   [y' - E, y' + E] lies strictly between n - 0.5 and n + 0.5, so R(v) = R(y') = n clamped
//   (for a clamped y' the interval lies beyond 0.5 or 254.5 anyway). Any other value (a sum on
//   or next to a boundary, a tie) is recomputed exactly as the reference does, from the same
//   single-precision planes (a byte is exact in float). The form is used when d and 1 / d are
//   normal floats, b is finite, M < 2^100, E <= 1/32 (kernels with huge sums against the
//   divisor, or a huge bias, take the other form) and (M + eF) / |d| + |b| + 1 < 2^22 (so that
//   y' - n is exact). For the 5 x 5 kernels of the benchmark E is 1.4e-4 (a Gaussian) to 5e-4
//   (25 unrelated weights): a few values in ten thousand are recomputed.
//   The bounds assume the default floating-point environment (round to nearest, subnormals
//   kept), as the reference itself does.
//
// Double (every other finite kernel): the vector code performs the reference's double additions
// in the same order per lane (a float weight times a byte is exact in double, so the fused
// multiply-add rounds like the reference's separate multiply and add), skipping zero weights
// (adding a zero never changes a sum, at most the sign of a zero sum, which the output cannot
// show), then the same final arithmetic in vector form (TGeneralFinish).
//
// Work: every source row is converted once to one row of floats (bounded) or doubles per enabled
// channel; a ring of 2r + 1 such rows serves the output rows, so the frame is filtered in place.
// The AVX-512 column form (3 x 3 kernels that are not mirrored) converts source row y + 1 in the
// same walk that sums output row y, a vector ahead of the sums, instead of in a pass of its own.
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

// The bounded form of a kernel (see the top of this file).
struct TBoundedKernel {
  struct TGroup {
    float K = 0.0f;  // the weight of every tap of the group
    int First = 0;   // its taps are Positions[First .. First + Count - 1]
    int Count = 0;
  };
  struct TPosition {
    int Row = 0;      // 0 .. 2r
    int Dx = 0;       // -r .. r (0 for a mirrored kernel)
    int Feature = 0;  // mirrored: j, the pixels at x - j and x + j added (0: the pixel at x)
  };
  TGeneralKernel Exact;            // the taps in kernel order, for the values recomputed exactly
  bool Mirrored = false;           // every row of weights reads the same from either side
  std::array<float, 25> Matrix{};  // the (2r + 1)^2 weights row by row
  int GroupCount = 0;
  int PositionCount = 0;
  std::array<TGroup, 25> Groups{};
  std::array<TPosition, 25> Positions{};
  float Reciprocal = 1.0f;  // 1 / divisor rounded to float
  float Bias = 0.0f;
  float Limit = 0.0f;    // a byte is accepted where |y' - n| < Limit
  double Margin = 0.0;   // E
  float Divisor = 1.0f;  // the reference's divisor, for the exact values
};

// False when the kernel does not admit the bounded form (non-finite weights, divisor or bias,
// a divisor or reciprocal outside the normal floats, or a margin above 1/32).
bool MakeBoundedKernel(const TGeneralKernel& kernel, float divisor, float bias,
                       TBoundedKernel& Kernel);

// One output row of the bounded form. Planes[i][c] is source row y - r + i as floats of channel c,
// indexed by x (only enabled channels are filled).
struct TBoundedRow {
  const float* Planes[5][3] = {};
  // Mirrored kernels: Pairs[i][c][j - 1][x] = Planes[i][c][x - j] + Planes[i][c][x + j].
  const float* Pairs[5][3][2] = {};
  const uint32_t* Centre = nullptr;  // source row y: the value of a channel that is not enabled
  uint32_t* Out = nullptr;
  int32_t X0 = 0;
  int32_t X1 = 0;
  uint32_t EnabledBits = 0;
  int64_t* Recomputed = nullptr;  // when set, counts the channel values recomputed exactly
  // When set (AVX-512 only): source row y + 1 of NextCount pixels, which the row routine
  // converts into NextPlanes[c] (= Planes[2][c], radius 1) as it goes.
  const uint32_t* Next = nullptr;
  float* NextPlanes[3] = {};
  int32_t NextCount = 0;
};

// The reference's byte of channel c (0 blue .. 2 red) of pixel x, from the row's planes.
uint8_t BoundedExactChannel(const TBoundedRow& row, const TBoundedKernel& kernel, int32_t x, int c);

// Row routines: the plain one does from .. X1 - 1 pixel by pixel exactly; the vector ones do the
// whole row (AVX2 with FMA; a row narrower than one vector is done by the plain routine;
// AVX-512 with the last vector masked) and return false when their level is not available.
void ConvolveBoundedRow_C(const TBoundedRow& row, const TBoundedKernel& kernel, int32_t from);
// Whether ConvolveBoundedRow_AVX512 takes the column form (3 x 3 kernels that are not mirrored,
// with AVX512DQ), which converts row.Next as it goes (the other forms convert it first).
bool ColumnFormAVX512(const TBoundedKernel& kernel, uint32_t enabledBits);
bool ConvolveBoundedRow_AVX2(const TBoundedRow& row, const TBoundedKernel& kernel);
bool ConvolveBoundedRow_AVX512(const TBoundedRow& row, const TBoundedKernel& kernel);

// Bytes of one channel (shift 0, 8 or 16) of Count pixels as floats.
void ChannelToFloats_C(const uint32_t* Pixels, int32_t Count, int shift, float* Out);
void ChannelToFloats_AVX2(const uint32_t* Pixels, int32_t Count, int shift, float* Out);
// Out[x] = Values[x - j] + Values[x + j] for x in From .. To - 1 (exact for whole numbers).
void PairSums_C(const float* Values, int32_t From, int32_t To, int j, float* Out);
void PairSums_AVX2(const float* Values, int32_t From, int32_t To, int j, float* Out);

// One source row of Count pixels into the bounded form's planes: for every enabled channel c,
// Planes[c][0] its bytes as floats and Planes[c][j] (j = 1 .. pairs) its pair sums of distance j
// over radius .. Count - radius - 1. The AVX-512 one returns false when its level is not
// available.
void BoundedSourceRow_C(const uint32_t* Pixels, int32_t Count, int radius, uint32_t enabledBits,
                        int pairs, float* const (*Planes)[3]);
void BoundedSourceRow_AVX2(const uint32_t* Pixels, int32_t Count, int radius, uint32_t enabledBits,
                           int pairs, float* const (*Planes)[3]);
bool BoundedSourceRow_AVX512(const uint32_t* Pixels, int32_t Count, int radius,
                             uint32_t enabledBits, int pairs, float* const (*Planes)[3]);

// Buffers of the general path kept between frames.
struct TGeneralScratch {
  std::vector<double> Planes;  // the double form's rows
  std::vector<float> Values;   // the bounded form's rows
};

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
// with the AVX2 or AVX-512 routines allowed by cpuFlags, in the bounded form where the kernel
// admits it (unless forceDouble) and the double form otherwise. Returns false, leaving the frame
// untouched, when the kernel is not finite, the divisor disables filtering or neither level is
// allowed. Recomputed, when set, counts the bounded form's values recomputed exactly.
bool ConvolveGeneralInPlace(TRGBTexture& Frame, const ConvolutionFilter& filter, int radius,
                            uint32_t enabledBits, uint32_t cpuFlags, TGeneralScratch& scratch,
                            bool forceDouble = false, int64_t* Recomputed = nullptr);

}  // namespace orvista
