/*
 * Shows a disk of physical tracks and sectors as TR-DOS's run of logical sectors, and reads,
 * checks, edits and repairs the catalogue through that view. OpenTrdos builds an index of pointers
 * into the disk's sector list, ReadCatalogue decodes track 0 through it, and ProvenSystemSector
 * works out from the entries what the counters ought to be. The checks compare the stored counters
 * with that result, and edits start from it. An edit points a sector at other data instead of
 * writing over the old bytes. A volume holds good only while the disk's sector list stays where it
 * is, so it must be opened again after sectors are added.
 */
#include "trdos/volume.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bytes/endian.h"
#include "bytes/text.h"

namespace varnok {
namespace {

// The places a volume can index: cylinders 0-255, heads 0 and 1, sectors 1-16.
constexpr unsigned kPlaceCylinders = 256;

// Two heads are allowed for on every cylinder, whatever the disk has, so this is not the logical
// sector. Cylinder 1 head 0 index 8 is place (1 * 2 + 0) * 16 + 8 = 40, while on a one-sided disk
// the same sector is logical 24.
size_t PlaceOf(unsigned cylinder, unsigned head, unsigned sector_index) {
  return (size_t{cylinder} * 2 + head) * kTrdosSectorsPerTrack + sector_index;
}

std::string Place(unsigned cylinder, unsigned head, unsigned sector) {
  return "cylinder " + std::to_string(cylinder) + " head " + std::to_string(head) + " sector " +
         std::to_string(sector);
}

// Counts one kind of loss and remembers where it first happened.
struct LossCount {
  // The place and size belong to the first loss alone; later calls of Add raise just the count.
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
  // Adds nothing when the count is 0, so OpenTrdos can report each kind without asking first.
  void Report(const char* one, const char* many, const char* fate,
              std::vector<std::string>* losses) const {
    if (Count == 0) return;
    std::string first = Place(Cylinder, Head, Number);
    if (Size != 0) first += ", " + WithThousands(Size) + " bytes";
    losses->push_back(Counted(Count, one, many) + " " + fate + " (first: " + first + ")");
  }
};

// The sectors [First, First + Count) of a track that the disk holds.
size_t TrackEnd(const Disk& disk, const Track& t) {
  // The result is the end index for a loop that starts at t.First. A First past the list gives an
  // empty loop, and comparing Count with n - First avoids a sum that could overflow. With 10
  // sectors, First 8 and Count 5, 5 is more than 2, so the end is 10.
  const size_t n = disk.Sectors.size();
  if (t.First > n) return t.First;
  return t.Count > n - t.First ? n : t.First + t.Count;
}

// The TR-DOS disk type of a disk's system sector (on cylinder 0 head 0,
// numbered 9, of 256 bytes, holding data with the id; the last such, one
// whose ID's CRC is wrong only without another), or 0.
uint8_t DiskTypeOf(const Disk& disk) {
  const Sector* system = nullptr;
  for (const Track& t : disk.Tracks) {
    if (t.Cylinder != 0 || t.Head != 0) continue;
    for (size_t i = t.First; i < TrackEnd(disk, t); ++i) {
      const Sector& s = disk.Sectors[i];
      // A later candidate replaces the one found unless it has a bad ID CRC and the one found has
      // not. Requiring data here lets the bytes be read below without another check.
      if (s.Number == kTrdosSystemSector + 1 && s.Size == kTrdosSectorSize && s.Data != nullptr &&
          (system == nullptr || (system->Marks & kMarkIdCrcError) != 0 ||
           (s.Marks & kMarkIdCrcError) == 0)) {
        system = &s;
      }
    }
  }
  if (system == nullptr || system->Data[0xE7] != kTrdosId) return 0;
  TrdosGeometry geometry;
  // A type byte outside the table comes back as 0, so OpenTrdos falls back on what the tracks
  // show.
  return GeometryOfType(system->Data[0xE3], &geometry) ? system->Data[0xE3] : 0;
}

// Writes the counters, the id and the disk type of the system sector;
// its label and other bytes stay as they are.
void StoreCounters(const SystemSector& sys, uint8_t* system) {
  // The offsets must stay the same as those in DecodeSystemSector and EncodeSystemSector, or a
  // stored counter would be read back from elsewhere.
  system[0xE1] = sys.FirstFreeSector;
  system[0xE2] = sys.FirstFreeTrack;
  system[0xE3] = sys.DiskType;
  system[0xE4] = sys.Files;
  StoreU16(system + 0xE5, sys.FreeSectors);
  system[0xE7] = sys.Id;
  system[0xF4] = sys.DeletedFiles;
}

// The sector behind a logical sector, for a change of its data.
Sector& Writable(Disk& disk, const TrdosVolume& volume, size_t logical) {
  // The index holds pointers to const sectors; the distance from the start of the list gives the
  // position, and with it a sector that can be changed. The logical sector must be on the disk,
  // and the volume must have been opened on this same disk with its list not moved since.
  return disk.Sectors[static_cast<size_t>(volume.Index[logical] - disk.Sectors.data())];
}

}  // namespace

// Works in two passes: sectors are first put in a table by physical place, then the geometry is
// settled and the table is read out in logical order. The volume keeps pointers to the disk and
// its sectors, so the disk must outlive it. What a copy of the logical sectors could not keep goes
// into Losses.
void OpenTrdos(const Disk& disk, TrdosVolume* volume) {
  TrdosVolume& v = *volume;
  v = TrdosVolume();
  v.Source = &disk;
  // PlaceOf(256, 0, 0) is one past the last place: 512 tracks of 16 sectors, 8,192 slots.
  std::vector<const Sector*> places(PlaceOf(kPlaceCylinders, 0, 0), nullptr);
  LossCount wrong_size, wrong_number, high_head, high_cylinder, duplicate, missing, one_sided,
      other_cylinder;
  unsigned cylinders = 0;
  unsigned heads = 0;
  for (const Track& t : disk.Tracks) {
    for (size_t i = t.First; i < TrackEnd(disk, t); ++i) {
      const Sector& s = disk.Sectors[i];
      // These checks must come before PlaceOf. Number 0 would wrap when 1 is taken from it, head 2
      // would land on head 0 of the next cylinder, and cylinder 256 would lie past the table. Each
      // check ends with continue, so a sector left out is counted under one reason.
      if (s.Size != kTrdosSectorSize) {
        wrong_size.Add(t.Cylinder, t.Head, s.Number, s.Size);
        continue;
      }
      if (s.Number < 1 || s.Number > kTrdosSectorsPerTrack) {
        wrong_number.Add(t.Cylinder, t.Head, s.Number);
        continue;
      }
      if (t.Head > 1) {
        high_head.Add(t.Cylinder, t.Head, s.Number);
        continue;
      }
      if (t.Cylinder >= kPlaceCylinders) {
        high_cylinder.Add(t.Cylinder, t.Head, s.Number);
        continue;
      }
      // TR-DOS never has the controller compare an ID's head, so a head byte
      // other than the side reads the same. The ID's cylinder it does
      // compare, and a copy of the logical sectors cannot keep it.
      if (s.Cylinder != t.Cylinder) other_cylinder.Add(t.Cylinder, t.Head, s.Number);
      // A reference to the table's pointer, so that the assignment below fills the table itself.
      const Sector*& slot = places[PlaceOf(t.Cylinder, t.Head, s.Number - 1u)];
      // A sector whose ID's CRC is wrong stands in only for a missing one:
      // a controller finds the good ID of that number instead.
      const bool bad_id = (s.Marks & kMarkIdCrcError) != 0;
      if (slot != nullptr && bad_id) continue;
      // Reached with a good new ID or an empty slot. A good sector that replaces a good one is a
      // duplicate; one that replaces a sector with a bad ID CRC is not reported.
      if (slot != nullptr && (slot->Marks & kMarkIdCrcError) == 0) {
        duplicate.Add(t.Cylinder, t.Head, s.Number);
      }
      slot = &s;  // the later one is taken
      // Taken from sectors that got a place, so a track holding just sectors of other sizes does
      // not make the disk larger.
      cylinders = std::max(cylinders, t.Cylinder + 1u);
      heads = std::max(heads, t.Head + 1u);
    }
  }

  // No usable sector leaves heads at 0; one side is assumed then, which keeps the divisor below
  // from being 0.
  unsigned sides = heads == 0 ? 1 : heads;
  TrdosGeometry type;
  if (GeometryOfType(DiskTypeOf(disk), &type)) {
    // The type byte can add cylinders but not take them away: with type 0x16, an image of 30
    // cylinders becomes 80 with the rest missing, and one of 82 stays 82. The sides come from the
    // type alone, since they decide how logical tracks are laid out.
    cylinders = std::max<unsigned>(cylinders, type.Cylinders);
    sides = type.Sides;
  }
  // Finds something only where the type byte says one side although head 1 has sectors; with the
  // sides taken from the tracks, head 1 is empty here.
  if (sides == 1) {
    for (unsigned c = 0; c < kPlaceCylinders; ++c) {
      for (unsigned r = 0; r < kTrdosSectorsPerTrack; ++r) {
        if (places[PlaceOf(c, 1, r)] != nullptr) one_sided.Add(c, 1, r + 1);
      }
    }
  }

  v.Geometry = TrdosGeometry{static_cast<uint16_t>(cylinders), static_cast<uint16_t>(sides)};
  v.Sectors = size_t{cylinders} * sides * kTrdosSectorsPerTrack;
  v.Index.assign(v.Sectors, nullptr);
  for (size_t l = 0; l < v.Sectors; ++l) {
    // Logical tracks alternate between the sides. On two sides logical sector 40 is track 2, so
    // cylinder 1 head 0 index 8, which is sector number 9; on one side it is cylinder 2.
    const size_t track = l / kTrdosSectorsPerTrack;
    const auto c = static_cast<unsigned>(track / sides);
    const auto h = static_cast<unsigned>(track % sides);
    const auto r = static_cast<unsigned>(l % kTrdosSectorsPerTrack);
    v.Index[l] = places[PlaceOf(c, h, r)];
    // A null in the index means the disk lacks the sector; a sector without data is a different
    // case that ReadCatalogue and FilesCutOffByTheImage tell apart. StoredSectors ends one past
    // the last sector with data, so gaps before that do not lower it.
    if (v.Index[l] == nullptr) missing.Add(c, h, r + 1);
    if (v.Index[l] != nullptr && v.Index[l]->Data != nullptr) v.StoredSectors = l + 1;
  }

  std::vector<std::string>* losses = &v.Losses;
  if (disk.Sectors.empty()) losses->push_back("the disk has no sectors at all");
  const char* left_out = "would be left out";
  wrong_size.Report("sector of a size other than 256 bytes",
                    "sectors of a size other than 256 bytes", left_out, losses);
  wrong_number.Report("sector numbered outside 1-16", "sectors numbered outside 1-16", left_out,
                      losses);
  high_head.Report("sector on a head above 1", "sectors on heads above 1", left_out, losses);
  high_cylinder.Report("sector on a cylinder above 255", "sectors on cylinders above 255", left_out,
                       losses);
  one_sided.Report("sector on head 1 of a one-sided disk", "sectors on head 1 of a one-sided disk",
                   left_out, losses);
  duplicate.Report("sector that repeats an earlier one's place and number",
                   "sectors that repeat an earlier one's place and number", "would replace it",
                   losses);
  missing.Report("missing sector", "missing sectors", "would be written as zeros", losses);
  other_cylinder.Report("sector whose ID names another cylinder",
                        "sectors whose ID names another cylinder", "would lose that ID", losses);
}

// Null stands for three cases: past the end, not on the disk, or on it without data. A caller that
// must tell them apart looks at Index.
const uint8_t* LogicalSector(const TrdosVolume& volume, size_t logical) {
  if (logical >= volume.Index.size() || volume.Index[logical] == nullptr) return nullptr;
  return volume.Index[logical]->Data;
}

// The buffer must have room for count * 256 bytes. Sectors that cannot be read come out as zeros
// without a sign to the caller, even those past the end of the volume.
void CopyLogicalSectors(const TrdosVolume& volume, size_t first, size_t count, uint8_t* out) {
  for (size_t i = 0; i < count; ++i, out += kTrdosSectorSize) {
    const uint8_t* data = LogicalSector(volume, first + i);
    if (data != nullptr) {
      std::memcpy(out, data, kTrdosSectorSize);
    } else {
      std::memset(out, 0, kTrdosSectorSize);
    }
  }
}

// On NoSystemSector the catalogue is still filled, because HoldsTrdos may accept the disk by its
// entries. On TooShort it stays empty.
TrdosStatus ReadCatalogue(const TrdosVolume& volume, TrdosCatalogue* catalogue,
                          std::string* detail) {
  TrdosCatalogue& c = *catalogue;
  c = TrdosCatalogue();
  // A system sector that the disk has but the image holds no data for: the
  // image ends before it. One the disk lacks reads as zeros.
  const uint8_t* system = LogicalSector(volume, kTrdosSystemSector);
  // The size test must stand first, since the second test reads Index at that place.
  if (volume.Sectors <= kTrdosSystemSector ||
      (system == nullptr && volume.Index[kTrdosSystemSector] != nullptr)) {
    if (detail != nullptr) *detail = TrdosStatusText(TrdosStatus::TooShort);
    return TrdosStatus::TooShort;
  }
  static const uint8_t kZeros[kTrdosSectorSize] = {};
  c.System = DecodeSystemSector(system != nullptr ? system : kZeros);
  c.TotalSectors = volume.Sectors;
  c.StoredSectors = volume.StoredSectors;
  bool whole = true;
  // The geometry proves a disk type only when every logical sector has data. A shorter image may
  // stand for a larger disk, so ShownType is then left as it was.
  for (size_t l = 0; l < volume.Sectors && whole; ++l) whole = LogicalSector(volume, l) != nullptr;
  if (whole) c.ShownType = TypeOfGeometry(volume.Geometry);
  // Sector by sector: one that cannot be read is named and passed over, and
  // the first entry whose first byte is 0 ends the catalogue, as in TR-DOS.
  constexpr size_t kPerSector = kTrdosSectorSize / kCatalogueEntrySize;
  // Shared by both loops, so the end mark also stops later sectors from being read; an unreadable
  // sector after it is not listed.
  bool ended = false;
  const auto crc_error = [&volume](size_t s) {
    return volume.Index[s] != nullptr && (volume.Index[s]->Marks & kMarkCrcError) != 0;
  };
  for (size_t s = 0; s < kCatalogueSectors; ++s) {
    const uint8_t* sector = LogicalSector(volume, s);
    if (sector == nullptr) {
      c.UnreadableSectors.push_back(s);
      continue;
    }
    if (crc_error(s)) c.CrcErrorSectors.push_back(s);
    for (size_t i = 0; i < kPerSector && !ended; ++i) {
      const uint8_t* p = sector + i * kCatalogueEntrySize;
      // A deleted entry starts with 1, not 0, so it is kept in Entries. An index in Entries equals
      // the slot on the disk only if no sector was passed over: with sector 0 unreadable, slot 16
      // would become Entries[0]. CheckCatalogue makes that fatal, so the edits, which take such
      // indexes, do not meet it.
      ended = p[0] == 0;
      if (!ended) c.Entries.push_back(DecodeCatalogueEntry(p));
    }
    if (ended) break;
  }
  if (system != nullptr && crc_error(kTrdosSystemSector)) {
    c.CrcErrorSectors.push_back(kTrdosSystemSector);
  }
  // Checked last, after the entries are read, so that CatalogueProvesTrdos has something to judge
  // by.
  if (c.System.Id != kTrdosId) {
    if (detail != nullptr) {
      *detail = std::string(TrdosStatusText(TrdosStatus::NoSystemSector)) +
                (system == nullptr ? std::string(" (the disk has no sector at track 0 sector 8)")
                                   : " (its id byte is " + Hex8(c.System.Id) + ", not 0x10)");
    }
    return TrdosStatus::NoSystemSector;
  }
  return TrdosStatus::Ok;
}

namespace {

std::string TrackSector(size_t logical) {
  return "track " + std::to_string(logical / kTrdosSectorsPerTrack) + " sector " +
         std::to_string(logical % kTrdosSectorsPerTrack);
}

std::string GeometryText(TrdosGeometry g) {
  return std::to_string(g.Cylinders) + " cylinders, " + (g.Sides == 1 ? "1 side" : "2 sides");
}

// The disk type the counters are taken against: the one the geometry shows
// where the system sector's is another or unknown.
uint8_t ProvenType(const TrdosCatalogue& c) {
  return c.ShownType != 0 ? c.ShownType : c.System.DiskType;
}

// Where the files end: after the last sector of any entry, at least track 1.
size_t EndOfFiles(const TrdosCatalogue& c) {
  // Deleted entries count too, since their sectors are not free until CompactTrdos runs. A first
  // sector above 15 names no real place and is passed over. A file in sectors 9-15 of track 0
  // cannot pull the end below 16.
  size_t end = kTrdosSectorsPerTrack;
  for (const CatalogueEntry& e : c.Entries) {
    if (e.FirstSector < kTrdosSectorsPerTrack) end = std::max(end, FirstLogicalSector(e) + e.Sectors);
  }
  return end;
}

}  // namespace

// Starts from the stored sector so that the label stays, and also the free count when the disk
// type is unknown. With one file of 20 sectors from track 1 sector 0 on a disk of type 0x16, the
// files end at 36: first free is track 2 sector 4, with 2560 - 36 = 2524 sectors free.
SystemSector ProvenSystemSector(const TrdosCatalogue& c) {
  SystemSector sys = c.System;
  sys.Id = kTrdosId;
  sys.DiskType = ProvenType(c);
  sys.Files = static_cast<uint8_t>(c.Entries.size());
  size_t deleted = 0;
  for (const CatalogueEntry& e : c.Entries) deleted += e.Deleted ? 1 : 0;
  sys.DeletedFiles = static_cast<uint8_t>(deleted);
  const size_t end = EndOfFiles(c);
  sys.FirstFreeSector = static_cast<uint8_t>(end % kTrdosSectorsPerTrack);
  // The track field is one byte. A damaged entry on track 255 can end past it, so the value is
  // held at 255 instead of wrapping to a low track.
  sys.FirstFreeTrack = static_cast<uint8_t>(std::min<size_t>(end / kTrdosSectorsPerTrack, 0xFF));
  TrdosGeometry geometry;
  if (GeometryOfType(sys.DiskType, &geometry)) {
    const size_t sectors = size_t{geometry.Cylinders} * geometry.Sides * kTrdosSectorsPerTrack;
    sys.FreeSectors = static_cast<uint16_t>(sectors > end ? sectors - end : 0);
  }
  return sys;
}

// The three fields compared depend on the entries alone, not on the disk type. The free and
// deleted counts are left out, so a disk on which those are wrong can still pass.
bool CatalogueProvesTrdos(const TrdosCatalogue& c) {
  TrdosGeometry geometry;
  if (!GeometryOfType(c.System.DiskType, &geometry)) return false;
  const SystemSector proven = ProvenSystemSector(c);
  return c.System.Files == proven.Files && c.System.FirstFreeTrack == proven.FirstFreeTrack &&
         c.System.FirstFreeSector == proven.FirstFreeSector;
}

// TooShort is refused whatever the catalogue holds.
bool HoldsTrdos(TrdosStatus read, const TrdosCatalogue& catalogue) {
  return read == TrdosStatus::Ok ||
         (read == TrdosStatus::NoSystemSector && CatalogueProvesTrdos(catalogue));
}

// Problems go into two lists, joined at the end with the fatal ones first. Damage means the
// entries cannot be relied on to place files; a wrong counter can be worked out again from them.
// Later checks depend on earlier ones: a counter is compared only when the entries behind it are
// known.
std::vector<TrdosProblem> CheckCatalogue(const TrdosCatalogue& catalogue) {
  std::vector<TrdosProblem> damage;
  std::vector<TrdosProblem> stale;
  const SystemSector& sys = catalogue.System;
  const SystemSector proven = ProvenSystemSector(catalogue);
  const auto fatal = [&damage](std::string text) {
    damage.push_back({true, false, std::move(text)});
  };
  const auto counter = [&stale](std::string text) {
    stale.push_back({false, true, std::move(text)});
  };

  for (const size_t s : catalogue.UnreadableSectors) {
    fatal("catalogue sector " + std::to_string(s) + " (track 0 sector " + std::to_string(s) +
          ") cannot be read");
  }
  TrdosGeometry geometry;
  // The proven type is tested, not the stored one: a bad type byte on a disk whose geometry shows
  // the type is reported further down as a wrong counter, not as damage.
  if (!GeometryOfType(proven.DiskType, &geometry)) {
    fatal("unknown disk type " + Hex8(sys.DiskType));
  }

  // Each file's sectors [first, end), for the check of overlaps.
  struct Extent {
    size_t First, End;
    const CatalogueEntry* Entry;
  };
  std::vector<Extent> extents;
  // What the counters are checked against: the entries of a catalogue read
  // whole, and where the files end only when each lies on the disk.
  const bool every_entry = catalogue.UnreadableSectors.empty();
  bool ends_known = every_entry;
  for (const CatalogueEntry& e : catalogue.Entries) {
    // Going on would compute a place on a later track, so the entry takes no part in the other
    // checks.
    if (e.FirstSector >= kTrdosSectorsPerTrack) {
      fatal("file " + DisplayName(e) + ": first sector " + std::to_string(e.FirstSector) + " is not 0-15");
      ends_known = false;
      continue;
    }
    const size_t first = FirstLogicalSector(e);
    const size_t end = first + e.Sectors;
    // A lambda, so the text is built only for an entry that has a problem.
    const auto place = [&] {
      return "file " + DisplayName(e) + " (" + TrackSector(first) + ", " +
             Counted(e.Sectors, "sector", "sectors") + ")";
    };
    // Beyond the disk, the end of the files is unknown and the free space is not compared. For a
    // file cut off by the image the entry still gives a true end, so ends_known stays as it is.
    if (end > catalogue.TotalSectors) {
      fatal(place() + " lies beyond the end of the disk");
      ends_known = false;
    } else if (end > catalogue.StoredSectors) {
      // A short image stands for the whole disk, but not for data it cut off.
      fatal(place() + " is cut off: the image ends at " + TrackSector(catalogue.StoredSectors));
    }
    // A file of no sectors can overlap nothing, wherever its entry points, though its place was
    // still held against the disk's end above.
    if (e.Sectors == 0) continue;
    // Sectors 9-15 of track 0 are free of TR-DOS's own data, and boot
    // files are sometimes kept there; its catalogue and system sector not.
    if (first <= kTrdosSystemSector) {
      fatal(place() + " lies on the catalogue or the system sector");
    } else {
      extents.push_back({first, end, &e});
    }
  }
  // Stable, so files that start at the same sector are named in catalogue order.
  std::stable_sort(extents.begin(), extents.end(),
                   [](const Extent& a, const Extent& b) { return a.First < b.First; });
  // Compares with the file that reaches furthest so far, not with the neighbour. For files at [16,
  // 100), [20, 30) and [40, 50) the third does not touch the second but lies inside the first,
  // which stays the widest. Deleted files take part as well.
  for (size_t i = 1, widest = 0; i < extents.size(); ++i) {
    const Extent& a = extents[widest];
    const Extent& b = extents[i];
    if (b.First < a.End) {
      fatal("file " + DisplayName(*b.Entry) + " (" + TrackSector(b.First) + ") overlaps file " +
            DisplayName(*a.Entry) + " (" + TrackSector(a.First) + ", " +
            Counted(a.Entry->Sectors, "sector", "sectors") + ")");
    }
    if (b.End > a.End) widest = i;
  }

  if (sys.Id != kTrdosId) {
    counter("the TR-DOS id byte is " + Hex8(sys.Id) + ", not 0x10");
  }
  // ShownType is 0 where the geometry proves nothing, and the stored type is then not questioned
  // here.
  if (catalogue.ShownType != 0 && sys.DiskType != catalogue.ShownType) {
    TrdosGeometry shown;
    GeometryOfType(catalogue.ShownType, &shown);
    counter("the disk type is " + Hex8(sys.DiskType) + ", the disk has " + GeometryText(shown) +
            " (" + Hex8(catalogue.ShownType) + ")");
  }
  if (every_entry && sys.Files != proven.Files) {
    counter("the system sector counts " + Counted(sys.Files, "file", "files") +
            ", the catalogue holds " + std::to_string(proven.Files));
  }
  if (every_entry && sys.DeletedFiles != proven.DeletedFiles) {
    counter("the system sector counts " +
            Counted(sys.DeletedFiles, "deleted file", "deleted files") + ", the catalogue holds " +
            std::to_string(proven.DeletedFiles));
  }
  const size_t first_free = size_t{proven.FirstFreeTrack} * kTrdosSectorsPerTrack + proven.FirstFreeSector;
  if (ends_known &&
      (sys.FirstFreeSector != proven.FirstFreeSector || sys.FirstFreeTrack != proven.FirstFreeTrack)) {
    counter("first free sector is track " + std::to_string(sys.FirstFreeTrack) + " sector " +
            std::to_string(sys.FirstFreeSector) + ", the files end at " + TrackSector(first_free));
  }
  // The free count is worked out from the disk type, so without a known type there is nothing to
  // compare it with.
  if (ends_known && GeometryOfType(proven.DiskType, &geometry) &&
      sys.FreeSectors != proven.FreeSectors) {
    counter("the system sector counts " + WithThousands(sys.FreeSectors) +
            " free sectors, the disk has " + WithThousands(proven.FreeSectors) +
            " after its first free sector");
  }
  for (const size_t s : catalogue.CrcErrorSectors) {
    const std::string place = "track 0 sector " + std::to_string(s);
    // Neither fatal nor a counter: JudgeTrdos puts these among the doubts, and they do not stop an
    // edit.
    stale.push_back({false, false,
                     (s == kTrdosSystemSector ? "the system sector (" + place + ")"
                                              : "catalogue sector " + std::to_string(s) + " (" +
                                                    place + ")") +
                         " has a CRC error: it is read as the image holds it"});
  }
  damage.insert(damage.end(), stale.begin(), stale.end());
  return damage;
}

// Gives the first fatal problem alone. Wrong counters and CRC errors are passed over, so
// CheckEditable lets such disks through.
std::string CatalogueDamage(const TrdosCatalogue& catalogue) {
  for (const TrdosProblem& p : CheckCatalogue(catalogue)) {
    if (p.Fatal) {
      return std::string(TrdosStatusText(TrdosStatus::DamagedCatalogue)) + ": " + p.Text;
    }
  }
  return "";
}

// Counts the unbroken run from the start of the file and stops at the first gap: a file of 10
// sectors whose fourth has no data gives 3, even if the rest is there. The end of the volume stops
// the run too.
size_t HeldFileSectors(const TrdosVolume& volume, const CatalogueEntry& entry) {
  if (entry.FirstSector >= kTrdosSectorsPerTrack) return 0;
  const size_t first = FirstLogicalSector(entry);
  size_t held = 0;
  while (held < entry.Sectors && LogicalSector(volume, first + held) != nullptr) ++held;
  return held;
}

std::string FilesCutOffByTheImage(const Disk& disk) {
  TrdosVolume volume;
  OpenTrdos(disk, &volume);
  // The last logical sector has data, so the image does not stop short of the disk's end.
  if (volume.StoredSectors == volume.Sectors) return "";
  TrdosCatalogue catalogue;
  if (!HoldsTrdos(ReadCatalogue(volume, &catalogue), catalogue)) return "";
  std::string first;
  size_t files = 0;
  for (const CatalogueEntry& e : catalogue.Entries) {
    if (e.FirstSector >= kTrdosSectorsPerTrack) continue;
    const size_t start = FirstLogicalSector(e);
    // Held to the volume's size because the loop reads Index directly. If the start lies past the
    // end, the loop does not run.
    const size_t end = std::min(start + e.Sectors, volume.Sectors);
    size_t lacking = 0;
    for (size_t l = start; l < end; ++l) {
      const Sector* s = volume.Index[l];
      // Counts sectors the disk lists but has no data for, leaving out those marked as having
      // none. Sectors not on the disk at all are among the losses OpenTrdos reports.
      if (s != nullptr && s->Data == nullptr && (s->Marks & kMarkNoData) == 0) ++lacking;
    }
    if (lacking == 0) continue;
    // The first file found is described in full, the others are merely counted: three such files
    // give the first one's text and a count of 2 more.
    if (files++ == 0) {
      first = "file " + DisplayName(e) + " (" + TrackSector(start) + ", " +
              Counted(e.Sectors, "sector", "sectors") + ") is not all in the image: " +
              Counted(lacking, "sector", "sectors") + " of it would be written as zeros";
    }
  }
  if (files > 1) first += " (and " + Counted(files - 1, "more file", "more files") + " like it)";
  return first;
}

// The buffer needs entry.Sectors * 256 bytes. Ok means that the place lies within the volume, not
// that each sector has data; gaps read as zeros, and HeldFileSectors tells how far the data goes
// unbroken.
TrdosStatus ReadTrdosFile(const TrdosVolume& volume, const CatalogueEntry& entry, uint8_t* out,
                          std::string* detail) {
  const size_t first = FirstLogicalSector(entry);
  // The test of first comes before the subtraction, which would wrap to a huge number if first
  // were past the end.
  if (entry.FirstSector >= kTrdosSectorsPerTrack || first > volume.Sectors ||
      entry.Sectors > volume.Sectors - first) {
    if (detail != nullptr) *detail = "file " + DisplayName(entry) + " lies outside the image";
    return TrdosStatus::FileOutsideDisk;
  }
  CopyLogicalSectors(volume, first, entry.Sectors, out);
  return TrdosStatus::Ok;
}

// Whatever the disk held is dropped first. A geometry without cylinders or sides leaves it blank.
void FormatTrdos(TrdosGeometry geometry, const uint8_t (&label)[8], Disk* disk) {
  *disk = Disk();
  const size_t tracks = size_t{geometry.Cylinders} * geometry.Sides;
  if (tracks == 0) return;
  disk->Cylinders = geometry.Cylinders;
  disk->Heads = geometry.Sides;
  // Every blank sector shows one block of zeros.
  const uint8_t* zeros = OwnBlock(*disk, kTrdosSectorSize);
  uint8_t* system = OwnBlock(*disk, kTrdosSectorSize);
  SystemSector sys;
  sys.FirstFreeSector = 0;
  sys.FirstFreeTrack = 1;
  sys.DiskType = TypeOfGeometry(geometry);
  // Track 0 belongs to the system and is not counted free: 80 cylinders and 2 sides give 159 * 16
  // = 2544 sectors.
  sys.FreeSectors = static_cast<uint16_t>((tracks - 1) * kTrdosSectorsPerTrack);
  std::memcpy(sys.Label, label, 8);
  EncodeSystemSector(sys, system);

  disk->Tracks.reserve(tracks);
  disk->Sectors.reserve(tracks * kTrdosSectorsPerTrack);
  for (uint16_t c = 0; c < geometry.Cylinders; ++c) {
    for (uint16_t h = 0; h < geometry.Sides; ++h) {
      AddTrack(*disk, c, h);
      for (unsigned r = 1; r <= kTrdosSectorsPerTrack; ++r) {
        Sector s;
        s.Cylinder = static_cast<uint8_t>(c);
        s.Head = static_cast<uint8_t>(h);
        s.Number = static_cast<uint8_t>(r);
        s.SizeCode = 1;
        s.Size = kTrdosSectorSize;
        // Sector numbers start at 1, so logical sector 8 has number 9. The block of zeros is
        // shared by the other sectors, which is why a later change must give a sector its own
        // block and not write through this one.
        s.Data = c == 0 && h == 0 && r == kTrdosSystemSector + 1 ? system : zeros;
        AddSector(*disk, s);
      }
    }
  }
}

// Puts the file at the first free sector and its entry after the last one. Everything that can
// fail is checked before the first change, so a refusal leaves the disk as it was. The file's data
// is not copied: the sectors point into file.Data, which must live as long as the disk uses it.
TrdosStatus AddTrdosFile(Disk& disk, const TrdosFile& file, std::string* detail) {
  const auto fail = [detail](TrdosStatus status, std::string text = std::string()) {
    if (detail != nullptr) *detail = text.empty() ? TrdosStatusText(status) : text;
    return status;
  };
  TrdosVolume volume;
  OpenTrdos(disk, &volume);
  const uint8_t* old_system = LogicalSector(volume, kTrdosSystemSector);
  if (old_system == nullptr) return fail(TrdosStatus::TooShort);
  SystemSector sys = DecodeSystemSector(old_system);
  // Counters the catalogue proves stale are taken as it proves them.
  TrdosCatalogue read_back;
  const TrdosStatus read = ReadCatalogue(volume, &read_back);
  // With a catalogue that cannot be read whole, the proven counts would be too low and the new
  // entry could land on an old one; the stored counters are used then.
  const bool proven = read_back.UnreadableSectors.empty() && HoldsTrdos(read, read_back);
  if (proven) sys = ProvenSystemSector(read_back);
  if (sys.Files >= kCatalogueEntries) return fail(TrdosStatus::CatalogueFull);
  const CatalogueEntry& entry = file.Entry;
  const size_t first = size_t{sys.FirstFreeTrack} * kTrdosSectorsPerTrack + sys.FirstFreeSector;
  const size_t total = volume.Sectors;
  // The slot after the last entry: with 20 files, 20 * 16 = 320, which is catalogue sector 1 at
  // offset 64.
  const size_t catalogue_sector = sys.Files * kCatalogueEntrySize / kTrdosSectorSize;
  // The order matters: first <= total guards the subtraction after it. The last limit, 255 * 16 =
  // 4080, keeps the next free track within its one byte.
  bool room = sys.FirstFreeSector < kTrdosSectorsPerTrack && first <= total &&
              entry.Sectors <= total - first && entry.Sectors <= sys.FreeSectors &&
              first + entry.Sectors <= 255 * kTrdosSectorsPerTrack;
  // Only sectors the disk has can take the data.
  for (size_t i = first; room && i < first + entry.Sectors; ++i) room = volume.Index[i] != nullptr;
  if (!room || volume.Index[catalogue_sector] == nullptr) {
    return fail(TrdosStatus::DiskFull, std::string(TrdosStatusText(TrdosStatus::DiskFull)) +
                                           " for " + DisplayName(entry) + " (" +
                                           Counted(entry.Sectors, "sector", "sectors") + ")");
  }

  for (size_t i = 0; i < entry.Sectors; ++i) {
    Writable(disk, volume, first + i).Data = file.Data + i * kTrdosSectorSize;
  }
  CatalogueEntry placed = entry;
  placed.FirstTrack = static_cast<uint8_t>(first / kTrdosSectorsPerTrack);
  placed.FirstSector = static_cast<uint8_t>(first % kTrdosSectorsPerTrack);
  // The old block may be shared with other sectors, so its bytes are copied to a new one and the
  // entry is put there.
  uint8_t* catalogue = OwnBlock(disk, kTrdosSectorSize);
  CopyLogicalSectors(volume, catalogue_sector, 1, catalogue);
  EncodeCatalogueEntry(placed, catalogue + sys.Files * kCatalogueEntrySize % kTrdosSectorSize);
  Writable(disk, volume, catalogue_sector).Data = catalogue;

  const size_t next = first + entry.Sectors;
  uint8_t* system = OwnBlock(disk, kTrdosSectorSize);
  std::memcpy(system, old_system, kTrdosSectorSize);
  // Must come before the four fields below, as it writes the counts from before this file. Bytes
  // without a field keep their old values, the label among them.
  if (proven) StoreCounters(sys, system);
  system[0xE1] = static_cast<uint8_t>(next % kTrdosSectorsPerTrack);
  system[0xE2] = static_cast<uint8_t>(next / kTrdosSectorsPerTrack);
  system[0xE4] = static_cast<uint8_t>(sys.Files + 1);
  StoreU16(system + 0xE5, static_cast<uint16_t>(sys.FreeSectors - entry.Sectors));
  Writable(disk, volume, kTrdosSystemSector).Data = system;
  return TrdosStatus::Ok;
}

namespace {

TrdosStatus Fail(std::string* detail, TrdosStatus status, const std::string& text = "") {
  if (detail != nullptr) *detail = text.empty() ? TrdosStatusText(status) : text;
  return status;
}

// Puts a copy of 256 bytes in place of the logical sector's data. The sector
// must be on the disk.
void WriteLogical(Disk& disk, const TrdosVolume& volume, size_t logical, const uint8_t* bytes) {
  // A new block for each write, since the present one may serve several sectors, as the zeros of
  // FormatTrdos do.
  uint8_t* block = OwnBlock(disk, kTrdosSectorSize);
  std::memcpy(block, bytes, kTrdosSectorSize);
  Writable(disk, volume, logical).Data = block;
}

// Track 0 as an edit reads and writes it: the catalogue's 8 sectors and the
// system sector, after a check of the catalogue.
struct SystemTrack {
  // Bytes is a working copy. The edits change it and then call Store, so an edit that fails before
  // that leaves track 0 as it was.
  TrdosVolume Volume;
  TrdosCatalogue Catalogue;
  uint8_t Bytes[(kTrdosSystemSector + 1) * kTrdosSectorSize];

