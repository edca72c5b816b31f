#include "tools/fdi/scl.h"

#include <cstring>

#include "bytes/endian.h"
#include "tools/fdi/text.h"

namespace varnok::fdi {
namespace {

constexpr uint8_t kSclSignature[8] = {'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R'};

uint32_t ByteSum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return sum;
}

}  // namespace

bool HasSclSignature(const uint8_t* data, size_t size) {
  return size >= sizeof kSclSignature &&
         std::memcmp(data, kSclSignature, sizeof kSclSignature) == 0;
}

bool ReadScl(const uint8_t* data, size_t size, SclArchive* archive, std::string* why) {
  *archive = SclArchive();
  if (!HasSclSignature(data, size)) {
    *why = "no SCL signature \"SINCLAIR\"";
    return false;
  }
  if (size < 9) {
    *why = "truncated: no file count";
    return false;
  }
  const size_t count = data[8];
  const size_t headers_end = 9 + count * kSclHeaderSize;
  if (headers_end > size) {
    *why = "truncated: " + std::to_string(count) + " file headers need " +
           WithThousands(headers_end) + " bytes, the file has " + WithThousands(size);
    return false;
  }
  size_t pos = headers_end;
  archive->Files.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint8_t entry[kCatalogueEntrySize] = {};
    std::memcpy(entry, data + 9 + i * kSclHeaderSize, kSclHeaderSize);
    SclFile file;
    file.Entry = DecodeCatalogueEntry(entry);
    const size_t bytes = size_t{file.Entry.Sectors} * kTrdosSectorSize;
    if (bytes > size - pos) {
      *why = "truncated: the data of " + DisplayName(file.Entry) + " runs past the end";
      return false;
    }
    file.Data = data + pos;
    pos += bytes;
    archive->Files.push_back(file);
  }
  if (size - pos < 4) {
    *why = "truncated: no checksum after the file data";
    return false;
  }
  archive->StoredSum = LoadU32(data + pos);
  archive->ComputedSum = ByteSum(data, pos);
  archive->TrailingBytes = size - pos - 4;
  return true;
}

std::vector<uint8_t> WriteScl(const std::vector<SclFile>& files) {
  size_t size = 9 + files.size() * kSclHeaderSize + 4;
  for (const SclFile& f : files) size += size_t{f.Entry.Sectors} * kTrdosSectorSize;
  std::vector<uint8_t> out;
  out.reserve(size);
  out.insert(out.end(), kSclSignature, kSclSignature + sizeof kSclSignature);
  out.push_back(static_cast<uint8_t>(files.size()));
  for (const SclFile& f : files) {
    uint8_t entry[kCatalogueEntrySize];
    EncodeCatalogueEntry(f.Entry, entry);
    out.insert(out.end(), entry, entry + kSclHeaderSize);
  }
  for (const SclFile& f : files) {
    out.insert(out.end(), f.Data, f.Data + size_t{f.Entry.Sectors} * kTrdosSectorSize);
  }
  uint8_t sum[4];
  StoreU32(sum, ByteSum(out.data(), out.size()));
  out.insert(out.end(), sum, sum + 4);
  return out;
}

bool TrdFromScl(const std::vector<SclFile>& files, TrdosGeometry geometry,
                const uint8_t (&label)[8], std::vector<uint8_t>* trd, std::string* why) {
  *trd = FormatTrdos(geometry, label);
  for (const SclFile& f : files) {
    if (!AddTrdosFile(*trd, f.Entry, f.Data, why)) return false;
  }
  return true;
}

bool SclFilesFromTrd(const uint8_t* trd, size_t size, std::vector<SclFile>* files, size_t* deleted,
                     std::string* why) {
  files->clear();
  *deleted = 0;
  TrdosDisk disk;
  if (!ReadTrdos(trd, size, &disk, why)) return false;
  for (const CatalogueEntry& e : disk.Entries) {
    if (e.Deleted) {
      ++*deleted;
      continue;
    }
    const size_t first = FirstLogicalSector(e);
    if (e.FirstSector >= kTrdosSectorsPerTrack || first > disk.TotalSectors ||
        e.Sectors > disk.TotalSectors - first) {
      *why = "file " + DisplayName(e) + " lies outside the image";
      return false;
    }
    files->push_back(SclFile{e, trd + first * kTrdosSectorSize});
  }
  return true;
}

}  // namespace varnok::fdi
