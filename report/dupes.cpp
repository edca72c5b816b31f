/*
 * Reduces an image to hashes at three levels and groups the images that agree. SectorForm and
 * FileForm write a level's canonical form into a sink: HashSink turns it into a key, ByteSink
 * keeps the bytes, so both see the same stream. GroupDuplicates joins images by key, then compares
 * the full forms it gets from its caller, going from bytes through sectors to files so that a
 * level can tell what the one below already grouped.
 */
#include "report/dupes.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "formats/format.h"
#include "report/image_format.h"
#include "report/json.h"
#include "report/text.h"
#include "trdos/volume.h"

namespace varnok::report {
namespace {

// Small pieces (IDs, lengths) are gathered before they reach the hash,
// which takes large ones at full speed but small ones slowly. The hash of
// the stream is the same however it is cut.
class HashSink : public DupeSink {
 public:
  // Staged bytes go out before a large piece does, which keeps the stream in order. A piece below
  // kSmall fits the buffer once it is flushed.
  void Add(const void* data, size_t size) override {
    if (size >= kSmall) {
      Flush();
      hasher_.Add(data, size);
      return;
    }
    if (used_ + size > sizeof staged_) Flush();
    std::memcpy(staged_ + used_, data, size);
    used_ += size;
  }
  // The flush matters: bytes still staged would be missing from the hash.
  Hash128 Result() {
    Flush();
    return hasher_.Result();
  }

 private:
  static constexpr size_t kSmall = 64;
  void Flush() {
    hasher_.Add(staged_, used_);
    used_ = 0;
  }
  Hasher hasher_;
  uint8_t staged_[1024];
  size_t used_ = 0;
};

class ByteSink : public DupeSink {
 public:
  explicit ByteSink(std::vector<uint8_t>* out) : out_(out) {}
  void Add(const void* data, size_t size) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out_->insert(out_->end(), p, p + size);
  }

 private:
  std::vector<uint8_t>* out_;
};

// Least significant byte first whatever the machine, so the form does not depend on its byte
// order.
void AddU32(DupeSink& sink, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  sink.Add(b, 4);
}

// Sectors in the order of their ID, then their data.
bool SectorBefore(const Sector& a, const Sector& b) {
  if (a.Number != b.Number) return a.Number < b.Number;
  if (a.Cylinder != b.Cylinder) return a.Cylinder < b.Cylinder;
  if (a.Head != b.Head) return a.Head < b.Head;
  if (a.SizeCode != b.SizeCode) return a.SizeCode < b.SizeCode;
  // A sector without data counts as length 0 and sorts before one with data. Sectors with the same
  // ID must be ordered by content, or two images holding them in a different order would give
  // different forms.
  const uint32_t an = a.Data != nullptr ? a.Size : 0, bn = b.Data != nullptr ? b.Size : 0;
  if (an == 0 || bn == 0) return an < bn;  // no data pointer is handed to memcmp
  const int c = std::memcmp(a.Data, b.Data, std::min(an, bn));
  return c != 0 ? c < 0 : an < bn;
}

// The disk as its format reads it; false when no format reads it.
bool ReadDisk(const std::string& path, const uint8_t* data, size_t size, Disk* disk) {
  const IdentifiedImage image = IdentifyImage(path, data, size);
  if (image.Format == nullptr) return false;
  ReadOptions options;
  ReadDetails details;
  return image.Format->Read(data, size, options, disk, &details) == FormatStatus::Ok;
}

// A file as the files level sees it: its entry's fields and its contents.
struct FileRecord {
  uint8_t Head[17];  // name, type, start, length, bytes of contents
  std::vector<uint8_t> Stored;
  size_t Bytes = 0;
  // Orders by the fields, then by the first Bytes of Stored; what follows them in the last sector
  // takes no part.
  bool operator<(const FileRecord& o) const {
    const int c = std::memcmp(Head, o.Head, sizeof Head);
    if (c != 0) return c < 0;
    return std::lexicographical_compare(Stored.begin(), Stored.begin() + static_cast<long>(Bytes),
                                        o.Stored.begin(),
                                        o.Stored.begin() + static_cast<long>(o.Bytes));
  }
};

}  // namespace

const char* DupeLevelName(DupeLevel level) {
  switch (level) {
    case DupeLevel::Bytes: return "bytes";
    case DupeLevel::Sectors: return "sectors";
    case DupeLevel::Files: return "files";
  }
  return "bytes";
}

