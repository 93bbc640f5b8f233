// The fast convolution for any finite kernel (fractional weights, weights beyond the integer
// path of convolution_fast.h), bit-identical to the reference routine Convolve_C.
//
// The reference accumulates k * p in double precision, tap after tap in kernel order, and sends
// the sum through its final arithmetic (rounding to float, division, bias, rounding to float,
// clamp, round half to even). Two vector forms give its bytes, each one Highway body for every
// target:
//
// Bounded (most kernels; convolution_bounded-inl.h): the sum is computed in single precision
// and its byte is taken only where no rounding boundary of the output lies within a proven
// distance E (TBoundedKernel::Margin) of the estimate; the few others (a few in ten thousand)
// are recomputed in double exactly as the reference does. Mirrored kernels (every row reads the
// same from either side) read pair sums p(x - j) + p(x + j) made once per source row and add
// the pixels of bitwise equal weights first (exactly: whole numbers below 2^24); others take
// each column of weights down the rows and then the columns left to right (the bound covers
// this order and the tap chain in kernel order), and it holds for the fused multiply-adds of the
// targets that have them and for the separate multiply and add of those that do not (Highway's
// SSSE3 and SSE4), so one margin serves every target. Its derivation is in
// docs/convolution_bound.md; the boundary tests of convolution_test.cpp are its executable
// form. It assumes the default floating-point environment (round to nearest, subnormals kept),
// as the reference itself does.
//
// Double (every other finite kernel; convolution_double-inl.h): the vector code performs the
// reference's double additions in the same order per lane (a float weight times a byte is exact
// in double, so a fused multiply-add rounds like the reference's separate multiply and add),
// skipping zero weights (adding a zero never changes a sum, at most the sign of a zero sum,
// which the output cannot show), then the same final arithmetic in vector form
// (TGeneralFinish).
//
// Work: every source row is converted once to one row of floats (bounded) or doubles per enabled
// channel; a ring of 2r + 1 such rows serves the output rows, so the frame is filtered in place.
//
// Threads: whoever runs the queue's filter stage (one thread at a time per scratch).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
// double, is computed without a division where that is exact (at targets with fused
// multiply-adds; the others divide): q = s * (1 / d), the remainder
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

// The output bytes of Count sums with the vector final arithmetic at the best Highway target the
// CPU mask admits (for the tests: every sum must give ConvolutionOutput's byte). False at
// Highway's scalar target.
bool ConvolutionOutputs(const double* Sums, int32_t Count, const TGeneralFinish& finish,
                        uint8_t* Out);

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
  float Limit = 0.0f;    // a byte is accepted where |y' - n| < Limit (0.5 - E rounded down)
  double Margin = 0.0;   // E, the bound on the distance of the estimate y' from the reference
  float Divisor = 1.0f;  // the reference's divisor, for the exact values
};

// False when the kernel does not admit the bounded form (non-finite weights, divisor or bias,
// a divisor or reciprocal outside the normal floats, sums of 2^100 or more, a margin above 1/32,
// or estimates that may reach 2^22).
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
};

// The reference's byte of channel c (0 blue .. 2 red) of pixel x, from the row's planes.
uint8_t BoundedExactChannel(const TBoundedRow& row, const TBoundedKernel& kernel, int32_t x, int c);

// The plain row routine: from .. X1 - 1 pixel by pixel exactly.
void ConvolveBoundedRow_C(const TBoundedRow& row, const TBoundedKernel& kernel, int32_t from);

// Bytes of one channel (shift 0, 8 or 16) of Count pixels as floats.
void ChannelToFloats_C(const uint32_t* Pixels, int32_t Count, int shift, float* Out);
// Out[x] = Values[x - j] + Values[x + j] for x in From .. To - 1 (exact for whole numbers).
void PairSums_C(const float* Values, int32_t From, int32_t To, int j, float* Out);

// One source row of Count pixels into the bounded form's planes: for every enabled channel c,
// Planes[c][0] its bytes as floats and Planes[c][j] (j = 1 .. pairs) its pair sums of distance j
// over radius .. Count - radius - 1. BoundedSourceRow is the vector body at the best Highway
// target the CPU mask admits; false at the scalar target.
void BoundedSourceRow_C(const uint32_t* Pixels, int32_t Count, int radius, uint32_t enabledBits,
                        int pairs, float* const (*Planes)[3]);
bool BoundedSourceRow(const uint32_t* Pixels, int32_t Count, int radius, uint32_t enabledBits,
                      int pairs, float* const (*Planes)[3]);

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

// The plain row routine: from .. X1 - 1 pixel by pixel (with ConvolutionOutput).
void ConvolveGeneralRow_C(const TGeneralRow& row, const TGeneralKernel& kernel, int32_t from);

// Bytes of one channel (shift 0, 8 or 16) of Count pixels as doubles.
void ChannelToDoubles_C(const uint32_t* Pixels, int32_t Count, int shift, double* Out);

// Filters Frame in place with the same result as Convolve_C followed by a copy over the frame,
// at the best Highway target the CPU mask admits, in the bounded form where the kernel admits it
// (unless forceDouble) and the double form otherwise. Returns false, leaving the frame
// untouched, when the kernel is not finite, the divisor disables filtering or the target is
// Highway's scalar one. Recomputed, when set, counts the bounded form's values recomputed
// exactly.
bool ConvolveGeneralInPlace(TRGBTexture& Frame, const ConvolutionFilter& filter, int radius,
                            uint32_t enabledBits, TGeneralScratch& scratch,
                            bool forceDouble = false, int64_t* Recomputed = nullptr);

// The frame's border a kernel of this radius cannot reach, as the reference leaves it: the first
// and last radius rows become 0 (each body clears its rows' side columns as it writes them).
inline void ClearBorderRows(uint32_t* frame, int32_t h, size_t rowLength, int radius) {
  for (int i = 0; i < radius; ++i) {
    std::memset(frame + static_cast<size_t>(i) * rowLength, 0, rowLength * sizeof(uint32_t));
    std::memset(frame + static_cast<size_t>(h - 1 - i) * rowLength, 0,
                rowLength * sizeof(uint32_t));
  }
}

// The per-target bodies, given the frame's geometry and the ring of rows (for the dispatcher in
// convolution_general.cpp). False at Highway's scalar target, the frame untouched.
bool ConvolveBoundedFrame(uint32_t* frame, int32_t w, int32_t h, const TBoundedKernel& kernel,
                          uint32_t enabledBits, std::vector<float>& Values, int64_t* Recomputed);
bool ConvolveDoubleFrame(uint32_t* frame, int32_t w, int32_t h, const TGeneralKernel& kernel,
                         const TGeneralFinish& finish, uint32_t enabledBits,
                         std::vector<double>& Planes);

}  // namespace orvista
