// AVX2 code for 64-bit x86 builds that may not assume it: GCC and clang
// compile the functions marked VARNOK_AVX2_FUNCTION for AVX2, to be called
// where the processor and the system say at run time that it runs (the
// 32-bit plug-in keeps to SSE2 at most; see sse2.h).
#pragma once

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__AVX2__)
#include <immintrin.h>
#define VARNOK_AVX2_AT_RUN_TIME 1
#define VARNOK_AVX2_FUNCTION __attribute__((target("avx2")))
#elif defined(__AVX2__)
#include <immintrin.h>
#define VARNOK_AVX2 1
#define VARNOK_AVX2_FUNCTION
#endif

namespace varnok {

#if defined(VARNOK_AVX2_AT_RUN_TIME)
// Whether this processor runs AVX2 and the system keeps its registers;
// asked once.
bool ProcessorHasAvx2();
#elif defined(VARNOK_AVX2)
inline bool ProcessorHasAvx2() { return true; }
#endif

}  // namespace varnok