bool SectorForm(const Disk& disk, DupeSink& sink) {
  std::vector<const Track*> tracks;
  for (const Track& t : disk.Tracks) {
    // Tracks without sectors, or whose range leaves disk.Sectors, are passed over. Subtracting
    // First rather than adding Count keeps the test right where the sum would overflow.
    if (t.Count != 0 && t.First <= disk.Sectors.size() &&
        t.Count <= disk.Sectors.size() - t.First) {
      tracks.push_back(&t);
    }
  }
  if (tracks.empty()) return false;
  std::stable_sort(tracks.begin(), tracks.end(), [](const Track* a, const Track* b) {
    return a->Cylinder != b->Cylinder ? a->Cylinder < b->Cylinder : a->Head < b->Head;
  });
  std::vector<const Sector*> sectors;
  for (const Track* t : tracks) {
    sectors.clear();
    for (size_t i = t->First; i < t->First + t->Count; ++i) sectors.push_back(&disk.Sectors[i]);
    std::sort(sectors.begin(), sectors.end(),
              [](const Sector* a, const Sector* b) { return SectorBefore(*a, *b); });
    // Cylinder 5, head 1 becomes 0x00050001. With the sector count after it, the form shows how
    // many IDs belong to the track.
    AddU32(sink, uint32_t{t->Cylinder} << 16 | t->Head);
    AddU32(sink, static_cast<uint32_t>(t->Count));
    // The IDs and lengths, then the data: sectors that lie one after another
    // in the image reach the hash as one piece.
    for (const Sector* s : sectors) {
      const uint8_t id[4] = {s->Cylinder, s->Head, s->Number, s->SizeCode};
      sink.Add(id, 4);
      // Missing data is written as length 0, so such a sector does not match one that has
      // contents.
      AddU32(sink, s->Data != nullptr ? s->Size : 0);
    }
    const uint8_t* run = nullptr;
    size_t run_size = 0;
    for (const Sector* s : sectors) {
      if (s->Data == nullptr || s->Size == 0) continue;
      // A run grows while the next sector's data starts where it ends: three adjoining sectors of
      // 256 bytes make one piece of 768. Anything else sends the run and starts a new one.
      if (run != nullptr && run + run_size == s->Data) {
        run_size += s->Size;
        continue;
      }
      if (run_size != 0) sink.Add(run, run_size);
      run = s->Data;
      run_size = s->Size;
    }
    if (run_size != 0) sink.Add(run, run_size);
  }
  return true;
}

bool FileForm(const Disk& disk, DupeSink& sink) {
  TrdosVolume volume;
  OpenTrdos(disk, &volume);
  TrdosCatalogue catalogue;
  const bool holds = HoldsTrdos(ReadCatalogue(volume, &catalogue), catalogue);
  return FileForm(volume, catalogue, holds, sink);
}

bool FileForm(const TrdosVolume& volume, const TrdosCatalogue& catalogue, bool holds,
              DupeSink& sink) {
  if (!holds) return false;
  std::vector<FileRecord> files;
  for (const CatalogueEntry& e : catalogue.Entries) {
    if (e.Deleted) continue;
    FileRecord r;
    r.Stored.resize(size_t{e.Sectors} * kTrdosSectorSize);
    // A file that does not read keeps its entry with no contents, so it can match another such
    // file with the same fields but not a readable one that has contents.
    if (ReadTrdosFile(volume, e, r.Stored.data()) != TrdosStatus::Ok) r.Stored.clear();
    // A type B entry of length 300 in two 256-byte sectors gives 304 bytes, the four extra ones
    // holding the autostart; with length 512 the sectors end first and it gives 512.
    r.Bytes = std::min<size_t>(size_t{e.Length} + (e.Type == 'B' ? 4 : 0), r.Stored.size());
    std::memcpy(r.Head, e.Name, 8);
    const uint32_t n = static_cast<uint32_t>(r.Bytes);
    // Low bytes first, so memcmp puts start 256 (00 01) before start 1 (01 00); the order need not
    // be numeric, just the same for each disk. The size of the contents is included, which marks
    // where each file ends in the form.
    const uint8_t head[9] = {e.Type,
                             static_cast<uint8_t>(e.Start),
                             static_cast<uint8_t>(e.Start >> 8),
                             static_cast<uint8_t>(e.Length),
                             static_cast<uint8_t>(e.Length >> 8),
                             static_cast<uint8_t>(n),
                             static_cast<uint8_t>(n >> 8),
                             static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 24)};
    std::memcpy(r.Head + 8, head, sizeof head);
    files.push_back(std::move(r));
  }
  if (files.empty()) return false;
  std::sort(files.begin(), files.end());
  for (const FileRecord& f : files) {
    sink.Add(f.Head, sizeof f.Head);
    sink.Add(f.Stored.data(), f.Bytes);
  }
  return true;
}

