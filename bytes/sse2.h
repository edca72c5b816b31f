// SSE2 code in every build: where the build may assume SSE2, plainly; on
// 32-bit x86 builds that may not (the plug-in's, for processors of its
// hosts' era), GCC and clang compile the SSE2 functions (marked
// VARNOK_SSE2_FUNCTION) for use where the processor says at run time that it
// has it.
#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VARNOK_SSE2 1
#define VARNOK_SSE2_FUNCTION
#elif defined(__GNUC__) && defined(__i386__)
#include <emmintrin.h>
#define VARNOK_SSE2_AT_RUN_TIME 1
#define VARNOK_SSE2_FUNCTION __attribute__((target("sse2")))
#endif

namespace varnok {

#if defined(VARNOK_SSE2_AT_RUN_TIME)
// Whether this processor runs the SSE2 functions; asked of it once.
bool ProcessorHasSse2();
#endif

}  // namespace varnok
