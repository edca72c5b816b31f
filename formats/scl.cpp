#include "formats/scl.h"

#include <cstring>

#include "bytes/endian.h"
#include "bytes/text.h"
#include "trdos/volume.h"

namespace varnok {
namespace {

constexpr uint8_t kSclSignature[8] = {'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R'};
constexpr size_t kCountOffset = sizeof kSclSignature;
constexpr size_t kHeadersOffset = kCountOffset + 1;
constexpr size_t kSumSize = 4;
constexpr size_t kMaxSclFileBytes = 255 * kTrdosSectorSize;  // a header's sector count is one byte

uint32_t ByteSum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return sum;
}

FormatStatus Fail(std::string* problem, FormatStatus status, std::string text) {
  if (problem != nullptr) *problem = std::move(text);
  return status;
}

// Logical sectors outside the catalogue, the system sector and the files that
// hold anything but zeros: an archive has no place for them.
size_t SectorsOutsideFiles(const TrdosVolume& volume, const std::vector<CatalogueEntry>& files) {
  std::vector<bool> used(volume.Sectors, false);
  for (size_t s = 0; s <= kTrdosSystemSector && s < volume.Sectors; ++s) used[s] = true;
  for (const CatalogueEntry& e : files) {
    const size_t first = FirstLogicalSector(e);
    for (size_t s = first; s < first + e.Sectors && s < volume.Sectors; ++s) used[s] = true;
  }
  size_t count = 0;
  for (size_t s = 0; s < volume.Sectors; ++s) {
    const uint8_t* p = LogicalSector(volume, s);
    if (used[s] || p == nullptr) continue;
    for (size_t i = 0; i < kTrdosSectorSize; ++i) {
      if (p[i] != 0) {
        ++count;
        break;
      }
    }
  }
  return count;
}

}  // namespace

int IdentifyScl(const uint8_t* scl, size_t size) {
  return size >= sizeof kSclSignature && std::memcmp(scl, kSclSignature, sizeof kSclSignature) == 0
             ? kScoreSignature
             : kScoreNone;
}

FormatStatus ReadSclArchive(const uint8_t* scl, size_t size, SclArchive* archive,
                            std::string* problem) {
  *archive = SclArchive();
  if (IdentifyScl(scl, size) == kScoreNone) {
    return Fail(problem, FormatStatus::NotThisFormat, "no SCL signature \"SINCLAIR\"");
  }
  if (size <= kCountOffset)
    return Fail(problem, FormatStatus::Truncated, "truncated: no file count");
  const size_t count = scl[kCountOffset];
  const size_t headers_end = kHeadersOffset + count * kSclHeaderSize;
  if (headers_end > size) {
    return Fail(problem, FormatStatus::Truncated,
                "truncated: " + std::to_string(count) + " file headers need " +
                    WithThousands(headers_end) + " bytes, the file has " + WithThousands(size));
  }
  size_t pos = headers_end;
  archive->Files.reserve(count);
  archive->DataOffset = headers_end;
  std::string cut;  // where the data runs out: the first file it cuts
  for (size_t i = 0; i < count; ++i) {
    uint8_t entry[kCatalogueEntrySize] = {};
    std::memcpy(entry, scl + kHeadersOffset + i * kSclHeaderSize, kSclHeaderSize);
    TrdosFile file;
    file.Entry = DecodeCatalogueEntry(entry);
    const size_t bytes = size_t{file.Entry.Sectors} * kTrdosSectorSize;
    if (cut.empty() && bytes > size - pos) {
      cut = "truncated: the data of " + DisplayName(file.Entry) + " runs past the end";
    }
    if (cut.empty()) {
      file.Data = scl + pos;
      pos += bytes;
    }
    archive->Files.push_back(file);
  }
  if (cut.empty() && size - pos < kSumSize) cut = "truncated: no checksum after the file data";
  if (!cut.empty()) {
    archive->Cut = true;
    archive->HeldBytes = size - headers_end;
    return Fail(problem, FormatStatus::Truncated, cut);
  }
  archive->StoredSum = LoadU32(scl + pos);
  archive->ComputedSum = ByteSum(scl, pos);
  archive->TrailingBytes = size - pos - kSumSize;
  return FormatStatus::Ok;
}