// An image that does not read keeps its bytes key, and its two flags stay false, so
// GroupDuplicates leaves it out of the higher levels.
DupeKeys KeysOf(const std::string& path, const uint8_t* data, size_t size, Disk* scratch) {
  if (!ReadDisk(path, data, size, scratch)) {
    DupeKeys keys;
    keys.Bytes = HashOf(data, size);
    return keys;
  }
  return KeysOfDisk(data, size, *scratch);
}

DupeKeys KeysOfDisk(const uint8_t* data, size_t size, const Disk& disk) {
  TrdosVolume volume;
  OpenTrdos(disk, &volume);
  TrdosCatalogue catalogue;
  const bool holds = HoldsTrdos(ReadCatalogue(volume, &catalogue), catalogue);
  return KeysOfDisk(data, size, disk, volume, catalogue, holds);
}

// Where a flag is false nothing was fed, and the key is the hash of an empty stream, equal for all
// such disks; the flag must be checked before the key is used.
DupeKeys KeysOfDisk(const uint8_t* data, size_t size, const Disk& disk, const TrdosVolume& volume,
                    const TrdosCatalogue& catalogue, bool holds) {
  DupeKeys keys;
  keys.Bytes = HashOf(data, size);
  HashSink sectors;
  keys.HasSectors = SectorForm(disk, sectors);
  keys.Sectors = sectors.Result();
  HashSink files;
  keys.HasFiles = FileForm(volume, catalogue, holds, files);
  keys.Files = files.Result();
  return keys;
}

// Gives an empty list at the two upper levels for an image that does not read or has nothing of
// the level.
std::vector<uint8_t> FormOf(DupeLevel level, const std::string& path, const uint8_t* data,
                            size_t size) {
  if (level == DupeLevel::Bytes) return std::vector<uint8_t>(data, data + size);
  std::vector<uint8_t> form;
  Disk disk;
  if (!ReadDisk(path, data, size, &disk)) return form;
  ByteSink sink(&form);
  if (level == DupeLevel::Sectors) {
    SectorForm(disk, sink);
  } else {
    FileForm(disk, sink);
  }
  return form;
}

// Take images 0 and 1 with equal bytes, and image 2 with the same sectors in another container.
// The bytes level reports {0, 1} and below becomes 0, 0, 2. At the sectors level all three agree
// but their entries in below differ, so {0, 1, 2} is reported and below becomes 0, 0, 0. The files
// level finds the three again and reports nothing. usable must be as long as keys.
std::vector<DupeGroup> GroupDuplicates(
    const std::vector<DupeKeys>& keys, const std::vector<bool>& usable,
    const std::function<std::vector<uint8_t>(DupeLevel, size_t)>& form) {
  std::vector<DupeGroup> groups;
  // The group of the level below that each image is in (its own index when alone).
  std::vector<size_t> below(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) below[i] = i;
  for (DupeLevel level : {DupeLevel::Bytes, DupeLevel::Sectors, DupeLevel::Files}) {
    std::map<Hash128, std::vector<size_t>> by_hash;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!usable[i]) continue;
      const DupeKeys& k = keys[i];
      if (level == DupeLevel::Bytes) by_hash[k.Bytes].push_back(i);
      if (level == DupeLevel::Sectors && k.HasSectors) by_hash[k.Sectors].push_back(i);
      if (level == DupeLevel::Files && k.HasFiles) by_hash[k.Files].push_back(i);
    }
    // Images in no group of this level carry their group from below onwards.
    std::vector<size_t> here = below;
    for (const auto& [hash, members] : by_hash) {
      if (members.size() < 2) continue;
      // Equal hashes, confirmed by equal forms: the first of each form leads.
      std::vector<std::pair<std::vector<uint8_t>, std::vector<size_t>>> forms;
      for (size_t i : members) {
        std::vector<uint8_t> f = form(level, i);
        auto same = std::find_if(forms.begin(), forms.end(),
                                 [&](const auto& g) { return g.first == f; });
        if (same == forms.end()) {
          // Members come in ascending index, so each group does too and its front is its lowest
          // index.
          forms.push_back({std::move(f), {i}});
        } else {
          same->second.push_back(i);
        }
      }
      for (auto& [bytes, group] : forms) {
        if (group.size() < 2) continue;
        bool one_below = true;
        for (size_t i : group) one_below = one_below && below[i] == below[group.front()];
        // Recorded even when the group is not reported, as the next level compares against it.
        for (size_t i : group) here[i] = group.front();
        if (!one_below) groups.push_back({level, group});
      }
    }
    below = here;
  }
  // By level, then in the order of the images' names.
  std::stable_sort(groups.begin(), groups.end(), [](const DupeGroup& a, const DupeGroup& b) {
    // The map gave the groups in hash order. Groups of one level share no image, so their first
    // indexes differ.
    return a.Level != b.Level ? a.Level < b.Level : a.Images.front() < b.Images.front();
  });
  return groups;
}

