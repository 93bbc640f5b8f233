// What the hand-written vector routines kept in bench/before/ share: the instruction-set
// attributes and the tail split. The program's kernels no longer use it (they are Highway bodies,
// see docs/architecture.md "Kernels"); it lives here, under the path those copies include
// ("image/simd_support.h", found beside them first), until the copies go.
//
// The old layout:
// How a kernel family is laid out (one family per routine, e.g. ConvertYUVToRGB):
//   - Foo_C is the definition: plain code, any count, the routine tests compare against.
//   - Foo_SSE2, Foo_AVX2 take the same arguments and give the same bytes for any count. Each is a
//     tail wrapper: a block body (FooBlocks_AVX2) handles the largest whole number of vector steps
//     and Foo_C the few elements left, so the vector code never sees a partial vector.
//   - Foo picks one variant from CpuFlags() once per call (never per pixel) and runs it.
//
// Upper register state: a body compiled for AVX2 or AVX-512 ends with _mm256_zeroupper() and calls
// nothing compiled without those instructions. Otherwise the SSE code that runs next (the tail, or
// the next stage of the queue) pays for the dirty upper halves on every instruction: the plain
// subtraction after a decoder that skipped it ran four to five times slower. The compiler inserts
// the instruction before most returns and calls, but not before a tail call and not at -O0, so the
// bodies state it themselves.
#pragma once

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#define ORVISTA_X86 1
#include <immintrin.h>
#define ORVISTA_TARGET_SSSE3 __attribute__((target("ssse3")))
#define ORVISTA_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define ORVISTA_X86 0
#endif

namespace orvista {

// The largest multiple of step that is not above count: the part a block body handles.
constexpr size_t WholeSteps(size_t count, size_t step) { return count - count % step; }

}  // namespace orvista