void WriteSclArchive(const std::vector<TrdosFile>& files, MemoryStream& output) {
  size_t size = kHeadersOffset + files.size() * kSclHeaderSize + kSumSize;
  for (const TrdosFile& f : files) size += size_t{f.Entry.Sectors} * kTrdosSectorSize;
  uint8_t* out = output.Append(size);
  uint8_t* const begin = out;
  std::memcpy(out, kSclSignature, sizeof kSclSignature);
  out[kCountOffset] = static_cast<uint8_t>(files.size());
  out += kHeadersOffset;
  for (const TrdosFile& f : files) {
    uint8_t entry[kCatalogueEntrySize];
    EncodeCatalogueEntry(f.Entry, entry);
    std::memcpy(out, entry, kSclHeaderSize);
    out += kSclHeaderSize;
  }
  for (const TrdosFile& f : files) {
    const size_t bytes = size_t{f.Entry.Sectors} * kTrdosSectorSize;
    if (bytes != 0) std::memcpy(out, f.Data, bytes);
    out += bytes;
  }
  StoreU32(out, ByteSum(begin, static_cast<size_t>(out - begin)));
}

FormatStatus ReadScl(const uint8_t* scl, size_t size, const ReadOptions& options, Disk* disk,
                     ReadDetails* details) {
  *disk = Disk();
  *details = ReadDetails();
  if (size == 0) {
    details->Problem = "empty file";
    return FormatStatus::NotThisFormat;
  }
  SclArchive archive;
  const FormatStatus read = ReadSclArchive(scl, size, &archive, &details->Problem);
  // Cut short after the headers, an archive still names its files, and the
  // data there is is theirs: a plain read takes it, as a short TRD is taken.
  if (read != FormatStatus::Ok && (!archive.Cut || options.Strict)) return read;
  ArchiveSummary summary;
  summary.Files = archive.Files.size();
  for (const TrdosFile& f : archive.Files) summary.Sectors += f.Entry.Sectors;
  summary.ChecksumRight = !archive.Cut && archive.StoredSum == archive.ComputedSum;
  summary.CutShort = archive.Cut;
  details->Archive = summary;
  const auto fail = [details](FormatStatus status, std::string problem) {
    details->Problem = std::move(problem);
    details->Partial = true;
    return status;
  };
  if (archive.Cut) {
    const size_t held = archive.HeldBytes / kTrdosSectorSize;
    const size_t lacking = summary.Sectors > held ? summary.Sectors - held : 0;
    std::string text = std::move(details->Problem);
    details->Problem.clear();
    if (lacking != 0) {
      text += ": " + Counted(lacking, "sector", "sectors") + " of the files' data are not in it";
    }
    details->Notes.push_back({"truncated", text});
    details->Losses.push_back(text);
  } else if (!summary.ChecksumRight) {
    if (options.Strict) return fail(FormatStatus::Damaged, "wrong checksum");
    details->Notes.push_back({"checksum", "stored checksum " + std::to_string(archive.StoredSum) +
                                              ", the bytes sum to " +
                                              std::to_string(archive.ComputedSum)});
    details->Losses.push_back("its checksum is wrong, so the data may be damaged");
  }
  if (archive.TrailingBytes != 0) {
    const std::string bytes = Counted(archive.TrailingBytes, "byte", "bytes");
    if (options.Strict) return fail(FormatStatus::Damaged, bytes + " after the checksum");
    details->Notes.push_back({"trailing-bytes", bytes + " after the checksum"});
    details->Losses.push_back(bytes + " after the checksum would be left out");
  }

  uint8_t label[8];
  const TrdosStatus labelled = MakeLabel(options.Label, label);
  if (labelled != TrdosStatus::Ok) return fail(FormatStatus::BadOption, TrdosStatusText(labelled));
  FormatTrdos(TrdosGeometry{80, 2}, label, disk);
  // The files the cut reaches take their place from zeros, then lose it below.
  static const uint8_t kNoData[kMaxSclFileBytes] = {};
  for (TrdosFile f : archive.Files) {
    if (f.Data == nullptr) f.Data = kNoData;
    std::string why;
    if (AddTrdosFile(*disk, f, &why) != TrdosStatus::Ok) {
      *disk = Disk();
      details->Notes.push_back({"does-not-fit", why});
      return fail(FormatStatus::DoesNotFit, why);
    }
  }
  if (archive.Cut) {
    // The files lie one after another from track 1 sector 0, as the data
    // does in the archive: the sectors up to the cut hold it, and from the
    // first one it does not fill whole on the disk holds no data, as past a
    // short TRD's end.
    TrdosVolume volume;
    OpenTrdos(*disk, &volume);
    const size_t first = kTrdosSectorsPerTrack;
    const size_t held = archive.HeldBytes / kTrdosSectorSize;
    for (size_t l = first; l < volume.Sectors; ++l) {
      if (volume.Index[l] == nullptr) continue;
      Sector& s = disk->Sectors[static_cast<size_t>(volume.Index[l] - disk->Sectors.data())];
      s.Data = l - first < held
                   ? scl + archive.DataOffset + (l - first) * kTrdosSectorSize
                   : nullptr;
    }
  }
  return FormatStatus::Ok;
}