namespace {

const char* LevelWords(DupeLevel level) {
  switch (level) {
    case DupeLevel::Bytes: return "the same bytes";
    case DupeLevel::Sectors: return "the same sectors";
    case DupeLevel::Files: return "the same TR-DOS files";
  }
  return "";
}

// Indexes by the enumerator's value, so both summaries rely on the order Bytes, Sectors, Files.
void CountLevels(const std::vector<DupeGroup>& groups, uint64_t at_level[3]) {
  for (const DupeGroup& g : groups) ++at_level[static_cast<int>(g.Level)];
}

}  // namespace

std::string DupeGroupText(const DupeGroup& g, const std::vector<std::string>& names) {
  std::string out;
  Append(&out, "%s with %s:\n", Counted(g.Images.size(), "image", "images").c_str(),
         LevelWords(g.Level));
  for (size_t i : g.Images) Append(&out, "  %s\n", ShowPath(names[i]).c_str());
  return out;
}

std::string DupeGroupJson(const DupeGroup& g, const std::vector<std::string>& names) {
  std::string s;
  JsonWriter j(&s);
  j.BeginObject();
  j.Key("same").String(DupeLevelName(g.Level));
  j.Key("images").BeginArray();
  // The path as given, where the text form passes it through ShowPath.
  for (size_t i : g.Images) j.String(names[i]);
  j.EndArray();
  j.EndObject();
  s += '\n';
  return s;
}

std::string DupesSummaryText(const DupeTotals& t, const std::vector<DupeGroup>& groups) {
  uint64_t at_level[3] = {0, 0, 0};
  CountLevels(groups, at_level);
  std::string line = Counted(t.Images, "image", "images") + ", " + Counted(t.Bytes, "byte", "bytes") +
                     ": " + Counted(groups.size(), "group", "groups") + " of the same disk (" +
                     WithThousands(at_level[0]) + " same bytes, " + WithThousands(at_level[1]) +
                     " same sectors, " + WithThousands(at_level[2]) + " same files)";
  // Left out at zero, while the JSON summary has the field in either case.
  if (t.Unreadable != 0) line += ", " + WithThousands(t.Unreadable) + " unreadable";
  return line + "\n";
}

std::string DupesSummaryJson(const DupeTotals& t, const std::vector<DupeGroup>& groups) {
  uint64_t at_level[3] = {0, 0, 0};
  CountLevels(groups, at_level);
  std::string s;
  JsonWriter j(&s);
  j.BeginObject();
  j.Key("summary").BeginObject();
  j.Key("images").Number(t.Images);
  j.Key("bytes").Number(t.Bytes);
  j.Key("groups").Number(groups.size());
  j.Key("same_bytes").Number(at_level[0]);
  j.Key("same_sectors").Number(at_level[1]);
  j.Key("same_files").Number(at_level[2]);
  j.Key("unreadable").Number(t.Unreadable);
  j.EndObject();
  j.EndObject();
  s += '\n';
  return s;
}

}  // namespace varnok::report
