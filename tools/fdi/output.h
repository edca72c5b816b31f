// Reading the input and writing the output of the commands, with their errors
// reported the same way everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bytes/byte_stream.h"
#include "formats/format.h"
#include "report/check.h"
#include "io/file_stream.h"
#include "tools/fdi/commands.h"

namespace varnok::fdi {
using namespace ::varnok::report;

// kMaxImageBytes, the largest file read as an image, is report/check.h's.

// printf into the stream, as UTF-8 text (see WriteText). (mingw-w64's C++
// printf family is its own, which takes %zu, not msvcrt's.)
#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 2, 3)))
#elif defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void Print(std::FILE* stream, const char* format, ...);

// Why a file could not be read, for people: FileStatusText, with the size
// and the limit for a file that is too large.
std::string ReadProblem(FileStatus status, uint64_t size);
// The same for the file at path, which names a symbolic link to nothing as such.
std::string ReadProblem(const std::string& path, FileStatus status, uint64_t size);

// A command line the command cannot take, said as the parser's errors are:
// "fdi: COMMAND: WHAT: text (fdi help COMMAND lists its options)", WHAT
// being the option or argument at fault (none: "fdi: COMMAND: text (...)").
void Misused(const Console& console, const std::string& command, const std::string& what,
             const std::string& text);

// Reads the whole file into bytes; on failure complains and returns false.
bool ReadInput(const Console& console, const std::string& path, MemoryStream& bytes);

// Complains and returns false when out is the same file as in.
bool OutputIsNotInput(const Console& console, const std::string& in, const std::string& out);

// What every command that writes does with an output that exists already:
// refuse it (exit status kExitExists), replace it (-f, --force) or leave it
// and go on (-n, --no-clobber). A folder is never replaced, and a symbolic
// link to nothing is refused whatever the options.
constexpr int kExitExists = kExitBad;
enum class OutputPlan { Write, Skip, Refused };
OutputPlan PlanOutput(const Console& console, const std::string& out, bool force,
                      bool no_clobber);

// "a symbolic link to TARGET, which does not exist": a link to nothing as
// an input, as an output (refused, -f or not) or as a folder to make.
std::string DanglingLinkText(const std::string& target);

// Makes the folder and the folders above it (-C); false, with the complaint,
// when it cannot be made.
bool MakeFolder(const Console& console, const std::string& dir);

// The one sentence for an output that exists ("already exists; not replaced
// (...)"), and the one for an output left by --no-clobber.
std::string ExistsText();
std::string SkippedText();

// PlanOutput without --no-clobber: false, with the complaint, when out may
// not be written.
bool MayReplace(const Console& console, const std::string& out, bool force);

// Complains and returns false when out's extension names another format
// than the one written.
bool NameFitsFormat(const Console& console, const std::string& out, const ImageFormat& format);

// Says a warning: "warning: <subject>: <text>" on Err (or, for a worker,
// into Said with the same prefix).
void Warn(const Console& console, const std::string& subject, const std::string& text);
// A line a worker said, as it is printed: a warning as it is, an error
// after "fdi: ".
std::string SaidLine(const std::string& said);

// Replaces out's contents atomically and reports what was written; the exit status.
int WriteOutput(const Console& console, const std::string& out, const char* what,
                const uint8_t* data, size_t size);

}  // namespace varnok::fdi
