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

// The TR-DOS disk type of a disk's system sector (on cylinder 0 head 0,
// numbered 9, of 256 bytes, carrying the id), or 0.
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

std::string TrdSizeProblem(size_t size) {
  if (size == 0) return "empty file";
  if (size % kTrdosSectorSize != 0) {
    return "size " + WithThousands(size) + " is not a whole number of 256-byte sectors";
  }
  return std::string();
}

TrdosGeometry TrdGeometry(const uint8_t* trd, size_t size) {
  TrdosGeometry geometry;
  if (size < kSystemSectorOffset + kTrdosSectorSize) return geometry;
  const uint8_t* sys = trd + kSystemSectorOffset;
  if (sys[0xE7] != kTrdosId || !GeometryOfType(sys[0xE3], &geometry)) geometry = TrdosGeometry();
  return geometry;
}

size_t TrdDiskSectors(const uint8_t* trd, size_t size) {
  const TrdosGeometry geometry = TrdGeometry(trd, size);
  const size_t tracks =
      (size / kTrdosSectorSize + kTrdosSectorsPerTrack - 1) / kTrdosSectorsPerTrack;
  const size_t disk_tracks = size_t{geometry.Cylinders} * geometry.Sides;
  return (tracks > disk_tracks ? tracks : disk_tracks) * kTrdosSectorsPerTrack;
}

bool WholeTrd(const uint8_t* trd, size_t size, std::vector<uint8_t>* disk, std::string* why) {
  disk->clear();
  *why = TrdSizeProblem(size);
  if (!why->empty()) return false;
  disk->assign(TrdDiskSectors(trd, size) * kTrdosSectorSize, 0);
  std::memcpy(disk->data(), trd, size);
  return true;
}

void DiskFromTrd(const uint8_t* trd, size_t size, Disk* disk) {
  *disk = Disk();
  const uint16_t sides = TrdGeometry(trd, size).Sides;
  const size_t sectors = size / kTrdosSectorSize;
  const size_t tracks = (sectors + kTrdosSectorsPerTrack - 1) / kTrdosSectorsPerTrack;
  disk->Sectors.reserve(sectors);
  disk->Tracks.reserve(tracks);
  for (size_t t = 0; t < tracks; ++t) {
    const size_t cylinder = t / sides;
    const auto head = static_cast<uint16_t>(t % sides);
    if (cylinder > kMaxBodyCylinder) break;  // past what a DISK body can place
    Track track{static_cast<uint16_t>(cylinder), head, disk->Sectors.size(), 0};
    for (size_t s = 0; s < kTrdosSectorsPerTrack; ++s) {
      const size_t logical = t * kTrdosSectorsPerTrack + s;
      if (logical >= sectors) break;
      Sector sector;
      sector.Cylinder = track.Cylinder;
      sector.Head = head;
      sector.IdCylinder = static_cast<uint8_t>(cylinder);
      sector.IdHead = static_cast<uint8_t>(head);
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
  constexpr unsigned kCylinders = 256;
  // Index of the sectors a TRD can hold: by track (cylinder, head 0-1) and number 1-16.
  std::vector<const Sector*> index(kCylinders * 2 * kTrdosSectorsPerTrack, nullptr);
  LossCount wrong_size, wrong_number, high_head, high_cylinder, duplicate, missing, one_sided,
      other_cylinder;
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
    if (s.Cylinder >= kCylinders) {
      high_cylinder.Add(s.Cylinder, s.Head, s.Number);
      continue;
    }
    // TR-DOS never has the controller compare an ID's head, so a head byte
    // other than the side reads the same from a TRD. The ID's cylinder it
    // does compare, and a TRD, which holds no IDs, cannot keep it.
    if (s.IdCylinder != s.Cylinder) other_cylinder.Add(s.Cylinder, s.Head, s.Number);
    const Sector*& slot =
        index[(size_t{s.Cylinder} * 2 + s.Head) * kTrdosSectorsPerTrack + (s.Number - 1u)];
    if (slot != nullptr) duplicate.Add(s.Cylinder, s.Head, s.Number);
    slot = &s;  // the later one is kept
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
    for (unsigned c = 0; c < kCylinders; ++c) {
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
  high_cylinder.Report("sectors on cylinders above 255", left_out, losses);
  one_sided.Report("sectors on head 1 of a one-sided disk", left_out, losses);
  duplicate.Report("sectors that repeat an earlier one's place and number", "would replace it",
                   losses);
  missing.Report("missing sectors", "would be written as zeros", losses);
  other_cylinder.Report("sectors whose ID names another cylinder", "would lose that ID", losses);
}

bool ReadTrdCatalogue(const uint8_t* trd, size_t size, TrdosDisk* disk, std::string* why) {
  *why = TrdSizeProblem(size);
  if (!why->empty()) {
    *disk = TrdosDisk();
    return false;
  }
  // The catalogue and system sector of a file too short for them would be
  // zeros: no TR-DOS disk either way.
  if (!ReadTrdos(trd, size, disk, why)) return false;
  disk->TotalSectors = TrdDiskSectors(trd, size);
  disk->StoredSectors = size / kTrdosSectorSize;
  return true;
}

bool CheckTrd(const uint8_t* trd, size_t size, std::string* reason) {
  *reason = TrdSizeProblem(size);
  if (!reason->empty()) return false;
  const TrdosGeometry geometry = TrdGeometry(trd, size);
  const size_t placeable = size_t{kMaxBodyCylinder + 1u} * geometry.Sides * kTrdosSectorsPerTrack;
  if (TrdDiskSectors(trd, size) > placeable) {
    *reason = "size " + WithThousands(size) + " is more than 255 cylinders of " +
              (geometry.Sides == 1 ? "one side" : "two sides");
    return false;
  }
  TrdosDisk disk;
  if (!ReadTrdCatalogue(trd, size, &disk, reason)) return false;
  for (const TrdosProblem& p : CheckTrdos(disk)) {
    if (p.Fatal) {
      *reason = p.Text;
      return false;
    }
  }
  return true;
}

}  // namespace varnok::fdi
