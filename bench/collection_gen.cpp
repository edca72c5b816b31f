// Writes a folder of TR-DOS disk images as collections hold them, for
// bench/collection.sh: mostly full-size TRDs and FDIs, some SCLs, in nested
// folders, each disk with its own files of varied sizes and contents, and
// known duplicates among them.
//
//   varnok_collection_gen DIR COUNT
//
// Every image is made from a seed, so a run is reproducible. Besides the
// images, DIR gets two lists (dot files, which no image walk takes):
//   .collection-groups   "LEVEL<TAB>PATH<TAB>ORIGINAL" per planned duplicate:
//                        bytes (a byte copy), sectors (the same disk in
//                        another container), files (the same TR-DOS files in
//                        another order, label or container) and apart (one
//                        byte of one file changed: no duplicate)
//   .collection-convert  "TRD<TAB>FDI" per FDI that the script is to make
//                        with `fdi convert`; those count towards COUNT.
// Paths are relative to DIR.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bytes/byte_stream.h"
#include "disk/disk.h"
#include "formats/fdi.h"
#include "formats/format.h"
#include "formats/scl.h"
#include "formats/trd.h"
#include "trdos/trdos.h"
#include "trdos/volume.h"

namespace varnok {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// splitmix64: small, fast, and good enough that no two disks share content.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // In [lo, hi].
  uint32_t Between(uint32_t lo, uint32_t hi) {
    return lo + static_cast<uint32_t>(Next() % (uint64_t{hi} - lo + 1));
  }
  // In [0, n), n > 0.
  size_t Index(size_t n) { return static_cast<size_t>(Next() % n); }
  bool Chance(uint32_t percent) { return Between(1, 100) <= percent; }

 private:
  uint64_t state_;
};

struct FilePlan {
  CatalogueEntry Entry;
  Bytes Data;  // Entry.Sectors * 256 bytes
};

struct DiskLayout {
  uint8_t Label[8];
  TrdosGeometry Geometry;
  std::vector<FilePlan> Files;
};

const char* const kSyllables[] = {"ka", "ro", "mi", "zo", "tu", "vel", "dra", "ni", "sar",
                                  "gon", "li", "ex", "qua", "bo", "ter", "fy", "an", "ul"};

std::string Word(Random& r, size_t max) {
  std::string w;
  const uint32_t n = r.Between(1, 4);
  for (uint32_t i = 0; i < n; ++i) w += kSyllables[r.Between(0, std::size(kSyllables) - 1)];
  if (w.size() > max) w.resize(max);
  return w;
}

// Content of the given kind: machine code and data look random with runs of
// zeros and repeated bytes; a screen has rows of pattern and its attributes;
// BASIC is line records of token-like bytes.
void FillContent(Random& r, char kind, Bytes& out, size_t length) {
  size_t i = 0;
  if (kind == 'S') {
    const uint64_t pattern = r.Next();
    for (; i < 6144 && i < length; ++i) {
      out[i] = static_cast<uint8_t>((pattern >> ((i / 32 + i) % 57)) ^ (r.Chance(10) ? r.Next() : 0));
    }
    const auto ink = static_cast<uint8_t>(r.Between(0, 0x7f));
    for (; i < length; ++i) out[i] = r.Chance(80) ? ink : static_cast<uint8_t>(r.Next());
    return;
  }
  if (kind == 'B') {
    uint16_t line = static_cast<uint16_t>(r.Between(1, 20) * 10);
    while (i + 8 < length) {
      const size_t body = std::min<size_t>(r.Between(4, 60), length - i - 5);
      out[i++] = static_cast<uint8_t>(line >> 8);
      out[i++] = static_cast<uint8_t>(line);
      out[i++] = static_cast<uint8_t>(body + 1);
      out[i++] = static_cast<uint8_t>((body + 1) >> 8);
      for (size_t k = 0; k < body; ++k) {
        out[i++] = r.Chance(20) ? static_cast<uint8_t>(r.Between(0xa5, 0xff))
                                : static_cast<uint8_t>(r.Between(0x20, 0x7e));
      }
      out[i++] = 0x0d;
      line = static_cast<uint16_t>(line + 10);
    }
    return;
  }
  while (i < length) {
    const size_t run = std::min<size_t>(r.Between(16, 2048), length - i);
    const uint32_t how = r.Between(1, 10);
    if (how == 1) {
      std::memset(out.data() + i, 0, run);
    } else if (how == 2) {
      std::memset(out.data() + i, static_cast<int>(r.Next() & 0xff), run);
    } else {
      for (size_t k = 0; k < run; k += 8) {
        const uint64_t v = r.Next();
        std::memcpy(out.data() + i + k, &v, std::min<size_t>(8, run - k));
      }
    }
    i += run;
  }
}

