// The four stdcall exports. They only marshal between the host's records and
// the portable core, and keep every exception inside the library.
#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include <type_traits>

#include "host/PluginUnit.h"
#include "host/exports.h"
#include "host/host_exchange.h"
#include "host/save_file.h"

using varnok::HostState;

namespace {

// Kept from load time: the module whose resources hold the "DISK" bitmap.
HMODULE g_module = nullptr;

// Composed at the first preview; in the module's zero-filled data.
varnok::PreviewBuffer g_preview;

varnok::ByteView DiskBitmapResource() {
  HRSRC info = FindResourceA(g_module, "DISK", MAKEINTRESOURCEA(2) /* RT_BITMAP */);
  if (info == nullptr) return {};
  HGLOBAL handle = LoadResource(g_module, info);
  const void* bytes = handle != nullptr ? LockResource(handle) : nullptr;
  if (bytes == nullptr) return {};
  return varnok::ByteView(static_cast<const uint8_t*>(bytes), SizeofResource(g_module, info));
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

void __stdcall RegisterLoadSpectrum(char* mask1, char* mask2, char* description,
                                    uint8_t* info) {
  varnok::FillRegistration(mask1, mask2, description, info);
}

bool __stdcall LoadSpectrum(const uint8_t* source, uint32_t source_size, uint32_t /*unused*/,
                            HostState* state, uint32_t preview) {
  if (state == nullptr) return false;
  try {
    uint32_t size = 0;
    uint8_t* buffer =
        (preview & 0xFF) != 0
            ? g_preview.Copy(DiskBitmapResource, &size)
            : varnok::BuildLoadBuffer(source, source_size, false, varnok::ByteView(), &size);
    if (buffer == nullptr) return false;
    varnok::SetHostStateData(state, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer)),
                             size);
    return true;
  } catch (...) {
    return false;
  }
}

bool __stdcall SaveSpectrum(const char* file_name, const HostState* state) {
  try {
    if (state == nullptr) return false;
    const auto* data =
        reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(varnok::HostStateDataAddress(state)));
    return varnok::SaveChunkBuffer(file_name, data, varnok::HostStateDataSize(state)) ==
           varnok::SaveStatus::Ok;
  } catch (...) {
    return false;
  }
}

void __stdcall ReleaseData(void* buffer) { std::free(buffer); }

}  // extern "C"

// The definitions above are the signatures that hosts resolve.
static_assert(std::is_same_v<decltype(&RegisterLoadSpectrum), varnok::RegisterLoadSpectrumFn>);
static_assert(std::is_same_v<decltype(&LoadSpectrum), varnok::LoadSpectrumFn>);
static_assert(std::is_same_v<decltype(&SaveSpectrum), varnok::SaveSpectrumFn>);
static_assert(std::is_same_v<decltype(&ReleaseData), varnok::ReleaseDataFn>);
