// The verdict on one image's bytes, as check and info give it, and check's
// lines for it: the same words whoever reads the bytes (the tool from a
// file, the page from a drop).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk.h"
#include "formats/format.h"
#include "report/digest.h"
#include "report/image_format.h"

namespace varnok::report {

// The largest file taken as an image: well above any real floppy image (an
// 80 x 2 TRD is 640 KiB, the largest FDI or UDI of a real disk a few MiB),
// and small enough that a few such files in memory at once fit any machine.
// A larger file is refused, with its size, before it is read.
constexpr uint64_t kMaxImageBytes = uint64_t{64} << 20;

// Why a file of that size is not read: "N bytes, more than the ... that an
// image may have".
std::string TooLargeText(uint64_t size);

enum class CheckVerdict { Good, Bad, Unreadable };

// "good", "bad", "unreadable".
const char* VerdictWord(CheckVerdict verdict);

struct CheckResult {
  CheckVerdict Verdict = CheckVerdict::Good;
  IdentifiedImage Image;
  std::string Reason;  // why it is bad or unreadable
  uint64_t Bytes = 0;
  // When asked for: what is off in a good image, a line per kind.
  std::vector<std::string> Warnings;
  // When asked for: the file's checksums (of any file that was read).
  std::optional<FileDigests> Digests;
};

// The one verdict on an image that both check and info give: the format's
// strict read. NotThisFormat when no format is known; the problem says why
// it is bad.
FormatStatus JudgeImage(const ImageFormat* format, const uint8_t* data, size_t size, Disk* scratch,
                        std::string* problem);

// What is off in an image that reads whole, a line per kind ("kind: text",
// "and N more like it"): the read's notes, an FDI's anomalies and the
// plug-in's refusal, sectors marked with a CRC error, deleted data or no
// data, the mismatches of a TR-DOS catalogue's counters.
std::vector<std::string> ImageWarnings(const ImageFormat& format, const uint8_t* data, size_t size);

// The verdict on bytes read from the file named path (whose name breaks
// ties between formats), with the warnings and checksums when asked for.
// scratch holds the disk while it is judged (a worker's, reused).
CheckResult CheckBytes(const std::string& path, const uint8_t* data, size_t size, bool warnings,
                       bool digests, Disk* scratch);

// check's text for one image: "PATH: bad FDI image: reason" and the
// warnings, a line each; nothing for a good image whose name fits. An
// unreadable one gives no line here: its reason is a complaint.
std::string CheckText(const std::string& path, const CheckResult& result);

// check --json's line for one image (or, with no result, for a path that
// could not be read, with the problem).
std::string CheckJsonLine(const std::string& path, const CheckResult* result,
                          const std::string& problem);

struct CheckTotals {
  uint64_t Images = 0, Good = 0, Warned = 0, Bad = 0, Unreadable = 0, Bytes = 0;
  void Add(const CheckResult& result);
};

// check's closing line, and its JSON summary; the count of those with
// warnings only when they were asked for.
std::string CheckSummaryText(const CheckTotals& totals, bool warnings);
std::string CheckSummaryJson(const CheckTotals& totals, bool warnings);

}  // namespace varnok::report
