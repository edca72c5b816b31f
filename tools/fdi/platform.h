// The few things the tool asks of the operating system beyond the core.
// Every path is UTF-8 text inside the tool (on Windows too, where it is
// turned into the wide form at each call).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace varnok::fdi {

// A UTF-8 path as std::filesystem takes it, and back.
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

// The identity of an existing file or folder (links followed): equal keys
// name one file, whatever the spelling.
struct FileKey {
  uint64_t Device = 0;
  uint64_t Index = 0;
  bool operator<(const FileKey& o) const {
    return Device != o.Device ? Device < o.Device : Index < o.Index;
  }
  bool operator==(const FileKey& o) const { return Device == o.Device && Index == o.Index; }
};

// False when the path leads to nothing that can be asked.
bool KeyOf(const std::string& path, FileKey* key);

// Whether both paths name one existing file (same device and file id, not
// the same spelling).
bool SameFile(const std::string& a, const std::string& b);

// Whether anything has the name: a file, a folder, a link (even a dangling one).
bool NameTaken(const std::string& path);

// Whether the name is a symbolic link to something that does not exist; if
// so, *target (when given) is what the link says, as it says it.
bool DanglingLink(const std::string& path, std::string* target = nullptr);

// Whether the stream is an interactive terminal.
bool IsTerminal(std::FILE* stream);

// The terminal's width in columns, or 0 when the stream is none or does not say.
int TerminalWidth(std::FILE* stream);

// Writes UTF-8 text to the stream: to a Windows console as UTF-16, so that
// every name shows as it is; elsewhere the bytes as they are. False when the
// write failed.
bool WriteText(std::FILE* stream, const std::string& text);

#ifdef _WIN32
// The command line's arguments, given as UTF-16, in UTF-8.
std::vector<std::string> Utf8Arguments(int argc, const wchar_t* const* argv);
#endif

}  // namespace varnok::fdi
