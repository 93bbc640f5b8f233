// The fast convolution for integer kernels: every weight a whole number of at most 127 in size
// and their absolute values adding up to at most 128 (every preset qualifies), or such numbers
// times one unit (a power of two for 0.5 or -1.25; a float such as 0.1 for 0.1, 0.2 and 0.8).
// Such a weighted sum of bytes is an exact integer (of units) within +-32640; the unit has at
// most 24 significant bits, so every partial sum of the reference is exactly unit times an
// integer, with no rounding. The integer is summed exactly in 16-bit lanes, and
// the final arithmetic of the reference routine (Convolve_C) becomes a table indexed by the sum:
// the bytes are identical to the reference by construction. Where a vector formula reproduces
// that table exactly (see TConvolutionMap) the mapping stays in SIMD registers.
//
// The frame is filtered in place: a ring of r + 1 row copies keeps the rows above the current
// one as they were, the rows below are not yet written.
//
// Threads: the thread that runs the queue's filter stage; a TConvolutionScratch is used by one
// thread at a time. The map building and the row routines keep no other state.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/convolution_filter.h"
#include "image/convolution_general.h"
#include "image/rgb_texture.h"

namespace orvista {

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
//                         multiply-adds (needs FMA; taken only where the division form is
//                         exact too, which a processor without them runs)
//              kDivide    f / Divisor
//   kTable:  none of these; the table is read per channel
// where round is to nearest with ties to even (kScaled only where no value is NaN or beyond
// +-2^30, where the targets' conversions differ).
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

// The vector body (convolution_integer-inl.h) at the best Highway target the CPU mask admits:
// whole vectors from X0, the last one overlapping, and returns the first pixel it did not
// compute (X0 at the scalar target or for a row narrower than one vector).
int32_t ConvolveIntegerRow(const TConvolutionRow& row, const TIntegerKernel& kernel,
                           const TConvolutionMap& map);
// The whole frame in place with the vector body; false, leaving the frame untouched, at
// Highway's scalar target. Ring holds radius + 1 rows of w pixels.
bool ConvolveIntegerFrame(uint32_t* frame, int32_t w, int32_t h, const TIntegerKernel& kernel,
                          const TConvolutionMap& map, uint32_t enabledBits, uint32_t* ring);
// ConvolveRowTail finishes the row one pixel at a time.
void ConvolveRowTail(const TConvolutionRow& row, const TIntegerKernel& kernel,
                     const TConvolutionMap& map, int32_t from);

// Buffers kept between frames, and the map of the last kernel.
class TConvolutionScratch {
 public:
  const TConvolutionMap& MapFor(const TIntegerKernel& kernel, float divisor, float bias);

  std::vector<uint32_t> Ring;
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
// Integer kernels as above take the integer body, any other finite kernel the general forms
// (convolution_general.h), at the best Highway target the CPU mask admits. Returns false,
// leaving the frame untouched, when neither can run (the divisor disables filtering, a weight
// is not finite, or the target is Highway's scalar one: the caller then runs the reference).
bool ConvolveInPlace(TRGBTexture& Frame, const ConvolutionFilter& filter, int radius,
                     uint32_t enabledBits, TConvolutionScratch& scratch);

}  // namespace orvista
