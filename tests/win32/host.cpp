#include "host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace host {

std::string DllPath() {
  std::string path = VARNOK_DLL_PATH;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

const Plugin& LoadedPlugin() {
  static const Plugin plugin = [] {
    Plugin p;
    p.Module = LoadLibraryA(DllPath().c_str());
    if (p.Module != nullptr) {
      p.ReleaseData = GetProcAddress(p.Module, "ReleaseData");
      p.SaveSpectrum = GetProcAddress(p.Module, "SaveSpectrum");
      p.LoadSpectrum = GetProcAddress(p.Module, "LoadSpectrum");
      p.RegisterLoadSpectrum = GetProcAddress(p.Module, "RegisterLoadSpectrum");
    }
    return p;
  }();
  return plugin;
}

int32_t CallMeasured(FARPROC fn, const std::vector<uint32_t>& args, uint32_t* eax) {
  int32_t delta;
  uint32_t result;
  const uint32_t* argv = args.data();
  uint32_t count = static_cast<uint32_t>(args.size());
  // EDI holds ESP from before the pushes; the callee preserves it under both
  // conventions. The arguments are read through ESI and pushed last first.
  __asm__ volatile(
      "movl %%esp, %%edi\n\t"
      "movl %[count], %%ecx\n\t"
      "1:\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jz 2f\n\t"
      "pushl -4(%%esi,%%ecx,4)\n\t"
      "decl %%ecx\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "call *%%ebx\n\t"
      "movl %%esp, %%ecx\n\t"
      "subl %%edi, %%ecx\n\t"
      "movl %%edi, %%esp\n\t"
      : "=&a"(result), "=&c"(delta)
      : "b"(fn), "S"(argv), [count] "m"(count)
      : "edi", "edx", "memory", "cc");
  *eax = result;
  return delta;
}

HostStateBox::HostStateBox() : Bytes(sizeof(varnok::HostState) + 16) {
  for (size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = static_cast<uint8_t>(i * 7 + 3);
}

bool HostStateBox::HostBytesUntouched() const {
  for (size_t i = 0; i < Bytes.size(); ++i) {
    if (i >= varnok::kHostStateDataOffset && i < varnok::kHostStateDataSizeOffset + 4) continue;
    if (Bytes[i] != static_cast<uint8_t>(i * 7 + 3)) return false;
  }
  return true;
}

bool Load(const uint8_t* source, uint32_t size, HostStateBox& box, uint32_t preview) {
  uint32_t eax = 0;
  const int32_t delta = CallMeasured(LoadedPlugin().LoadSpectrum,
                                     {Arg(source), size, 0xDEADBEEF, Arg(box.State()), preview},
                                     &eax);
  EXPECT_EQ(delta, 0) << "LoadSpectrum moved the stack pointer";
  return (eax & 0xFF) != 0;
}

bool Save(const std::string& file_name, HostStateBox& box) {
  uint32_t eax = 0;
  const int32_t delta =
      CallMeasured(LoadedPlugin().SaveSpectrum, {Arg(file_name.c_str()), Arg(box.State())}, &eax);
  EXPECT_EQ(delta, 0) << "SaveSpectrum moved the stack pointer";
  return (eax & 0xFF) != 0;
}

void Release(uint32_t buffer) {
  uint32_t eax = 0;
  const int32_t delta = CallMeasured(LoadedPlugin().ReleaseData, {buffer}, &eax);
  EXPECT_EQ(delta, 0) << "ReleaseData moved the stack pointer";
}

std::vector<uint8_t> Received(HostStateBox& box) {
  const uint32_t address = varnok::HostStateDataAddress(box.State());
  const uint32_t size = varnok::HostStateDataSize(box.State());
  const auto* p = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
  return p == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(p, p + size);
}

std::string TempFolder(const std::string& name) {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  std::string folder = std::string(base) + "varnok-" + std::to_string(GetCurrentProcessId()) +
                       "-" + name;
  // Start empty: remove what an earlier run of the same test left.
  for (const std::string& entry : FolderEntries(folder + "\\")) {
    const std::string path = folder + "\\" + entry;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
  }
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder + "\\";
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

}  // namespace host