  // Must succeed before anything else here is used. The proven counters are put into Bytes as
  // well, so whichever edit follows also corrects stale ones when it stores.
  TrdosStatus Open(const Disk& disk, std::string* detail) {
    OpenTrdos(disk, &Volume);
    const TrdosStatus status = CheckEditable(Volume, &Catalogue, detail);
    if (status != TrdosStatus::Ok) return status;
    CopyLogicalSectors(Volume, 0, kTrdosSystemSector + 1, Bytes);
    // An edit starts from what the catalogue proves, whatever the counters said.
    Catalogue.System = ProvenSystemSector(Catalogue);
    StoreCounters(Catalogue.System, System());
    return status;
  }
  // The index in Catalogue.Entries is the slot here, as CheckEditable has refused a catalogue with
  // a sector passed over.
  uint8_t* Entry(size_t i) { return Bytes + i * kCatalogueEntrySize; }
  uint8_t* System() { return Bytes + kTrdosSystemSector * kTrdosSectorSize; }
  // Writes back the sectors whose bytes changed.
  void Store(Disk& disk) {
    for (size_t l = 0; l <= kTrdosSystemSector; ++l) {
      const uint8_t* now = Bytes + l * kTrdosSectorSize;
      const uint8_t* was = LogicalSector(Volume, l);
      static const uint8_t kZeros[kTrdosSectorSize] = {};
      // A missing sector is compared as zeros, the way Open read it. One after the end of the
      // catalogue thus counts as unchanged and is not written, which matters because WriteLogical
      // needs a sector that is on the disk.
      if (std::memcmp(now, was != nullptr ? was : kZeros, kTrdosSectorSize) != 0) {
        WriteLogical(disk, Volume, l, now);
      }
    }
  }
};

// The sectors of the disk its type gives, or the volume's without one.
size_t DiskSectors(const TrdosVolume& volume, const SystemSector& sys) {
  // The type decides, not the tracks present: on a disk of type 0x16 with 82 cylinders the size is
  // 2,560 sectors, not 2,624, so the extra tracks are not given out as free.
  TrdosGeometry geometry;
  if (!GeometryOfType(sys.DiskType, &geometry)) return volume.Sectors;
  return size_t{geometry.Cylinders} * geometry.Sides * kTrdosSectorsPerTrack;
}

void StoreFreeSpace(uint8_t* system, size_t first_free, size_t disk_sectors) {
  system[0xE1] = static_cast<uint8_t>(first_free % kTrdosSectorsPerTrack);
  system[0xE2] = static_cast<uint8_t>(first_free / kTrdosSectorsPerTrack);
  // A file end past the disk's size gives 0 free sectors instead of wrapping.
  const size_t free = disk_sectors > first_free ? disk_sectors - first_free : 0;
  StoreU16(system + 0xE5, static_cast<uint16_t>(std::min<size_t>(free, 0xFFFF)));
}

// Compares all eight bytes, so case matters and a name to look for must be padded with spaces.
bool SameName(const CatalogueEntry& a, const CatalogueEntry& b) {
  return std::memcmp(a.Name, b.Name, 8) == 0 && a.Type == b.Type;
}

}  // namespace

// A disk without the TR-DOS id is still accepted if its catalogue proves what it is. The text in
// *detail has meaning only when the result is not Ok.
TrdosStatus CheckEditable(const TrdosVolume& volume, TrdosCatalogue* catalogue,
                          std::string* detail) {
  TrdosStatus read = ReadCatalogue(volume, catalogue, detail);
  if (HoldsTrdos(read, *catalogue)) read = TrdosStatus::Ok;
  if (read != TrdosStatus::Ok) return read;
  const std::string damage = CatalogueDamage(*catalogue);
  if (!damage.empty()) return Fail(detail, TrdosStatus::DamagedCatalogue, damage);
  return TrdosStatus::Ok;
}

// Gives the index that the edits take, or SIZE_MAX. Deleted entries are passed over, so their
// names can be used again.
size_t FindTrdosFile(const TrdosCatalogue& catalogue, const CatalogueEntry& name) {
  for (size_t i = 0; i < catalogue.Entries.size(); ++i) {
    const CatalogueEntry& e = catalogue.Entries[i];
    if (!e.Deleted && SameName(e, name)) return i;
  }
  return SIZE_MAX;
}

// What happens depends on the position. The last entry is cleared and its space given back; an
// earlier one is only marked, and its sectors stay taken until CompactTrdos runs.
TrdosStatus DeleteTrdosFile(Disk& disk, size_t index, std::string* detail) {
  SystemTrack track;
  const TrdosStatus status = track.Open(disk, detail);
  if (status != TrdosStatus::Ok) return status;
  std::vector<CatalogueEntry>& entries = track.Catalogue.Entries;
  if (index >= entries.size() || entries[index].Deleted) return Fail(detail, TrdosStatus::NoSuchFile);
  uint8_t* system = track.System();
  if (index + 1 == entries.size()) {
    // The last file: TR-DOS frees its entry and sectors at once.
    std::memset(track.Entry(index), 0, kCatalogueEntrySize);
    entries.pop_back();
    // The end is worked out again from the entries left, deleted ones included, because their
    // sectors are still taken. With files at [16, 36) and [36, 46), deleting the second makes 36
    // the first free sector.
    size_t end = kTrdosSectorsPerTrack;
    for (const CatalogueEntry& e : entries) end = std::max(end, FirstLogicalSector(e) + e.Sectors);
    system[0xE4] = static_cast<uint8_t>(entries.size());
    StoreFreeSpace(system, end, DiskSectors(track.Volume, track.Catalogue.System));
  } else {
    // Overwrites the first character of the name, which the entry keeps nowhere else.
    track.Entry(index)[0] = kDeletedMark;
    system[0xF4] = static_cast<uint8_t>(track.Catalogue.System.DeletedFiles + 1);
  }
  track.Store(disk);
  return TrdosStatus::Ok;
}

TrdosStatus RenameTrdosFile(Disk& disk, size_t index, const CatalogueEntry& name,
                            std::string* detail) {
  SystemTrack track;
  const TrdosStatus status = track.Open(disk, detail);
  if (status != TrdosStatus::Ok) return status;
  const std::vector<CatalogueEntry>& entries = track.Catalogue.Entries;
  if (index >= entries.size() || entries[index].Deleted) return Fail(detail, TrdosStatus::NoSuchFile);
  const size_t other = FindTrdosFile(track.Catalogue, name);
  // A file may be given the name it already has; only another live file with that name is in the
  // way.
  if (other != SIZE_MAX && other != index) {
    return Fail(detail, TrdosStatus::NameInUse,
                std::string(TrdosStatusText(TrdosStatus::NameInUse)) + ": " +
                    DisplayName(entries[other]));
  }
  // Name and type are the first nine bytes of the entry; its start, length and place stay as they
  // are.
  std::memcpy(track.Entry(index), name.Name, 8);
  track.Entry(index)[8] = name.Type;
  track.Store(disk);
  return TrdosStatus::Ok;
}

TrdosStatus LabelTrdos(Disk& disk, const uint8_t (&label)[8], std::string* detail) {
  SystemTrack track;
  const TrdosStatus status = track.Open(disk, detail);
  if (status != TrdosStatus::Ok) return status;
  // Done after Open, which fills Bytes from the disk and would overwrite a label set earlier.
  std::memcpy(track.System() + 0xF5, label, 8);
  track.Store(disk);
  return TrdosStatus::Ok;
}

// Closes the gaps left by deleted files: the others are laid end to end from track 1 in catalogue
// order. With files of 20 and 10 sectors and a deleted one of 5 between them, the second moves
// from 41 to 36, and sectors 46-50 become blank.
TrdosStatus CompactTrdos(Disk& disk, std::string* detail) {
  SystemTrack track;
  const TrdosStatus status = track.Open(disk, detail);
  if (status != TrdosStatus::Ok) return status;
  std::vector<CatalogueEntry> kept;
  size_t sectors = 0;
  for (const CatalogueEntry& e : track.Catalogue.Entries) {
    if (e.Deleted) continue;
    kept.push_back(e);
    sectors += e.Sectors;
  }
  const size_t first = kTrdosSectorsPerTrack;
  // The targets are checked before anything changes, so a refusal leaves the disk whole. The old
  // end of the files is no sure bound: a file kept in sectors 9-15 of track 0 moves to the file
  // area too and needs room there.
  for (size_t l = first; l < first + sectors; ++l) {
    if (l >= track.Volume.Sectors || track.Volume.Index[l] == nullptr) {
      return Fail(detail, TrdosStatus::DiskFull,
                  "the disk has no sector at track " + std::to_string(l / kTrdosSectorsPerTrack) +
                      " sector " + std::to_string(l % kTrdosSectorsPerTrack) +
                      " to move a file to");
    }
  }
  // Every file is read before any is moved: they move down over each other.
  uint8_t* data = sectors == 0 ? nullptr : OwnBlock(disk, sectors * kTrdosSectorSize);
  size_t next = first;
  // Clears the old slots in the working copy. Those not filled again stay 0, and the first of them
  // ends the catalogue.
  std::memset(track.Bytes, 0, kCatalogueSectors * kTrdosSectorSize);
  for (size_t i = 0; i < kept.size(); ++i) {
    // A copy of the entry: its place is changed after the data is read from the old one, while
    // Catalogue.Entries keeps the old places for finding the old end.
    CatalogueEntry& e = kept[i];
    CopyLogicalSectors(track.Volume, FirstLogicalSector(e), e.Sectors,
                       data + (next - first) * kTrdosSectorSize);
    e.FirstTrack = static_cast<uint8_t>(next / kTrdosSectorsPerTrack);
    e.FirstSector = static_cast<uint8_t>(next % kTrdosSectorsPerTrack);
    EncodeCatalogueEntry(e, track.Entry(i));
    next += e.Sectors;
  }
  for (size_t l = first; l < next; ++l) {
    Writable(disk, track.Volume, l).Data = data + (l - first) * kTrdosSectorSize;
  }
  // The sectors the files left are blank again, so that no file's old data
  // lies in the free space.
  size_t old_end = first;
  for (const CatalogueEntry& e : track.Catalogue.Entries) {
    old_end = std::max(old_end, FirstLogicalSector(e) + e.Sectors);
  }
  // One block of zeros serves all the sectors set free, and none is made when nothing was freed.
  const uint8_t* blank = old_end > next ? OwnBlock(disk, kTrdosSectorSize) : nullptr;
  for (size_t l = next; l < old_end; ++l) {
    if (track.Volume.Index[l] != nullptr) Writable(disk, track.Volume, l).Data = blank;
  }
  uint8_t* system = track.System();
  system[0xE4] = static_cast<uint8_t>(kept.size());
  system[0xF4] = 0;
  // Like the counts above, this goes into the working copy, so Store must come last.
  StoreFreeSpace(system, next, DiskSectors(track.Volume, track.Catalogue.System));
  track.Store(disk);
  return TrdosStatus::Ok;
}

namespace {

std::string FreeSectorText(uint8_t track, uint8_t sector) {
  return "track " + std::to_string(track) + " sector " + std::to_string(sector);
}

}  // namespace

// Rewrites the counters, id and disk type as the entries prove them, and lists each change. A
// damaged catalogue is refused, since counters worked out from it would mean nothing. The list is
// emptied at the start, so it holds nothing from an earlier call even on failure.
TrdosStatus RepairTrdos(Disk& disk, std::vector<std::string>* changes, std::string* detail) {
  changes->clear();
  TrdosVolume volume;
  OpenTrdos(disk, &volume);
  TrdosCatalogue catalogue;
  const TrdosStatus status = CheckEditable(volume, &catalogue, detail);
  if (status != TrdosStatus::Ok) return status;
  // The values as stored. SystemTrack is not used here because its Open replaces them with the
  // proven ones, and no difference would be left to report.
  const SystemSector& was = catalogue.System;
  const SystemSector now = ProvenSystemSector(catalogue);
  const auto changed = [changes](const std::string& field, const std::string& from,
                                 const std::string& to) {
    changes->push_back(field + ": " + from + " -> " + to);
  };
  if (was.Id != now.Id) changed("TR-DOS id", Hex8(was.Id), Hex8(now.Id));
  if (was.DiskType != now.DiskType) {
    TrdosGeometry g;
    // The result can be ignored: CheckEditable refuses a catalogue whose proven type is unknown.
    GeometryOfType(now.DiskType, &g);
    changed("disk type", Hex8(was.DiskType),
            Hex8(now.DiskType) + " (" + std::to_string(g.Cylinders) + " cylinders, " +
                (g.Sides == 1 ? "1 side" : "2 sides") + ")");
  }
  if (was.Files != now.Files) {
    changed("files", std::to_string(was.Files), std::to_string(now.Files));
  }
  if (was.DeletedFiles != now.DeletedFiles) {
    changed("deleted files", std::to_string(was.DeletedFiles), std::to_string(now.DeletedFiles));
  }
  if (was.FirstFreeTrack != now.FirstFreeTrack || was.FirstFreeSector != now.FirstFreeSector) {
    changed("first free sector", FreeSectorText(was.FirstFreeTrack, was.FirstFreeSector),
            FreeSectorText(now.FirstFreeTrack, now.FirstFreeSector));
  }
  if (was.FreeSectors != now.FreeSectors) {
    changed("free sectors", WithThousands(was.FreeSectors), WithThousands(now.FreeSectors));
  }
  // With nothing to correct, the disk is not touched.
  if (changes->empty()) return TrdosStatus::Ok;
  uint8_t system[kTrdosSectorSize];
  CopyLogicalSectors(volume, kTrdosSystemSector, 1, system);
  StoreCounters(now, system);
  WriteLogical(disk, volume, kTrdosSystemSector, system);
  return TrdosStatus::Ok;
}

// Answers whether the disk is TR-DOS and in what state, without changing it. For another kind of
// disk the rest of the verdict keeps its defaults.
TrdosVerdict JudgeTrdos(const Disk& disk) {
  TrdosVerdict verdict;
  TrdosVolume volume;
  OpenTrdos(disk, &volume);
  TrdosCatalogue catalogue;
  const TrdosStatus read = ReadCatalogue(volume, &catalogue);
  verdict.Trdos = HoldsTrdos(read, catalogue);
  if (!verdict.Trdos) return verdict;
  verdict.Damage = CatalogueDamage(catalogue);
  for (const TrdosProblem& p : CheckCatalogue(catalogue)) {
    // Damage already holds the first fatal problem. Of the others, wrong counters, which
    // RepairTrdos can correct, go to Stale and CRC errors to Doubts.
    if (p.Fatal) continue;
    (p.Counter ? verdict.Stale : verdict.Doubts).push_back(p.Text);
  }
  return verdict;
}

}  // namespace varnok
