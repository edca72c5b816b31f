#include "host/fdi_file_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/disk_body_builder.h"
#include "host/disk_body.h"
#include "host/disk_chunk.h"

namespace varnok::test {
namespace {

struct Written {
  FdiWriteStatus Status;
  Bytes File;
};

Written ByWriteFdi(const Disk& disk) {
  MemoryStream out;
  const FdiWriteStatus status = WriteFdi(disk, out);
  return {status, Bytes(out.Data(), out.Data() + out.Size())};
}

// All the pieces, joined, checking the size of each: the first holds the
// headers whole, every other at most piece_size bytes, and the end stays
// the end.
Written BySource(const Disk& disk, size_t piece_size) {
  FdiFileSource source(disk, piece_size);
  Written w{source.Start(), {}};
  size_t first = 0;
  for (ByteView piece = source.Next(); piece.Size() != 0; piece = source.Next()) {
    if (first == 0) {
      first = piece.Size();
    } else {
      EXPECT_LE(piece.Size(), piece_size);
    }
    w.File.insert(w.File.end(), piece.Data(), piece.Data() + piece.Size());
  }
  EXPECT_EQ(source.Next().Size(), 0u);
  if (w.Status == FdiWriteStatus::Ok) {
    EXPECT_EQ(source.Size(), w.File.size());
    EXPECT_GE(first, std::max<size_t>(GetU16(&w.File[10]), std::min(piece_size, w.File.size())))
        << "the first piece holds every header and fills a piece";
    EXPECT_LE(first, std::max<size_t>(GetU16(&w.File[10]), piece_size));
  }
  return w;
}

// Piece sizes below, at and above a sector's and the headers' sizes.
constexpr size_t kPieceSizes[] = {1, 7, 100, 256, 4097, FdiFileSource::kPieceSize};

void ExpectSameAsWriteFdi(const Disk& disk) {
  const Written expected = ByWriteFdi(disk);
  for (size_t piece_size : kPieceSizes) {
    SCOPED_TRACE("pieces of " + std::to_string(piece_size));
    const Written w = BySource(disk, piece_size);
    EXPECT_EQ(w.Status, expected.Status);
    EXPECT_TRUE(w.File == expected.File) << "the file differs from WriteFdi's";
  }
}

Sector SectorOf(uint8_t number, uint8_t code, const uint8_t* data, uint8_t marks = 0) {
  Sector s;
  s.Cylinder = 7;
  s.Head = 1;
  s.Number = number;
  s.SizeCode = code;
  s.Size = SectorSizeTable[code];  // the host's sizes: code 4 is 4096 bytes
  s.Data = data;
  s.Marks = marks;
  return s;
}

TEST(FdiFileSource, SameBytesAsWriteFdi) {
  const Bytes data = PatternData(8192, 3);
  auto regular = [&](uint16_t cylinders, uint16_t heads, unsigned sectors, uint8_t code) {
    Disk d;
    d.Cylinders = cylinders;
    d.Heads = heads;
    for (uint16_t c = 0; c < cylinders; ++c) {
      for (uint16_t h = 0; h < heads; ++h) {
        AddTrack(d, c, h);
        for (unsigned r = 1; r <= sectors; ++r) {
          AddSector(d, SectorOf(static_cast<uint8_t>(r), code, data.data() + (c * 7 + r) % 512));
        }
      }
    }
    return d;
  };
  struct Case {
    const char* name;
    Disk disk;
  };
  std::vector<Case> cases;
  cases.push_back({"80 x 2 x 16 x 256", regular(80, 2, 16, 1)});
  cases.push_back({"40 x 1 x 5 x 1024", regular(40, 1, 5, 3)});
  cases.push_back({"no tracks", Disk{}});
  {
    Disk d = regular(2, 1, 0, 1);
    d.WriteProtected = true;
    cases.push_back({"empty tracks, write-protected", std::move(d)});
  }
  {
    // Tracks out of file order, two at one place, one beyond the geometry;
    // sectors without data, of every size, marked.
    Disk d;
    d.Cylinders = 3;
    d.Heads = 1;
    AddTrack(d, 2, 0);
    AddSector(d, SectorOf(1, 4, data.data()));
    AddSector(d, SectorOf(2, 0, nullptr, kMarkCrcError));
    AddTrack(d, 0, 0);
    AddSector(d, SectorOf(9, 2, data.data() + 1, kMarkDeleted));
    AddTrack(d, 2, 0);
    AddSector(d, SectorOf(3, 1, nullptr, kMarkNoData));
    AddTrack(d, 5, 1);
    AddSector(d, SectorOf(4, 3, data.data() + 2));
    Sector empty = SectorOf(5, 0, nullptr);
    empty.Size = 0;
    AddSector(d, empty);
    cases.push_back({"tracks out of order, sectors without data", std::move(d)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameAsWriteFdi(c.disk);
  }
}

// Refused with WriteFdi's status before any piece, and then nothing to hand.
TEST(FdiFileSource, RefusesWhatWriteFdiRefuses) {
  const Bytes data = PatternData(4096, 5);
  auto track = [&](unsigned count, uint8_t code) {
    Disk d;
    d.Cylinders = 1;
    d.Heads = 1;
    AddTrack(d, 0, 0);
    for (unsigned r = 0; r < count; ++r)
      AddSector(d, SectorOf(static_cast<uint8_t>(r), code, data.data()));
    return d;
  };
  auto heads = [&](uint16_t count) {
    Disk d = track(1, 0);
    d.Heads = count;
    return d;
  };
  Disk far = track(1, 0);
  far.Tracks[0].Cylinder = 65535;
  const struct {
    const char* name;
    Disk disk;
    FdiWriteStatus status;
  } cases[] = {
      {"255 sectors", track(255, 0), FdiWriteStatus::Ok},
      {"256 sectors", track(256, 0), FdiWriteStatus::TooManySectors},
      {"16 x 4096", track(16, 4), FdiWriteStatus::Ok},
      {"17 x 4096", track(17, 4), FdiWriteStatus::TrackTooLarge},
      {"DataOffset 65,534", heads(9359), FdiWriteStatus::Ok},
      {"DataOffset 65,541", heads(9360), FdiWriteStatus::HeadersTooLarge},
      {"65,536 cylinders", std::move(far), FdiWriteStatus::TooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ByWriteFdi(c.disk).Status, c.status);
    ExpectSameAsWriteFdi(c.disk);
  }
}

// The disks a save makes of host bodies at random: the same file as the one
// WriteFdiImage builds.
TEST(FdiFileSource, RandomBodiesGiveWriteFdiImagesFile) {
  TestRandom rng(15);
  for (int i = 0; i < 150; ++i) {
    SCOPED_TRACE("body " + std::to_string(i));
    const Bytes body = RandomBody(rng);
    Disk disk;
    DiskFromBody(body.data(), body.size(), &disk);
    ByteView view(body.data(), body.size());
    MemoryStream image;
    const FdiWriteStatus status = WriteFdiImage(image, view, static_cast<uint32_t>(body.size()));
    const size_t piece_size = rng.Between(1, 70000);
    const Written w = BySource(disk, piece_size);
    ASSERT_EQ(w.Status, status);
    ASSERT_TRUE(w.File == Bytes(image.Data(), image.Data() + image.Size()))
        << "pieces of " << piece_size;
  }
}

}  // namespace
}  // namespace varnok::test
