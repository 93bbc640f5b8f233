// The texts and sizes the performance counters window shows: times in a general number format,
// bar widths relative to the frame time, and the processor's capability text.
//
// Plain functions without state; any thread.
#pragma once

#include <string>

namespace orvista {

class TzelImageGraph;

// A time in milliseconds with two significant digits, rounded half to even on the exact value,
// trailing zeros dropped: 0 -> "0", 29.333 -> "29", 123.4 -> "120", 0.0123 -> "0.012". Values
// from 1e6 up and below 1e-4 use an exponent ("1.2E6", "1.2E-5"), which a person reads more
// easily than a long row of zeros.
std::string FormatPerfTime(float ms);

// A bar of kPerfBarFullWidth pixels stands for the whole frame time.
inline constexpr int kPerfBarFullWidth = 128;
// The width of every bar while no frame time has been measured.
inline constexpr int kPerfBarIdleWidth = 8;
// The widest bar drawn; a share far above the frame time (a stage slower than the average frame
// while the averages settle) is cut there instead of overflowing the conversion.
inline constexpr int kPerfBarMaxWidth = 4096;

// round(value / total x 128), halves to even, or kPerfBarIdleWidth while total is 0. Clamped to
// 0..kPerfBarMaxWidth; a value that is not a number gives 0.
int PerfBarWidth(float value, float total);

// "CpuID" followed by ", MMX", ", SSE", ", SSE2", ", SSE3" for each feature the graph detected,
// in that order; empty when the processor has no CPUID instruction.
std::string CpuCapabilityText(const TzelImageGraph& graph);

}  // namespace orvista