// The disk of a seed: a label, the geometry (mostly 80 x 2) and 1-40 files
// of 1-255 sectors, as many as fit.
DiskLayout MakeDisk(uint64_t seed, bool full_size) {
  Random r(seed * 0x2545F4914F6CDD1Dull + 1);
  DiskLayout d;
  std::memset(d.Label, ' ', sizeof d.Label);
  const std::string label = Word(r, 8);
  std::memcpy(d.Label, label.data(), label.size());
  if (!full_size && r.Chance(15)) d.Geometry = {40, 2};
  const size_t capacity = size_t{d.Geometry.Cylinders} * d.Geometry.Sides * 16 - 16;
  size_t used = 0;
  const uint32_t files = r.Chance(70) ? r.Between(1, 12) : r.Between(13, 40);
  const size_t fill = capacity * r.Between(10, 98) / 100;
  for (uint32_t f = 0; f < files && used < fill; ++f) {
    FilePlan file;
    CatalogueEntry& e = file.Entry;
    const uint32_t pick = r.Between(1, 100);
    char kind = 'C';
    size_t length = 0;
    if (f == 0 || pick <= 15) {
      kind = 'B';
      e.Type = 'B';
      length = r.Between(60, 3000);
    } else if (pick <= 30) {
      kind = 'S';
      e.Type = 'C';
      length = 6912;
      e.Start = 16384;
    } else if (pick <= 40) {
      kind = 'D';
      e.Type = 'D';
      length = r.Between(10, 20000);
    } else {
      e.Type = r.Chance(90) ? 'C' : static_cast<uint8_t>('#');
      length = r.Chance(70) ? r.Between(200, 12000) : r.Between(12000, 65280);
      e.Start = static_cast<uint16_t>(r.Between(0x5b00, 0xfe00));
    }
    e.Sectors = static_cast<uint8_t>((length + 255) / 256);
    if (used + e.Sectors > capacity) break;
    e.Length = static_cast<uint16_t>(length);
    if (kind == 'B') e.Start = e.Length;
    // Names are unique on the disk: a word padded with the file's number.
    std::string name = f == 0 ? std::string("boot") : Word(r, 6);
    if (f != 0) name += std::to_string(f);
    if (name.size() > 8) name = name.substr(name.size() - 8);
    std::memcpy(e.Name, name.data(), name.size());
    file.Data.assign(size_t{e.Sectors} * 256, 0);
    FillContent(r, kind, file.Data, length);
    used += e.Sectors;
    d.Files.push_back(std::move(file));
  }
  return d;
}

// The disk with its files in the given order; its sectors point into layout.
void BuildDisk(const DiskLayout& layout, const std::vector<size_t>& order, Disk* disk) {
  *disk = Disk();
  FormatTrdos(layout.Geometry, layout.Label, disk);
  for (const size_t i : order) {
    std::string why;
    const TrdosFile file{layout.Files[i].Entry, layout.Files[i].Data.data()};
    if (AddTrdosFile(*disk, file, &why) != TrdosStatus::Ok) {
      std::fprintf(stderr, "varnok_collection_gen: cannot add a file: %s\n", why.c_str());
      std::exit(1);
    }
  }
}

std::vector<size_t> InOrder(const DiskLayout& layout) {
  std::vector<size_t> order(layout.Files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  return order;
}

enum class Container { Trd, Fdi, Scl };

const char* ExtensionOf(Container c) {
  return c == Container::Trd ? ".trd" : c == Container::Fdi ? ".fdi" : ".scl";
}

Bytes ImageOf(const DiskLayout& layout, const std::vector<size_t>& order, Container c) {
  MemoryStream out;
  if (c == Container::Scl) {
    std::vector<TrdosFile> files;
    for (const size_t i : order) files.push_back({layout.Files[i].Entry, layout.Files[i].Data.data()});
    WriteSclArchive(files, out);
  } else {
    Disk disk;
    BuildDisk(layout, order, &disk);
    WriteDetails details;
    const bool ok = c == Container::Trd ? WriteTrd(disk, out, &details) == FormatStatus::Ok
                                        : WriteFdi(disk, out) == FdiWriteStatus::Ok;
    if (!ok) {
      std::fprintf(stderr, "varnok_collection_gen: cannot write a disk\n");
      std::exit(1);
    }
  }
  return Bytes(out.Data(), out.Data() + out.Size());
}

const char* const kShelves[] = {"games", "demos", "system", "music", "magazines", "education"};

// A relative path, unique by the image's number: SHELF/X/[diskN/]NAME-NUMBER.EXT.
std::string PathFor(Random& r, size_t number, Container c) {
  std::string path = kShelves[r.Between(0, std::size(kShelves) - 1)];
  path += '/';
  path += static_cast<char>(r.Chance(85) ? 'a' + r.Between(0, 25) : '0' + r.Between(0, 9));
  path += '/';
  if (r.Chance(25)) path += "disk" + std::to_string(r.Between(1, 4)) + '/';
  path += Word(r, 12) + '-' + std::to_string(number) + ExtensionOf(c);
  return path;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "varnok_collection_gen: cannot write %s\n", path.string().c_str());
    std::exit(2);
  }
}

