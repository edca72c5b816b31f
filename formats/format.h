// The image formats behind one table: each row names a format, says from an
// image's content how surely it is of the format, reads it into the disk
// model and, where the format has a writer, writes a disk in it. convert is
// any row's Read into any row's Write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/byte_stream.h"
#include "disk/disk.h"
#include "formats/fdi.h"
#include "formats/format_report.h"

namespace varnok {

// Why a read or write through the table failed. The details' Problem says
// it for people, with the names and numbers.
enum class FormatStatus {
  Ok,
  NotThisFormat,  // no signature of the format, or a size it cannot have
  Truncated,      // the image ends inside what its headers describe
  Damaged,        // the image contradicts its format or itself (a field, a checksum, a file)
  TooLarge,       // more than the format's fields or the reader's limits hold
  NoCatalogue,    // the disk has no TR-DOS catalogue, which the format needs
  DoesNotFit,     // the files do not fit on the disk, or the disk in the format
  BadOption,      // a read option the format cannot take (a disk label)
};

const char* FormatStatusText(FormatStatus status);

// How surely an image's content is of a format.
constexpr int kScoreNone = 0;
// No signature, but its layout fits (a TR-DOS system sector); or a
// signature whose header contradicts it.
constexpr int kScoreLayout = 1;
constexpr int kScoreSignature = 2;  // the format's signature

struct ReadOptions {
  // Fail also where a plain read notes or loses something and goes on: an
  // SCL's checksum or bytes after it, a TRD past cylinder 254 or without a
  // sound TR-DOS catalogue. The verdict of a check.
  bool Strict = false;
  // FDI: read on past problems as far as the headers go (FdiReadOptions).
  bool KeepGoing = false;
  // FDI: fill the report's per-track and per-sector positions.
  bool Layout = false;
  // SCL: the label of the TR-DOS disk the files are put on.
  std::string Label;
};

// Something unusual that a read found and read past, for people.
struct FormatNote {
  std::string Kind;  // a short fixed name, for scripts
  std::string Text;
};

// What a read of a file archive found: its image is files, not tracks.
struct ArchiveSummary {
  size_t Files = 0;
  size_t Sectors = 0;  // 256-byte sectors of the files
  bool ChecksumRight = true;
  bool CutShort = false;  // the file ends before its files' data and checksum do
};

struct ReadDetails {
  std::string Problem;  // why the read failed, for people
  // On failure: the disk and details still show what was read up to the
  // problem (an FDI read past it, an SCL whose files do not fit).
  bool Partial = false;
  std::vector<std::string> Losses;  // what the disk does not keep of the image, a sentence each
  // What of the image no format's writer keeps, since it is no part of a
  // disk (a Teledisk image's date), a sentence each: a conversion says it
  // leaves it out, and does not refuse.
  std::vector<std::string> Unkept;
  std::vector<FormatNote> Notes;
  std::optional<FdiReadReport> Fdi;       // FDI: the reader's report, once the header is read
  std::optional<ArchiveSummary> Archive;  // SCL: the archive, once its headers are read
  // What the image records beyond the disk model, in its format's terms
  // but as format-neutral lines and facts; once the header is read.
  std::optional<FormatReport> Report;
};

struct WriteDetails {
  std::string Problem;              // why the write failed, for people
  std::vector<std::string> Losses;  // what the image does not keep of the disk, a sentence each
  // What the image leaves out that is no part of what it holds (an archive's
  // deleted files and free space), a sentence each: said, not refused.
  std::vector<std::string> Notes;
};

// What of the disk model a format's images hold, beyond IDs and data
// (bits of ImageFormat::Holds): for a format with a writer, what it writes
// and its reader gives back; for one without, what its reader gives.
enum ModelFeature : uint32_t {
  kHoldsDataCrcErrors = 1,  // kMarkCrcError
  kHoldsDeleted = 2,        // kMarkDeleted
  kHoldsNoData = 4,         // kMarkNoData
  kHoldsIdCrcErrors = 8,    // kMarkIdCrcError
  kHoldsNoId = 16,          // kMarkNoId
  kHoldsWeak = 32,          // weak ranges
  kHoldsCopies = 64,        // further copies of a sector's data
  kHoldsFm = 128,           // FM and mixed tracks
  kHoldsDataRate = 256,     // each track's data rate
};

struct ImageFormat {
  const char* Name;           // "FDI"
  const char* Extensions[2];  // lower case, without the dot; null after the last
  // A score from the content alone: kScoreNone, kScoreLayout or kScoreSignature.
  int (*Identify)(const uint8_t* image, size_t size);
  // Reads the image into the disk, whose sectors may point into the image:
  // the image must outlive the disk.
  FormatStatus (*Read)(const uint8_t* image, size_t size, const ReadOptions& options, Disk* disk,
                       ReadDetails* details);
  // Appends the disk as an image; on failure nothing is appended. Null for
  // a format without a writer.
  FormatStatus (*Write)(const Disk& disk, MemoryStream& output, WriteDetails* details);
  // The bytes of one track for a plain dump of tracks, so that a size says
  // how many tracks it holds; 0 for other formats.
  size_t TrackBytes;
  uint32_t Holds;  // ModelFeature bits
  // Its images are archives of files, not disks: they keep no label, no
  // deleted files and no sector places, and a write packs the files.
  bool FileArchive;
};

// What a disk has of the model that a writer holding only the features
// `holds` (ModelFeature bits) would lose, a sentence each: tracks in single
// or mixed density, sectors found without an ID field, weak ranges, further
// copies of data, tracks at a data rate other than double density's (250
// or 300 kbit/s, give or take a tenth), ID fields with a bad CRC. Reads
// name none of these.
void AddModelLosses(const Disk& disk, uint32_t holds, std::vector<std::string>* losses);

// The rows, in the order they are listed to people.
struct FormatTable {
  const ImageFormat* First;
  size_t Count;
  const ImageFormat* begin() const { return First; }
  const ImageFormat* end() const { return First + Count; }
};

FormatTable ImageFormats();

// For the writers of formats that keep no description text: the loss of
// the disk's, when it has one.
void AddDescriptionLoss(const Disk& disk, std::vector<std::string>* losses);

// The row of a name such as "trd", case ignored; null when none has it.
const ImageFormat* FormatByName(std::string_view name);

// The row whose extensions hold this one (no dot, case ignored), or null.
const ImageFormat* FormatByExtension(std::string_view extension);

// The row an image most likely is: the one the extension names when the
// content fits it at all (a TR-DOS disk named .trd whose first file is
// called "FDI..."), else the one the content fits best, else the one the
// extension names; null when neither says anything.
const ImageFormat* BestFormat(std::string_view extension, const uint8_t* image, size_t size);

}  // namespace varnok
