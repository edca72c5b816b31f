// The four exports as a host calls them: 32-bit Windows, stdcall. For
// programs that load Varnok.dll and resolve them with GetProcAddress.
#pragma once

#include <cstdint>

#include "host/PluginUnit.h"

namespace varnok {

using RegisterLoadSpectrumFn = void(__stdcall*)(char* mask1, char* mask2, char* description,
                                                uint8_t* info);
using LoadSpectrumFn = bool(__stdcall*)(const uint8_t* source, uint32_t source_size,
                                        uint32_t unused, HostState* state, uint32_t preview);
using SaveSpectrumFn = bool(__stdcall*)(const char* file_name, const HostState* state);
using ReleaseDataFn = void(__stdcall*)(void* buffer);

}  // namespace varnok