FormatStatus WriteScl(const Disk& disk, MemoryStream& output, WriteDetails* details) {
  *details = WriteDetails();
  TrdosVolume volume;
  OpenTrdos(disk, &volume);
  TrdosCatalogue catalogue;
  // A system sector without the id that the catalogue proves is TR-DOS all
  // the same, as everywhere else.
  if (!HoldsTrdos(ReadCatalogue(volume, &catalogue, &details->Problem), catalogue)) {
    return FormatStatus::NoCatalogue;
  }
  details->Problem.clear();
  std::vector<CatalogueEntry> kept;
  size_t deleted = 0;
  size_t bytes = 0;
  for (const CatalogueEntry& e : catalogue.Entries) {
    if (e.Deleted) {
      ++deleted;
    } else {
      kept.push_back(e);
      bytes += size_t{e.Sectors} * kTrdosSectorSize;
    }
  }
  // The files' data side by side, for the archive to be written from.
  std::vector<uint8_t> data(bytes);
  std::vector<TrdosFile> files;
  files.reserve(kept.size());
  uint8_t* at = data.data();
  for (const CatalogueEntry& e : kept) {
    if (ReadTrdosFile(volume, e, at, &details->Problem) != TrdosStatus::Ok) {
      return FormatStatus::Damaged;
    }
    files.push_back(TrdosFile{e, at});
    if (e.Sectors != 0) at += size_t{e.Sectors} * kTrdosSectorSize;
  }

  // An archive keeps every file; deleted ones and what free space holds are
  // no files, so leaving them out is said, not refused.
  details->Losses = volume.Losses;
  // The archive's disk is whole whatever the source's catalogue was: its
  // damage (files overlapping, over the system sector, entries unread) does
  // not come through, and the files hold what their sectors read.
  const std::string damage = CatalogueDamage(catalogue);
  if (!damage.empty()) {
    details->Losses.push_back(damage + "; an archive holds the files as they read and keeps no "
                              "trace of it");
  }
  if (deleted != 0) {
    details->Notes.push_back(
        Counted(deleted, "deleted catalogue entry", "deleted catalogue entries") +
        " left out (an archive keeps the files)");
  }
  const size_t outside = SectorsOutsideFiles(volume, kept);
  if (outside != 0) {
    details->Notes.push_back(Counted(outside, "sector", "sectors") +
                             " of data outside the files (free space) left out");
  }
  AddDescriptionLoss(disk, &details->Losses);
  if (kept.size() > kMaxSclFiles) {
    details->Problem = Counted(kept.size(), "file", "files") + ", more than the " +
                       std::to_string(kMaxSclFiles) + " an SCL archive holds";
    return FormatStatus::DoesNotFit;
  }
  // Never an archive that does not read back as the disk of its files.
  MemoryStream archive;
  WriteSclArchive(files, archive);
  Disk again;
  ReadDetails read;
  ReadOptions strict;
  strict.Strict = true;
  if (ReadScl(archive.Data(), archive.Size(), strict, &again, &read) != FormatStatus::Ok) {
    details->Problem = "an SCL archive of these files would not read back: " + read.Problem;
    return FormatStatus::DoesNotFit;
  }
  std::memcpy(output.Append(archive.Size()), archive.Data(), archive.Size());
  AddModelLosses(disk, kSclHolds, &details->Losses);
  return FormatStatus::Ok;
}

}  // namespace varnok