struct Original {
  uint64_t Seed;
  Container Kind;
  std::string Path;
};

int Run(const fs::path& dir, size_t count) {
  Random plan(20240614);
  std::vector<Original> originals;  // the distinct TRD and FDI disks written so far
  std::ofstream groups(dir / ".collection-groups");
  std::ofstream converts(dir / ".collection-convert");
  uint64_t next_seed = 1;
  for (size_t n = 0; n < count; ++n) {
    const uint32_t pick = plan.Between(1, 100);
    const bool can_derive = originals.size() >= 8;
    if (can_derive && pick <= 5) {
      // A byte copy elsewhere under another name.
      const Original& o = originals[plan.Index(originals.size())];
      const std::string path = PathFor(plan, n, o.Kind);
      fs::create_directories((dir / path).parent_path());
      fs::copy_file(dir / o.Path, dir / path, fs::copy_options::overwrite_existing);
      groups << "bytes\t" << path << '\t' << o.Path << '\n';
    } else if (can_derive && pick <= 10) {
      // The FDI of a TRD, made by the tool.
      const Original* o = nullptr;
      for (int tries = 0; tries < 20 && o == nullptr; ++tries) {
        const Original& c = originals[plan.Index(originals.size())];
        if (c.Kind == Container::Trd) o = &c;
      }
      if (o == nullptr) o = &originals.front();
      const std::string path = PathFor(plan, n, Container::Fdi);
      fs::create_directories((dir / path).parent_path());
      if (o->Kind == Container::Trd) {
        converts << o->Path << '\t' << path << '\n';
      } else {
        fs::copy_file(dir / o->Path, dir / path, fs::copy_options::overwrite_existing);
      }
      groups << (o->Kind == Container::Trd ? "sectors\t" : "bytes\t") << path << '\t'
             << o->Path << '\n';
    } else if (can_derive && pick <= 14) {
      // The same files in another order, under another label, or as an SCL.
      const Original& o = originals[plan.Index(originals.size())];
      DiskLayout layout = MakeDisk(o.Seed, o.Kind == Container::Trd);
      std::vector<size_t> order = InOrder(layout);
      Container c = o.Kind;
      const uint32_t how = plan.Between(1, 3);
      if (how == 1 || layout.Files.size() < 2) {
        c = Container::Scl;
      } else {
        if (how == 2) std::memcpy(layout.Label, "another ", 8);
        std::reverse(order.begin(), order.end());
      }
      const std::string path = PathFor(plan, n, c);
      WriteFile(dir / path, ImageOf(layout, order, c));
      groups << "files\t" << path << '\t' << o.Path << '\n';
    } else if (can_derive && pick <= 16) {
      // One byte of one file changed: looks like a duplicate, is none.
      const Original& o = originals[plan.Index(originals.size())];
      DiskLayout layout = MakeDisk(o.Seed, o.Kind == Container::Trd);
      // Within the file's length: the rest of its last sector is no part of it.
      FilePlan& file = layout.Files[plan.Index(layout.Files.size())];
      file.Data[plan.Index(file.Entry.Length)] ^= 0x01;
      const std::string path = PathFor(plan, n, o.Kind);
      WriteFile(dir / path, ImageOf(layout, InOrder(layout), o.Kind));
      groups << "apart\t" << path << '\t' << o.Path << '\n';
    } else {
      // A disk of its own: 60 % TRD, 28 % FDI, 12 % SCL.
      const uint32_t kind = plan.Between(1, 100);
      const Container c = kind <= 60 ? Container::Trd : kind <= 88 ? Container::Fdi : Container::Scl;
      const uint64_t seed = next_seed++;
      const DiskLayout layout = MakeDisk(seed, c == Container::Trd);
      const std::string path = PathFor(plan, n, c);
      WriteFile(dir / path, ImageOf(layout, InOrder(layout), c));
      if (c != Container::Scl) originals.push_back({seed, c, path});
    }
  }
  groups.close();
  converts.close();
  if (!groups || !converts) {
    std::fprintf(stderr, "varnok_collection_gen: cannot write the lists in %s\n",
                 dir.string().c_str());
    return 2;
  }
  return 0;
}

}  // namespace
}  // namespace varnok

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: varnok_collection_gen DIR COUNT\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long long count = std::strtoull(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0' || count == 0) {
    std::fprintf(stderr, "varnok_collection_gen: COUNT must be a positive number\n");
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(argv[1], ec);
  if (ec) {
    std::fprintf(stderr, "varnok_collection_gen: cannot make %s: %s\n", argv[1],
                 ec.message().c_str());
    return 2;
  }
  return varnok::Run(argv[1], static_cast<size_t>(count));
}
