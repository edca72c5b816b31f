#include "tools/fdi/disk_model.h"

#include "host/disk_body.h"
#include "formats/fdi_format.h"
#include "host/chunk.h"
#include "bytes/endian.h"

namespace varnok::fdi {

bool DiskFromBody(const uint8_t* body, size_t length, Disk* disk) {
  *disk = Disk();
  if (length < kDiskHeaderSize) return length == 0;
  disk->WriteProtected = (body[1] & 1) != 0 || body[2] != 0;
  size_t pos = kDiskHeaderSize;
  while (pos < length && body[pos] != kEndMarker) {
    if (length - pos < kSectorRecordFixedSize) return false;
    const uint8_t* r = body + pos;
    const uint16_t data_length = LoadU16(r + 8);
    if (length - pos - kSectorRecordFixedSize < data_length) return false;
    Sector s;
    s.Cylinder = r[0];
    s.Head = r[1];
    s.IdCylinder = r[2];
    s.IdHead = r[3];
    s.Number = r[4];
    s.SizeCode = r[5];
    s.Size = data_length;
    s.Data = r + kSectorRecordFixedSize;
    if (disk->Tracks.empty() || disk->Tracks.back().Cylinder != s.Cylinder ||
        disk->Tracks.back().Head != s.Head) {
      disk->Tracks.push_back(Track{s.Cylinder, s.Head, disk->Sectors.size(), 0});
    }
    ++disk->Tracks.back().Count;
    if (s.Cylinder + 1u > disk->Cylinders) disk->Cylinders = static_cast<uint16_t>(s.Cylinder + 1);
    if (s.Head + 1u > disk->Heads) disk->Heads = static_cast<uint16_t>(s.Head + 1);
    disk->Sectors.push_back(s);
    pos += kSectorRecordFixedSize + data_length;
  }
  return true;
}

bool AppendDiskBody(const Disk& disk, MemoryStream& body) {
  size_t total = kDiskHeaderSize + 1;
  for (const Sector& s : disk.Sectors) {
    if (s.Cylinder > kMaxBodyCylinder || s.Head > kMaxBodyHead || s.Size > UINT16_MAX) return false;
    total += kSectorRecordFixedSize + s.Size;
  }
  body.Reserve(body.Size() + total);
  const uint8_t wp = disk.WriteProtected ? 1 : 0;
  const uint8_t header[kDiskHeaderSize] = {0x41, wp, wp, 0};
  body.Write(header, sizeof header);
  for (const Sector& s : disk.Sectors) {
    uint8_t* r = body.Append(kSectorRecordFixedSize + s.Size);
    r[0] = static_cast<uint8_t>(s.Cylinder);
    r[1] = static_cast<uint8_t>(s.Head);
    r[2] = s.IdCylinder;
    r[3] = s.IdHead;
    r[4] = s.Number;
    r[5] = s.SizeCode;
    uint8_t* data = r + kSectorRecordFixedSize;
    for (uint32_t i = 0; i < s.Size; ++i) data[i] = s.Data != nullptr ? s.Data[i] : 0;
    StoreU16(r + 6, SectorChecksum(data, s.Size));
    StoreU16(r + 8, static_cast<uint16_t>(s.Size));
  }
  body.WriteU8(kEndMarker);
  return true;
}

FdiReadStatus LoadThroughCore(const uint8_t* fdi, size_t size, CoreImage* image) {
  image->Chunk.Clear();
  image->Body = nullptr;
  image->BodyLength = 0;
  const FdiReadStatus status = LoadDiskChunk(fdi, size, image->Chunk);
  if (status != FdiReadStatus::Ok) return status;
  ByteView view(image->Chunk.Data(), image->Chunk.Size());
  DiskChunk found;
  if (!FindDiskChunk(view, &found)) return FdiReadStatus::NotFdi;
  image->Body = image->Chunk.Data() + found.BodyStart;
  image->BodyLength = found.BodyLength;
  return status;
}

FdiWriteStatus SaveThroughCore(const uint8_t* body, size_t length, MemoryStream& fdi) {
  ByteView view(body, length);
  return WriteFdiImage(fdi, view, static_cast<uint32_t>(length));
}

}  // namespace varnok::fdi
