#include "bytes/avx2.h"

#if defined(VARNOK_AVX2_AT_RUN_TIME)
#include <cpuid.h>

#include <cstdint>

namespace varnok {

bool ProcessorHasAvx2() {
  static const bool has = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    // AVX, and the system saving the YMM registers (OSXSAVE, then XCR0's
    // SSE and AVX state bits).
    if ((ecx & bit_AVX) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
    uint32_t xcr0_low = 0, xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 6) != 6) return false;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & bit_AVX2) != 0;
  }();
  return has;
}

}  // namespace varnok
#endif
