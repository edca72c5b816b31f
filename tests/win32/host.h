// A stand-in for the host: loads Varnok.dll, resolves its exports and calls
// them through stdcall pointers, checking that each call leaves the stack
// pointer where it was.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/PluginUnit.h"

namespace host {

struct Plugin {
  HMODULE Module = nullptr;
  FARPROC ReleaseData = nullptr;           // ordinal 1
  FARPROC SaveSpectrum = nullptr;          // ordinal 2
  FARPROC LoadSpectrum = nullptr;          // ordinal 3
  FARPROC RegisterLoadSpectrum = nullptr;  // ordinal 4
};

// Path of the DLL under test, as a Windows path.
std::string DllPath();

// Loads the DLL once for the whole test program, exports resolved by name.
const Plugin& LoadedPlugin();

// Calls fn with the 32-bit arguments pushed right to left. Returns ESP after
// the call minus ESP before it (0 for stdcall, -4 x arguments for cdecl) and
// stores EAX in *eax.
int32_t CallMeasured(FARPROC fn, const std::vector<uint32_t>& args, uint32_t* eax);

inline uint32_t Arg(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// A HostState as large as the record's last field, every host-owned byte set
// to a pattern so that stray writes show.
struct HostStateBox {
  HostStateBox();
  varnok::HostState* State() { return reinterpret_cast<varnok::HostState*>(Bytes.data()); }
  bool HostBytesUntouched() const;
  std::vector<uint8_t> Bytes;
};

// The exports, called through CallMeasured; each checks the stack pointer
// and fails the running test if it moved.
bool Load(const uint8_t* source, uint32_t size, HostStateBox& box, uint32_t preview);
bool Save(const std::string& file_name, HostStateBox& box);
void Release(uint32_t buffer);

// The chunk buffer that box's Data and DataSize describe, copied.
std::vector<uint8_t> Received(HostStateBox& box);

// A fresh folder for one test's files, as a Windows path ending in '\'.
std::string TempFolder(const std::string& name);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);
// Names of the files in a folder (no "." or "..").
std::vector<std::string> FolderEntries(const std::string& folder);

}  // namespace host
