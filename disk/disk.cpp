#include "disk/disk.h"

namespace varnok {

Track& AddTrack(Disk& disk, uint16_t cylinder, uint16_t head) {
  disk.Tracks.push_back(Track{cylinder, head, disk.Sectors.size(), 0});
  return disk.Tracks.back();
}

void AddSector(Disk& disk, const Sector& sector) {
  disk.Sectors.push_back(sector);
  ++disk.Tracks.back().Count;
}

uint8_t* OwnBlock(Disk& disk, size_t size) {
  disk.Storage.emplace_back(new uint8_t[size == 0 ? 1 : size]());
  return disk.Storage.back().get();
}

const Track* FindTrack(const Disk& disk, uint16_t cylinder, uint16_t head) {
  for (const Track& t : disk.Tracks) {
    if (t.Cylinder == cylinder && t.Head == head) return &t;
  }
  return nullptr;
}

const Sector* FindSector(const Disk& disk, uint16_t cylinder, uint16_t head, uint8_t number) {
  for (const Track& t : disk.Tracks) {
    if (t.Cylinder != cylinder || t.Head != head) continue;
    for (size_t i = t.First; i < t.First + t.Count; ++i) {
      if (disk.Sectors[i].Number == number) return &disk.Sectors[i];
    }
  }
  return nullptr;
}

}  // namespace varnok
