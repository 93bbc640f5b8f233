#include "diagnostics/perf_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "pipeline/image_graph.h"

namespace orvista {

namespace {

// Exponents outside [kSmallestFixedExponent, kLargestFixedExponent] are written with "E".
constexpr int kSmallestFixedExponent = -4;
constexpr int kLargestFixedExponent = 5;

}  // namespace

std::string FormatPerfTime(float ms) {
  const double v = ms;
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Inf" : "Inf";
  if (v == 0.0) return "0";

  // "d.de+XX": the two significant digits after rounding (a value that rounds up to the next
  // power of ten gets its exponent from the rounded result), rounded by the C library on the
  // exact binary value, halves to even.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1e", std::fabs(v));
  std::string digits{buffer[0]};
  if (buffer[2] != '0') digits += buffer[2];
  const int exponent = std::atoi(buffer + 4);
  const std::string sign = v < 0 ? "-" : "";

  if (exponent < kSmallestFixedExponent || exponent > kLargestFixedExponent) {
    std::string text = sign + digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    return text + "E" + std::to_string(exponent);
  }
  if (exponent < 0)  // 0.00d[d]
    return sign + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  const size_t integerDigits = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= integerDigits)  // d[d]000
    return sign + digits + std::string(integerDigits - digits.size(), '0');
  return sign + digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);  // d.d
}

int PerfBarWidth(float value, float total) {
  if (total == 0.0f) return kPerfBarIdleWidth;
  const double width = static_cast<double>(value) / static_cast<double>(total) * kPerfBarFullWidth;
  if (std::isnan(width) || width <= 0.0) return 0;
  if (width >= kPerfBarMaxWidth) return kPerfBarMaxWidth;
  return static_cast<int>(std::nearbyint(width));
}

std::string CpuCapabilityText(const TzelImageGraph& graph) {
  if (!graph.CpuIdAvailable) return {};
  std::string text = "CpuID";
  if (graph.HasMMX) text += ", MMX";
  if (graph.HasSSE) text += ", SSE";
  if (graph.HasSSE2) text += ", SSE2";
  if (graph.HasSSE3) text += ", SSE3";
  return text;
}

}  // namespace orvista
