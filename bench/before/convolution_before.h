// The convolution's vector routines as they were before the Highway bodies: hand-written SSE2,
// AVX2 and AVX-512 routines behind a switch, copied unchanged into namespace orvista::before
// (the feature checks made local). Kept in the benchmarks only, as the side-by-side rows the
// Highway bodies are measured against (bench_convolution's Convolve_vs_before), until every
// stage has moved.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/convolution_filter.h"
#include "image/rgb_texture.h"

namespace orvista::before {

// The old CPU levels, detected here (the queue's mask does not restrict them).
enum TBeforeFlag : uint32_t { kCpuSSE2 = 1u << 0, kCpuAVX2 = 1u << 1, kCpuAVX512VBMI = 1u << 2 };
uint32_t DetectedCpuFlags();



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



struct TIntegerKernel {
  struct TTap {
    int Row = 0;    // 0 .. 2r: source row y - r + Row
    int Dx = 0;     // -r .. r
    int16_t K = 0;  // weight, never 0
  };
  int Radius = 0;
  double Unit = 1.0;  // every weight is exactly its K * Unit (1 for whole-number kernels)
  int TapCount = 0;
  std::array<TTap, 25> Taps{};        // the non-zero weights in kernel order
  std::array<int16_t, 25> Weights{};  // all (2r + 1)^2 weights, row by row
  int32_t MinSum = 0;                 // range of the sum over inputs 0..255
  int32_t MaxSum = 0;
};

// Fills Kernel from the first (2r + 1)^2 matrix entries; false when they are not such weights.
bool MakeIntegerKernel(const ConvolutionFilter& filter, int radius, TIntegerKernel& Kernel);

// The output byte of every possible sum, and the cheapest vector form that gives exactly the
// same bytes over the whole range of sums (checked entry by entry when the map is built):
//   kAffine: clamp(sum + Offset, 0, 255)                 (divisor 1, whole-number bias)
//   kMulHigh: clamp((sat16(((sum * Multiplier) >> 16) + Addend)) >> Shift, 0, 255), all in
//            16-bit lanes with arithmetic shifts (a divisor without exact ties, e.g. odd);
//            with EvenShift (a divisor 2^Shift, ties to even by the quotient's parity):
//            clamp(sat16(sat16(sum + Addend) + ((sum >> Shift) & 1)) >> Shift, 0, 255)
//            with Ties (an even whole divisor d, ties to even): t = sat16(sum + Addend),
//            q = ((t * Multiplier) >> 16) >> Shift, the quotient of t by d, is one less where it
//            is odd and exact (low 16 bits of q * TieDivisor equal t): clamp(q, 0, 255)
//   kScaled: clamp(round(q + Bias)) with q, by Scale, of float(sum) * UnitFactor:
//              kMultiply  f * Factor                        (Factor = 1 / Divisor in float)
//              kFused     f / Divisor without a division: q0 = f * Factor,
//                         q = q0 + (f - q0 * Divisor) * Factor, both steps fused
//                         multiply-adds (needs FMA; Divide tells whether the division form
//                         is exact too, for a processor without them)
//              kDivide    f / Divisor
//   kTable:  none of these; the table is read per channel
// where round is to nearest with ties to even and a result beyond the 32-bit range counts as 0,
// as the vector conversion does.
struct TConvolutionMap {
  enum TKind { kTable, kAffine, kMulHigh, kScaled };
  int32_t MinSum = 0;
  std::vector<uint8_t> Table;  // entry s - MinSum for sums MinSum..MaxSum
  TKind Kind = kTable;
  int16_t Offset = 0;
  int16_t Multiplier = 0;
  bool EvenShift = false;
  bool Ties = false;
  int16_t TieDivisor = 0;
  int16_t Addend = 0;
  int Shift = 0;
  float UnitFactor = 1.0f;  // the float sum is first multiplied by it (the kernel's unit, or 1)
  float Factor = 0.0f;
  float Divisor = 0.0f;
  float Bias = 0.0f;
  enum TScale { kMultiply, kFused, kDivide };
  TScale Scale = kMultiply;
  bool Divide = false;  // the division form gives the table's bytes
};
void BuildConvolutionMap(const TIntegerKernel& kernel, float divisor, float bias,
                         TConvolutionMap& Map);

// One output row: source rows y - r .. y + r, interior pixels X0 .. X1 - 1 written to Out.
struct TConvolutionRow {
  const uint32_t* Rows[5] = {};
  const uint32_t* Centre = nullptr;  // Rows[r]: the value of a channel that is not enabled
  uint32_t* Out = nullptr;
  int32_t X0 = 0;
  int32_t X1 = 0;
  uint32_t EnabledBits = 0;
};

// Row routines. Each computes whole vectors from X0 and returns the first pixel it did not
// compute; ConvolveRowTail finishes the row one pixel at a time.
int32_t ConvolveRowAffine_SSE2(const TConvolutionRow& row, const TIntegerKernel& kernel,
                               int16_t offset);
int32_t ConvolveRowAffine_AVX2(const TConvolutionRow& row, const TIntegerKernel& kernel,
                               int16_t offset);
int32_t ConvolveRowMulHigh_SSE2(const TConvolutionRow& row, const TIntegerKernel& kernel,
                                const TConvolutionMap& map);
int32_t ConvolveRowMulHigh_AVX2(const TConvolutionRow& row, const TIntegerKernel& kernel,
                                const TConvolutionMap& map);
int32_t ConvolveRowAffine_AVX512(const TConvolutionRow& row, const TIntegerKernel& kernel,
                                 int16_t offset);
int32_t ConvolveRowMulHigh_AVX512(const TConvolutionRow& row, const TIntegerKernel& kernel,
                                  const TConvolutionMap& map);
int32_t ConvolveRowScaled_AVX512(const TConvolutionRow& row, const TIntegerKernel& kernel,
                                 const TConvolutionMap& map);
int32_t ConvolveRowScaled_SSE2(const TConvolutionRow& row, const TIntegerKernel& kernel,
                               const TConvolutionMap& map);
int32_t ConvolveRowScaled_AVX2(const TConvolutionRow& row, const TIntegerKernel& kernel,
                               const TConvolutionMap& map);
// Stores the four 16-bit sums of every pixel (blue, green, red, byte 3) at Sums[4 * (x - X0)].
int32_t ConvolveRowSums_SSE2(const TConvolutionRow& row, const TIntegerKernel& kernel,
                             int16_t* Sums);
int32_t ConvolveRowSums_AVX2(const TConvolutionRow& row, const TIntegerKernel& kernel,
                             int16_t* Sums);
void MapRowSums(const TConvolutionRow& row, const TConvolutionMap& map, const int16_t* sums,
                int32_t end);
void ConvolveRowTail(const TConvolutionRow& row, const TIntegerKernel& kernel,
                     const TConvolutionMap& map, int32_t from);

// Buffers kept between frames, and the map of the last kernel.
class TConvolutionScratch {
 public:
  const TConvolutionMap& MapFor(const TIntegerKernel& kernel, float divisor, float bias);

  std::vector<uint32_t> Ring;
  std::vector<int16_t> Sums;
  TGeneralScratch General;  // the general path's rows

 private:
  bool HaveMap = false;
  int KeyRadius = 0;
  double KeyUnit = 1.0;
  std::array<int16_t, 25> KeyWeights{};
  uint32_t KeyDivisor = 0;
  uint32_t KeyBias = 0;
  TConvolutionMap Map;
};

// Filters Frame in place with the same result as Convolve_C followed by a copy over the frame.
// Integer kernels as above use the SSE2, AVX2 or AVX-512 (BW, with the kCpuAVX512VBMI level) row
// routines allowed by cpuFlags; any other
// finite kernel takes the general path (convolution_general.h). Returns false, leaving the frame
// untouched, when neither path can run (the divisor disables filtering, a weight is not finite,
// or the general path lacks its instruction set).
bool ConvolveInPlace(TRGBTexture& Frame, const ConvolutionFilter& filter, int radius,
                     uint32_t enabledBits, uint32_t cpuFlags, TConvolutionScratch& scratch);

}  // namespace orvista::before
