// A DLL with the plug-in's four exports and faults that no release may have:
// a fifth export, an import from USER32 and no version resource. The zip
// check's cases put it in a zip as Varnok.dll, and the check must name each
// fault.
#include <windows.h>

// Exported by probe.def, at the plug-in's ordinals, and one more.

extern "C" {
int __stdcall ReleaseData(void*) { return 0; }
int __stdcall SaveSpectrum(const char*, void*) { return 0; }
int __stdcall LoadSpectrum(const void*, unsigned, unsigned, void*, int) {
  return 0;
}
int __stdcall RegisterLoadSpectrum(char*, char*, char*, unsigned char*) {
  return 0;
}
int __stdcall Extra() { return MessageBeep(MB_OK) ? 1 : 0; }
}
