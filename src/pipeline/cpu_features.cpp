#include "pipeline/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace orvista {

TCpuFeatures DetectCpuFeatures() {
  TCpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
  // __get_cpuid_max answers 0 when the EFLAGS ID bit cannot be toggled, i.e. no CPUID.
  if (__get_cpuid_max(0, nullptr) == 0) return f;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
  f.CpuIdAvailable = true;
  f.HasMMX = (edx & 0x00800000u) != 0;
  f.HasSSE = (edx & 0x02000000u) != 0;
  f.HasSSE2 = (edx & 0x04000000u) != 0;
  f.HasSSE3 = (edx & 0x04000000u) != 0 && (ecx & 0x00000001u) != 0;
#endif
  return f;
}

}  // namespace orvista
