/*
 * Classifies the sectors of a disk for a picture and writes the result as JSON. The volume's index
 * is turned round into a lookup from sector address to logical number, the catalogue into an owner
 * for each logical number, and a walk over the tracks joins the two. The join is by address, so
 * the volume must have been opened on the very Disk passed in, not on a copy.
 */
#include "report/disk_map.h"

#include <unordered_map>

#include "report/json.h"

namespace varnok::report {

const char* CellUseName(CellUse use) {
  switch (use) {
    case CellUse::Data: return "data";
    case CellUse::File: return "file";
    case CellUse::Free: return "free";
    case CellUse::System: return "system";
    case CellUse::Unreadable: return "unreadable";
  }
  return "data";
}

std::vector<MapTrack> BuildDiskMap(const Disk& disk, const TrdosVolume* volume,
                                   const TrdosCatalogue* catalogue) {
  // Which logical sector each of the volume's sectors is, and whose.
  std::unordered_map<const Sector*, size_t> logical;
  // The catalogue index of the file on each logical sector, -1 for none; empty, as logical is,
  // without a catalogue.
  std::vector<long> owner;
  if (volume != nullptr && catalogue != nullptr) {
    for (size_t i = 0; i < volume->Index.size(); ++i) {
      if (volume->Index[i] != nullptr) logical.emplace(volume->Index[i], i);
    }
    owner.assign(volume->Index.size(), -1);
    for (size_t f = 0; f < catalogue->Entries.size(); ++f) {
      const CatalogueEntry& e = catalogue->Entries[f];
      const size_t first = FirstLogicalSector(e);
      // A run past the volume's end is cut there: 10 sectors from 2540 on a volume of 2544 mark
      // 2540 to 2543. Where entries overlap, the later one wins.
      for (size_t k = 0; k < e.Sectors && first + k < owner.size(); ++k) {
        owner[first + k] = static_cast<long>(f);
      }
    }
  }
  std::vector<MapTrack> map;
  map.reserve(disk.Tracks.size());
  for (const Track& t : disk.Tracks) {
    MapTrack track;
    track.Cylinder = t.Cylinder;
    track.Head = t.Head;
    for (size_t i = t.First; i < t.First + t.Count && i < disk.Sectors.size(); ++i) {
      const Sector& s = disk.Sectors[i];
      MapCell c;
      c.Cylinder = s.Cylinder;
      c.Head = s.Head;
      c.Number = s.Number;
      c.SizeCode = s.SizeCode;
      c.Marks = s.Marks;
      const auto found = logical.find(&s);
      // Tested before the volume lookup, so a file's sector without data shows as unreadable and
      // its File stays -1.
      if (s.Data == nullptr) {
        c.Use = CellUse::Unreadable;
      } else if (found != logical.end()) {
        const size_t l = found->second;
        // Track 0 goes to the system even if an entry claims it.
        if (l < kTrdosSectorsPerTrack) {
          c.Use = CellUse::System;
        } else if (owner[l] >= 0) {
          c.Use = CellUse::File;
          c.File = owner[l];
        } else {
          c.Use = CellUse::Free;
        }
      }
      track.Cells.push_back(c);
    }
    map.push_back(std::move(track));
  }
  return map;
}

std::string DiskMapJson(const std::vector<MapTrack>& map) {
  std::string s;
  JsonWriter j(&s);
  j.BeginObject();
  j.Key("tracks").BeginArray();
  for (const MapTrack& t : map) {
    j.BeginObject();
    j.Key("cylinder").Number(t.Cylinder);
    j.Key("head").Number(t.Head);
    j.Key("cells").BeginArray();
    for (const MapCell& c : t.Cells) {
      j.BeginArray();
      j.Number(c.Cylinder);
      j.Number(c.Head);
      j.Number(c.Number);
      j.Number(c.SizeCode);
      j.Number(c.Marks);
      j.String(CellUseName(c.Use));
      // Signed, as File is -1 in cells of no file.
      j.Signed(c.File);
      j.EndArray();
    }
    j.EndArray();
    j.EndObject();
  }
  j.EndArray();
  j.EndObject();
  return s;
}

}  // namespace varnok::report
