#include "formats/trd.h"

#include <algorithm>

#include "bytes/text.h"
#include "trdos/volume.h"

namespace varnok {
namespace {

// A disk of more cylinders is refused, or cut there.
constexpr size_t kMaxCylinders = 255;

// The disk type the image's system sector names, or 0 when it names none.
uint8_t TrdDiskType(const uint8_t* trd, size_t size) {
  const size_t system = kTrdosSystemSector * kTrdosSectorSize;
  if (size < system + kTrdosSectorSize) return 0;
  const uint8_t* sys = trd + system;
  TrdosGeometry geometry;
  return sys[0xE7] == kTrdosId && GeometryOfType(sys[0xE3], &geometry) ? sys[0xE3] : 0;
}

// The geometry the image's system sector names by its disk type; 80 x 2 when
// it names none.
TrdosGeometry TrdGeometry(const uint8_t* trd, size_t size) {
  TrdosGeometry geometry;
  if (!GeometryOfType(TrdDiskType(trd, size), &geometry)) geometry = TrdosGeometry();
  return geometry;
}

FormatStatus Fail(ReadDetails* details, FormatStatus status, std::string problem) {
  details->Problem = std::move(problem);
  return status;
}

}  // namespace

int IdentifyTrd(const uint8_t* trd, size_t size) {
  const size_t system = kTrdosSystemSector * kTrdosSectorSize;
  const bool trdos = size % kTrdosSectorSize == 0 && size >= system + kTrdosSectorSize &&
                     trd[system + 0xE7] == kTrdosId;
  return trdos ? kScoreLayout : kScoreNone;
}

FormatStatus ReadTrd(const uint8_t* trd, size_t size, const ReadOptions& options, Disk* disk,
                     ReadDetails* details) {
  *disk = Disk();
  *details = ReadDetails();
  if (size == 0) return Fail(details, FormatStatus::NotThisFormat, "empty file");
  if (size % kTrdosSectorSize != 0) {
    return Fail(details, FormatStatus::NotThisFormat,
                "size " + WithThousands(size) + " is not a whole number of 256-byte sectors");
  }
  const TrdosGeometry geometry = TrdGeometry(trd, size);
  const size_t sides = geometry.Sides;
  const size_t stored = size / kTrdosSectorSize;
  const size_t file_tracks = (stored + kTrdosSectorsPerTrack - 1) / kTrdosSectorsPerTrack;
  const size_t type_tracks = size_t{geometry.Cylinders} * sides;
  const size_t tracks = std::max(file_tracks, type_tracks);
  const size_t total = tracks * kTrdosSectorsPerTrack;
  const size_t placeable = kMaxCylinders * sides;
  if (options.Strict && tracks > placeable) {
    return Fail(details, FormatStatus::TooLarge,
                "size " + WithThousands(size) + " is more than 255 cylinders of " +
                    (sides == 1 ? "one side" : "two sides"));
  }

  if (stored < total) {
    details->Notes.push_back(
        {"short-image", "the image holds " + WithThousands(stored) + " of the disk's " +
                            WithThousands(total) + " sectors; the other " +
                            WithThousands(total - stored) + " are read as zeros"});
  }
  if (tracks > type_tracks) {
    // The disk type and the size disagree: the data decides, on the type's sides.
    const auto sides_text = [](size_t n) { return n == 1 ? std::string("1 side") : "2 sides"; };
    const size_t cylinders = (tracks + sides - 1) / sides;
    const std::string type =
        TrdDiskType(trd, size) != 0 ? "the disk type " + Hex8(TrdDiskType(trd, size)) : "a disk";
    details->Notes.push_back(
        {kTrdGeometryNote,
         type + " says " + std::to_string(geometry.Cylinders) + " cylinders, " + sides_text(sides) +
             " (" + WithThousands(type_tracks * kTrdosTrackSize) + " bytes), but the file has " +
             WithThousands(size) + " bytes: read as " + std::to_string(cylinders) + " cylinders, " +
             sides_text(sides) + ", the geometry that holds its data"});
  }
  if (tracks > placeable) {
    details->Notes.push_back({"past-cylinder-254",
                              "the tracks past cylinder 254 have no place in a disk chunk and "
                              "are left out"});
    details->Losses.push_back("the tracks past cylinder 254 would be left out");
  }

  const size_t kept = std::min(tracks, placeable);
  disk->Tracks.reserve(kept);
  disk->Sectors.reserve(kept * kTrdosSectorsPerTrack);
  for (size_t t = 0; t < kept; ++t) {
    const auto cylinder = static_cast<uint16_t>(t / sides);
    const auto head = static_cast<uint16_t>(t % sides);
    AddTrack(*disk, cylinder, head);
    for (size_t s = 0; s < kTrdosSectorsPerTrack; ++s) {
      const size_t logical = t * kTrdosSectorsPerTrack + s;
      Sector sector;
      sector.Cylinder = static_cast<uint8_t>(cylinder);
      sector.Head = static_cast<uint8_t>(head);
      sector.Number = static_cast<uint8_t>(s + 1);
      sector.SizeCode = 1;
      sector.Size = kTrdosSectorSize;
      sector.Data = logical < stored ? trd + logical * kTrdosSectorSize : nullptr;
      AddSector(*disk, sector);
    }
    disk->Cylinders = std::max<uint16_t>(disk->Cylinders, static_cast<uint16_t>(cylinder + 1));
    disk->Heads = std::max<uint16_t>(disk->Heads, static_cast<uint16_t>(head + 1));
  }

  if (options.Strict) {
    // A system sector without the TR-DOS id that the catalogue proves is
    // one all the same: a stale counter, which fdi repair mends.
    TrdosVolume volume;
    OpenTrdos(*disk, &volume);
    TrdosCatalogue catalogue;
    std::string why;
    const TrdosStatus read = ReadCatalogue(volume, &catalogue, &why);
    if (!HoldsTrdos(read, catalogue)) {
      return Fail(details, FormatStatus::NoCatalogue, why);
    }
    const std::string damage = CatalogueDamage(catalogue);
    if (!damage.empty()) return Fail(details, FormatStatus::Damaged, damage);
  }
  return FormatStatus::Ok;
}

FormatStatus WriteTrd(const Disk& disk, MemoryStream& output, WriteDetails* details) {
  *details = WriteDetails();
  TrdosVolume volume;
  OpenTrdos(disk, &volume);
  if (volume.StoredSectors == 0) {
    details->Problem =
        "no sector of the disk holds data a TRD keeps (256 bytes, numbered 1-16, on head 0 or 1): "
        "the TRD would hold nothing";
    return FormatStatus::DoesNotFit;
  }
  details->Losses = volume.Losses;
  AddDescriptionLoss(disk, &details->Losses);
  CopyLogicalSectors(volume, 0, volume.Sectors, output.Append(volume.Sectors * kTrdosSectorSize));
  AddModelLosses(disk, kTrdHolds, &details->Losses);
  return FormatStatus::Ok;
}

}  // namespace varnok
