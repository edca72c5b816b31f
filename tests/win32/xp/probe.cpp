// A small DLL for testing check-xp-image.sh: it imports one function that
// Windows XP SP3 exports, or, with one of the PROBE_ macros, one that makes
// the check fail.
#include <windows.h>
#include <string.h>

extern "C" __declspec(dllexport) unsigned long long __stdcall Probe(char* buffer) {
#if defined(PROBE_VISTA_KERNEL32)
  return GetTickCount64();
#elif defined(PROBE_SECURE_CRT)
  return static_cast<unsigned long long>(strcpy_s(buffer, 8, "x"));
#elif defined(PROBE_USER32)
  return reinterpret_cast<ULONG_PTR>(GetDesktopWindow());
#else
  return GetTickCount() + static_cast<unsigned long long>(strlen(buffer));
#endif
}
