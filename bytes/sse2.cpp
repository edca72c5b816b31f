#include "bytes/sse2.h"

#if defined(VARNOK_SSE2_AT_RUN_TIME)
#include <cpuid.h>

namespace varnok {

bool ProcessorHasSse2() {
  // CPUID is slow, and under a hypervisor very slow: it is asked once.
  static const bool has = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & bit_SSE2) != 0;
  }();
  return has;
}

}  // namespace varnok
#endif
