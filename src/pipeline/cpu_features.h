// The processor's SIMD features, read once through the CPUID instruction.
#pragma once

namespace orvista {

struct TCpuFeatures {
  bool CpuIdAvailable = false;
  bool HasMMX = false;
  bool HasSSE = false;
  bool HasSSE2 = false;
  bool HasSSE3 = false;  // SSE2 and SSE3 both reported
};

// Runs the detection: on a processor without CPUID (or not x86) every flag is false.
TCpuFeatures DetectCpuFeatures();

}  // namespace orvista
