#include "tools/fdi/trd.h"

#include <cstring>

#include "tools/fdi/text.h"
#include "tools/fdi/trdos.h"

namespace varnok::fdi {
namespace {

std::string Place(unsigned cylinder, unsigned head, unsigned sector) {
  return "cylinder " + std::to_string(cylinder) + " head " + std::to_string(head) + " sector " +
         std::to_string(sector);
}

// Counts one kind of loss and remembers where it first happened.
struct LossCount {
  size_t Count = 0;
  unsigned Cylinder = 0, Head = 0, Number = 0;
  uint32_t Size = 0;  // shown when not 0

  void Add(unsigned cylinder, unsigned head, unsigned number, uint32_t size = 0) {
    if (Count++ != 0) return;
    Cylinder = cylinder;
    Head = head;
    Number = number;
    Size = size;
  }
  void Report(const char* what, const char* fate, std::vector<std::string>* losses) const {
    if (Count == 0) return;
    std::string first = Place(Cylinder, Head, Number);
    if (Size != 0) first += ", " + WithThousands(Size) + " bytes";
    losses->push_back(WithThousands(Count) + " " + what + " " + fate + " (first: " + first + ")");
  }
};

// The TR-DOS disk type of a disk's system sector (cylinder 0, head 0, sector
// 9 of 256 bytes carrying the id), or 0.
uint8_t DiskTypeOf(const Disk& disk) {
  const Sector* system = nullptr;
  for (const Sector& s : disk.Sectors) {
    if (s.Cylinder == 0 && s.Head == 0 && s.Number == 9 && s.Size == kTrdosSectorSize &&
        s.Data != nullptr) {
      system = &s;
    }
  }
  if (system == nullptr || system->Data[0xE7] != kTrdosId) return 0;
  TrdosGeometry geometry;
  return GeometryOfType(system->Data[0xE3], &geometry) ? system->Data[0xE3] : 0;
}

}  // namespace

uint16_t TrdSides(const uint8_t* trd, size_t size) {
  if (size < kSystemSectorOffset + kTrdosSectorSize) return 2;
  const uint8_t* sys = trd + kSystemSectorOffset;
  TrdosGeometry geometry;
  if (sys[0xE7] == kTrdosId && GeometryOfType(sys[0xE3], &geometry)) return geometry.Sides;
  return 2;
}

void DiskFromTrd(const uint8_t* trd, size_t size, Disk* disk) {
  *disk = Disk();
  const uint16_t sides = TrdSides(trd, size);
  const size_t sectors = size / kTrdosSectorSize;
  const size_t tracks = (sectors + kTrdosSectorsPerTrack - 1) / kTrdosSectorsPerTrack;
  disk->Sectors.reserve(sectors);
  disk->Tracks.reserve(tracks);
  for (size_t t = 0; t < tracks; ++t) {
    const auto cylinder = static_cast<uint16_t>(t / sides);
    const auto head = static_cast<uint16_t>(t % sides);
    if (cylinder > 254) break;  // past what a DISK body can place
    Track track{cylinder, head, disk->Sectors.size(), 0};
    for (size_t s = 0; s < kTrdosSectorsPerTrack; ++s) {
      const size_t logical = t * kTrdosSectorsPerTrack + s;
      if (logical >= sectors) break;
      Sector sector;
      sector.Cylinder = static_cast<uint8_t>(cylinder);
      sector.Head = static_cast<uint8_t>(head);
      sector.Number = static_cast<uint8_t>(s + 1);
      sector.SizeCode = 1;
      sector.Flags = 0x02;
      sector.Size = kTrdosSectorSize;
      sector.Data = trd + logical * kTrdosSectorSize;
      disk->Sectors.push_back(sector);
      ++track.Count;
    }
    disk->Tracks.push_back(track);
    if (cylinder + 1u > disk->Cylinders) disk->Cylinders = static_cast<uint16_t>(cylinder + 1);
    if (head + 1u > disk->Heads) disk->Heads = static_cast<uint16_t>(head + 1);
  }
}

void TrdFromDisk(const Disk& disk, std::vector<uint8_t>* trd, std::vector<std::string>* losses) {
  trd->clear();
  // Index of the sectors a TRD can hold: cylinder, head 0-1, number 1-16.
  std::vector<const Sector*> index(256 * 2 * kTrdosSectorsPerTrack, nullptr);
  LossCount wrong_size, wrong_number, high_head, duplicate, missing, one_sided;
  unsigned cylinders = 0;
  unsigned heads = 0;
  for (const Sector& s : disk.Sectors) {
    if (s.Size != kTrdosSectorSize) {
      wrong_size.Add(s.Cylinder, s.Head, s.Number, s.Size);
      continue;
    }
    if (s.Number < 1 || s.Number > kTrdosSectorsPerTrack) {
      wrong_number.Add(s.Cylinder, s.Head, s.Number);
      continue;
    }
    if (s.Head > 1) {
      high_head.Add(s.Cylinder, s.Head, s.Number);
      continue;
    }
    const Sector*& slot =
        index[(size_t{s.Cylinder} * 2 + s.Head) * kTrdosSectorsPerTrack + (s.Number - 1u)];
    if (slot != nullptr) duplicate.Add(s.Cylinder, s.Head, s.Number);
    slot = &s;  // the later one wins, as the plug-in's writer keeps it
    if (s.Cylinder + 1u > cylinders) cylinders = s.Cylinder + 1u;
    if (s.Head + 1u > heads) heads = s.Head + 1u;
  }

  unsigned sides = heads == 0 ? 1 : heads;
  TrdosGeometry geometry;
  if (GeometryOfType(DiskTypeOf(disk), &geometry)) {
    if (geometry.Cylinders > cylinders) cylinders = geometry.Cylinders;
    sides = geometry.Sides;
  }
  if (sides == 1) {
    for (unsigned c = 0; c < 256; ++c) {
      for (unsigned r = 0; r < kTrdosSectorsPerTrack; ++r) {
        if (index[(c * 2 + 1) * kTrdosSectorsPerTrack + r] != nullptr) one_sided.Add(c, 1, r + 1);
      }
    }
  }

  trd->resize(size_t{cylinders} * sides * kTrdosTrackSize, 0);
  uint8_t* out = trd->data();
  for (unsigned c = 0; c < cylinders; ++c) {
    for (unsigned h = 0; h < sides; ++h) {
      for (unsigned r = 0; r < kTrdosSectorsPerTrack; ++r, out += kTrdosSectorSize) {
        const Sector* s = index[(c * 2 + h) * kTrdosSectorsPerTrack + r];
        if (s == nullptr) {
          missing.Add(c, h, r + 1);
        } else if (s->Data != nullptr) {
          std::memcpy(out, s->Data, kTrdosSectorSize);
        }
      }
    }
  }

  if (disk.Sectors.empty()) losses->push_back("the disk has no sectors at all");
  const char* left_out = "would be left out";
  wrong_size.Report("sectors of a size other than 256 bytes", left_out, losses);
  wrong_number.Report("sectors numbered outside 1-16", left_out, losses);
  high_head.Report("sectors on heads above 1", left_out, losses);
  one_sided.Report("sectors on head 1 of a one-sided disk", left_out, losses);
  duplicate.Report("sectors that repeat an earlier one's place and number", "would replace it",
                   losses);
  missing.Report("missing sectors", "would be written as zeros", losses);
}

bool CheckTrd(const uint8_t* trd, size_t size, std::string* reason) {
  if (size == 0) {
    *reason = "empty file";
    return false;
  }
  if (size % kTrdosTrackSize != 0) {
    *reason = "size " + WithThousands(size) + " is not a whole number of 4,096-byte tracks";
    return false;
  }
  if (size > size_t{255} * 2 * kTrdosTrackSize) {
    *reason = "size " + WithThousands(size) + " is more than 255 cylinders of two sides";
    return false;
  }
  TrdosDisk disk;
  if (!ReadTrdos(trd, size, &disk, reason)) return false;
  for (const TrdosProblem& p : CheckTrdos(disk)) {
    if (p.Fatal) {
      *reason = p.Text;
      return false;
    }
  }
  return true;
}

}  // namespace varnok::fdi
