#include "formats/hfe.h"

#include <algorithm>
#include <cstring>

#include "bytes/endian.h"
#include "bytes/text.h"
#include "formats/conversion.h"
#include "formats/rows.h"
#include "track/cells.h"
#include "track/track.h"

namespace varnok {
namespace {

constexpr char kSignature1[] = "HXCPICFE";
constexpr char kSignature3[] = "HXCHFEV3";
constexpr size_t kListEntry = 4;
constexpr uint8_t kNoAltEncoding = 0xFF;

// Revision 3's opcodes, as the bits are sent (the file's bytes reversed).
constexpr uint8_t kOpNop = 0xF0;
constexpr uint8_t kOpIndex = 0xF1;
constexpr uint8_t kOpBitRate = 0xF2;
constexpr uint8_t kOpSkipBits = 0xF3;
constexpr uint8_t kOpRandom = 0xF4;

uint8_t Reversed(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// A stream of cells, first cell in the high bit.
struct CellStream {
  std::vector<uint8_t> Bytes;
  size_t Count = 0;
  void Put(uint8_t cells, unsigned n) {  // the high n bits of cells
    for (unsigned i = 0; i < n; ++i, ++Count) {
      if ((Count & 7) == 0) Bytes.push_back(0);
      if ((cells >> (7 - i)) & 1) Bytes.back() = static_cast<uint8_t>(Bytes.back() | (0x80 >> (Count & 7)));
    }
  }
};

// What a revision 3 stream's opcodes say besides its cells.
struct StreamFacts {
  size_t Index = SIZE_MAX;  // the cell the first index opcode comes before; SIZE_MAX: none
  uint16_t Rate = 0;        // kbit/s most of the cells are sent at
  uint16_t LowRate = 0;     // the lowest and highest rates of its cells
  uint16_t HighRate = 0;
};

// kbit/s of a bit-rate opcode's value: the emulator's 36 MHz clock over
// twice the value; 0 for the value 0, which gives none.
uint16_t OpcodeRate(uint8_t value) {
  return value == 0 ? 0 : static_cast<uint16_t>((36000000u / (2u * value) + 500) / 1000);
}

// A revision 3 stream without its opcodes: the cells they leave, a random
// byte as cells that no controller reads the same twice (counted); where
// the index is and the rates the cells are sent at (from rate, the
// header's, until an opcode sets another).
void StripOpcodes(const std::vector<uint8_t>& side, uint16_t rate, CellStream* out,
                  uint16_t* random, std::vector<size_t>* random_at, StreamFacts* facts) {
  // Cells sent at each rate, for the few rates a track may switch between.
  struct RateCells {
    uint16_t Rate;
    size_t Cells;
  };
  std::vector<RateCells> rates;
  size_t since = 0;  // the cell the current rate took over at
  const auto close = [&](size_t now) {
    if (now == since || rate == 0) return;
    auto it = std::find_if(rates.begin(), rates.end(),
                           [rate](const RateCells& r) { return r.Rate == rate; });
    if (it == rates.end()) {
      rates.push_back({rate, now - since});
    } else {
      it->Cells += now - since;
    }
  };
  for (size_t i = 0; i < side.size(); ++i) {
    const uint8_t b = Reversed(side[i]);
    if ((b & 0xF0) != 0xF0) {
      out->Put(b, 8);
      continue;
    }
    switch (b) {
      case kOpBitRate:
        if (i + 1 < side.size()) {
          const uint16_t next = OpcodeRate(Reversed(side[i + 1]));
          if (next != 0) {
            close(out->Count);
            since = out->Count;
            rate = next;
          }
        }
        ++i;  // the new rate's byte
        break;
      case kOpSkipBits:
        if (i + 2 < side.size()) {
          const unsigned skip = Reversed(side[i + 1]) & 7u;
          out->Put(static_cast<uint8_t>(Reversed(side[i + 2]) << skip), 8 - skip);
        }
        i += 2;
        break;
      case kOpRandom:
        random_at->push_back(out->Count);
        out->Put(0x44, 8);  // cells of no valid MFM byte
        if (*random != 0xFFFF) ++*random;
        break;
      case kOpIndex:
        if (facts->Index == SIZE_MAX) facts->Index = out->Count;
        break;
      case kOpNop:
      default:
        break;
    }
  }
  close(out->Count);
  facts->Rate = facts->LowRate = facts->HighRate = rates.empty() ? rate : rates[0].Rate;
  size_t most = 0;
  for (const RateCells& r : rates) {
    if (r.Cells > most) {
      most = r.Cells;
      facts->Rate = r.Rate;
    }
    facts->LowRate = std::min(facts->LowRate, r.Rate);
    facts->HighRate = std::max(facts->HighRate, r.Rate);
  }
}

// The stream turned to start at cell at, where the drive's index pulse
// comes: the cells from there to its end, then those before it; the random
// bytes' cells moved with them, in order.
void StartAt(size_t at, CellStream* stream, std::vector<size_t>* random_at) {
  if (at == 0 || at >= stream->Count) return;
  CellStream turned;
  turned.Bytes.reserve(stream->Bytes.size());
  const auto put = [&](size_t from, size_t to) {
    for (size_t c = from; c < to;) {
      const size_t n = std::min<size_t>(8, to - c);
      // The n cells from c, gathered into the high bits of a byte.
      uint8_t v = 0;
      for (size_t k = 0; k < n; ++k) {
        const size_t cell = c + k;
        if ((stream->Bytes[cell >> 3] >> (7 - (cell & 7))) & 1)
          v = static_cast<uint8_t>(v | (0x80 >> k));
      }
      turned.Put(v, static_cast<unsigned>(n));
      c += n;
    }
  };
  put(at, stream->Count);
  put(0, at);
  const size_t count = stream->Count;
  for (size_t& r : *random_at) r = r >= at ? r - at : r + (count - at);
  std::sort(random_at->begin(), random_at->end());
  *stream = std::move(turned);
}

// Every second cell of a stream from cell phase on (first cell in the high
// bit out), for FM recorded at twice its rate: the usual HFE of an FM disk
// keeps the drive's 250 kbit/s, so each FM cell is two samples.
void EverySecondCell(const uint8_t* cells, size_t count, CellOrder order, unsigned phase,
                     CellStream* out) {
  *out = CellStream();
  out->Bytes.reserve(count / 16 + 1);
  for (size_t c = phase; c < count; c += 2) {
    const uint8_t byte = cells[c >> 3];
    const unsigned bit = order == CellOrder::LsbFirst ? (c & 7) : 7 - (c & 7);
    out->Put(static_cast<uint8_t>(((byte >> bit) & 1) << 7), 1);
  }
}

// ID fields a decoded track holds, good CRC or not.
size_t IdsFound(const TrackBytes& track, TrackEncoding encoding) {
  FindOptions find;
  find.Encoding = encoding;
  TrackScan scan;
  FoundSector f;
  size_t n = 0;
  while (FindNextSector(track, find, &scan, &f)) n += f.IdCut ? 0 : 1;
  return n;
}

TrackEncoding EncodingOf(uint8_t hfe_encoding) {
  return hfe_encoding == kHfeIsoIbmFm || hfe_encoding == kHfeEmuFm ? TrackEncoding::Fm
                                                                    : TrackEncoding::Mfm;
}

// The encoding of one side as the header gives it.
TrackEncoding SideEncoding(const HfeHeader& h, unsigned cylinder, unsigned side) {
  if (cylinder == 0 && side == 0 && h.Track0Side0AltEncoding == 0) {
    return EncodingOf(h.Track0Side0Encoding);
  }
  if (cylinder == 0 && side == 1 && h.Track0Side1AltEncoding == 0) {
    return EncodingOf(h.Track0Side1Encoding);
  }
  return EncodingOf(h.Encoding);
}

// The decoded bytes whose cells hold any of the random bytes' span cells
// at random_at (in order), by the cells where each byte ends.
std::vector<bool> RandomBytes(const std::vector<size_t>& ends, const std::vector<size_t>& random_at,
                              size_t span) {
  std::vector<bool> weak(ends.size(), false);
  size_t r = 0;
  for (size_t k = 0; k < ends.size() && r < random_at.size(); ++k) {
    const size_t from = ends[k] >= 16 ? ends[k] - 16 : 0;
    while (r < random_at.size() && random_at[r] + span <= from) ++r;
    weak[k] = r < random_at.size() && random_at[r] < ends[k];
  }
  return weak;
}

// The sectors of one decoded side onto the disk's last track, the runs of
// weak bytes (if any) in their data as their weak ranges.
HfeReadStatus ReadSectors(const TrackBytes& track, TrackEncoding encoding,
                          const std::vector<bool>& weak, size_t max_owned, size_t* owned,
                          Disk* disk, HfeTrackReport& t) {
  FindOptions find;
  find.Encoding = encoding;
  TrackScan scan;
  FoundSector f;
  while (FindNextSector(track, find, &scan, &f)) {
    // An ID the track's end cuts holds nothing to keep.
    if (f.IdCut) continue;
    Sector s;
    s.Cylinder = f.Cylinder;
    s.Head = f.Head;
    s.Number = f.Number;
    s.SizeCode = f.SizeCode;
    s.Size = f.Size;
    s.Marks = f.Marks;
    CountFound(f, &t);
    if ((f.Marks & kMarkNoData) == 0) {
      if (f.Size > max_owned - *owned) return HfeReadStatus::OutputTooLarge;
      *owned += f.Size;
      uint8_t* data = OwnBlock(*disk, f.Size);
      std::memcpy(data, track.Bytes + f.DataAt, f.Present);
      s.Data = data;
    }
    AddSector(*disk, s);
    if (s.Data == nullptr || weak.empty()) continue;
    for (size_t i = 0; i < f.Present;) {
      if (!weak[f.DataAt + i]) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < f.Present && weak[f.DataAt + j]) ++j;
      AddWeakRange(*disk, static_cast<uint32_t>(i), static_cast<uint32_t>(j - i));
      i = j;
    }
    if ((disk->Sectors.back().Marks & kMarkWeak) != 0) ++t.WeakSectors;
  }
  return HfeReadStatus::Ok;
}

}  // namespace

bool DecodeHfeHeader(const uint8_t* image, size_t size, HfeHeader* h) {
  if (size < kHfeBlock) return false;
  const bool v1 = std::memcmp(image, kSignature1, 8) == 0;
  const bool v3 = std::memcmp(image, kSignature3, 8) == 0;
  if (!v1 && !v3) return false;
  *h = HfeHeader();
  h->Version3 = v3;
  h->Revision = image[8];
  h->Cylinders = image[9];
  h->Sides = image[10];
  h->Encoding = image[11];
  h->BitRate = LoadU16(image + 12);
  h->Rpm = LoadU16(image + 14);
  h->InterfaceMode = image[16];
  h->TrackListBlock = LoadU16(image + 18);
  h->WriteAllowed = image[20];
  h->SingleStep = image[21];
  h->Track0Side0AltEncoding = image[22];
  h->Track0Side0Encoding = image[23];
  h->Track0Side1AltEncoding = image[24];
  h->Track0Side1Encoding = image[25];
  return true;
}

bool HfeSideBytes(const uint8_t* image, size_t size, const HfeTrackEntry& entry, unsigned side,
                  std::vector<uint8_t>* out) {
  const size_t length = entry.Length / 2u;
  out->resize(length);
  const size_t start = size_t{entry.Block} * kHfeBlock;
  if (start > size) return false;
  for (size_t b = 0, done = 0; done < length; ++b) {
    const size_t n = std::min(kHfeHalfBlock, length - done);
    const size_t at = start + b * kHfeBlock + side * kHfeHalfBlock;
    if (at > size || n > size - at) return false;
    std::memcpy(out->data() + done, image + at, n);
    done += n;
  }
  return true;
}

void InterleaveHfeSides(const uint8_t* side0, const uint8_t* side1, size_t length,
                        std::vector<uint8_t>* out) {
  const size_t blocks = (2 * length + kHfeBlock - 1) / kHfeBlock;
  const size_t start = out->size();
  out->resize(start + blocks * kHfeBlock);
  uint8_t* p = out->data() + start;
  for (size_t b = 0; b < blocks; ++b, p += kHfeBlock) {
    const size_t from = b * kHfeHalfBlock;
    const uint8_t* sides[2] = {side0, side1};
    for (int s = 0; s < 2; ++s) {
      uint8_t* half = p + s * kHfeHalfBlock;
      const size_t n = from < length ? std::min(kHfeHalfBlock, length - from) : 0;
      if (n != 0) std::memcpy(half, sides[s] + from, n);
      // Past the end, the side's last two bytes again: a byte's 16 cells.
      for (size_t i = n; i < kHfeHalfBlock; ++i) {
        const size_t k = from + i;
        half[i] = length >= 2 ? sides[s][length - 2 + ((k - length) & 1)] : 0;
      }
    }
  }
}

const char* HfeReadStatusText(HfeReadStatus status) {
  switch (status) {
    case HfeReadStatus::Ok:
      return "ok";
    case HfeReadStatus::NotHfe:
      return "not an HFE image (no \"HXCPICFE\" or \"HXCHFEV3\" signature)";
    case HfeReadStatus::TruncatedHeader:
      return "the image ends inside its 512-byte header";
    case HfeReadStatus::BadGeometry:
      return "the header gives no cylinders, or a number of sides other than 1 or 2";
    case HfeReadStatus::TruncatedList:
      return "the image ends inside its track list";
    case HfeReadStatus::TruncatedTrack:
      return "the image ends inside a cylinder's tracks";
    case HfeReadStatus::OutputTooLarge:
      return "the sectors' data pass the size limit";
  }
  return "unknown failure";
}

const char* HfeWriteStatusText(HfeWriteStatus status) {
  switch (status) {
    case HfeWriteStatus::Ok:
      return "ok";
    case HfeWriteStatus::TooManyCylinders:
      return "the disk has more than 255 cylinders, more than HFE can hold";
    case HfeWriteStatus::TooManyHeads:
      return "the disk has more than two sides, more than HFE can hold";
    case HfeWriteStatus::TrackTooLarge:
      return "a track's sectors need more cells than an HFE track holds";
    case HfeWriteStatus::ImageTooLarge:
      return "the tracks need more than the 65,535 blocks an HFE track list can reach";
  }
  return "unknown error";
}

int IdentifyHfe(const uint8_t* bytes, size_t size) {
  if (size < 8 || (std::memcmp(bytes, kSignature1, 8) != 0 &&
                   std::memcmp(bytes, kSignature3, 8) != 0)) {
    return 0;
  }
  HfeHeader h;
  if (!DecodeHfeHeader(bytes, size, &h)) return 20;
  const uint64_t list_end = uint64_t{h.TrackListBlock} * kHfeBlock + uint64_t{h.Cylinders} * kListEntry;
  const bool plausible = h.Cylinders != 0 && (h.Sides == 1 || h.Sides == 2) &&
                         h.TrackListBlock != 0 && list_end <= size;
  return plausible ? 100 : 60;
}

HfeReadStatus ReadHfe(const uint8_t* image, size_t size, const HfeReadOptions& options, Disk* disk,
                      HfeReadReport* report) {
  *disk = Disk();
  HfeReadReport scratch;
  HfeReadReport& r = report != nullptr ? *report : scratch;
  r = HfeReadReport();
  if (size < 8 || (std::memcmp(image, kSignature1, 8) != 0 &&
                   std::memcmp(image, kSignature3, 8) != 0)) {
    return HfeReadStatus::NotHfe;
  }
  if (!DecodeHfeHeader(image, size, &r.Header)) return HfeReadStatus::TruncatedHeader;
  const HfeHeader& h = r.Header;
  if (h.Cylinders == 0 || (h.Sides != 1 && h.Sides != 2)) return HfeReadStatus::BadGeometry;
  disk->Cylinders = h.Cylinders;
  disk->Heads = h.Sides;
  disk->WriteProtected = h.WriteAllowed == 0;
  const size_t list_at = size_t{h.TrackListBlock} * kHfeBlock;
  if (list_at > size || size_t{h.Cylinders} * kListEntry > size - list_at) {
    return HfeReadStatus::TruncatedList;
  }
  size_t owned = 0;
  std::vector<uint8_t> side_bytes;
  CellStream stripped;
  DecodedTrack decoded;
  std::vector<size_t> random_at, ends, other_ends;
  std::vector<bool> weak;
  CellStream halved;
  DecodedTrack other;
  unsigned halved_phase = 0;
  for (unsigned c = 0; c < h.Cylinders; ++c) {
    const HfeTrackEntry entry{LoadU16(image + list_at + c * kListEntry),
                              LoadU16(image + list_at + c * kListEntry + 2)};
    for (unsigned side = 0; side < h.Sides; ++side) {
      if (!HfeSideBytes(image, size, entry, side, &side_bytes)) {
        return HfeReadStatus::TruncatedTrack;
      }
      HfeTrackReport t;
      t.Cylinder = static_cast<uint16_t>(c);
      t.Head = static_cast<uint16_t>(side);
      t.Encoding = SideEncoding(h, c, side);
      t.DataRate = t.LowRate = t.HighRate = h.BitRate;
      const uint8_t* cells = side_bytes.data();
      CellOrder order = CellOrder::LsbFirst;
      random_at.clear();
      if (h.Version3) {
        stripped = CellStream();
        StreamFacts facts;
        StripOpcodes(side_bytes, h.BitRate, &stripped, &t.RandomBytes, &random_at, &facts);
        StartAt(facts.Index, &stripped, &random_at);
        cells = stripped.Bytes.data();
        order = CellOrder::MsbFirst;
        t.Cells = stripped.Count;
        t.DataRate = facts.Rate;
        t.LowRate = facts.LowRate;
        t.HighRate = facts.HighRate;
        t.IndexAt = facts.Index;
      } else {
        t.Cells = side_bytes.size() * 8;
      }
      DecodeCells(cells, t.Cells, t.Encoding, order, &decoded, random_at.empty() ? nullptr : &ends);
      // FM sampled at twice its rate, as usual, or at its own: whichever
      // finds more IDs, the cells as they stand on a tie.
      if (t.Encoding == TrackEncoding::Fm) {
        size_t best = IdsFound(decoded.View(), t.Encoding);
        for (unsigned phase : {1u, 0u}) {
          EverySecondCell(cells, t.Cells, order, phase, &halved);
          DecodeCells(halved.Bytes.data(), halved.Count, t.Encoding, CellOrder::MsbFirst, &other,
                      random_at.empty() ? nullptr : &other_ends);
          const size_t found = IdsFound(other.View(), t.Encoding);
          if (found <= best) continue;
          best = found;
          t.HalfRate = true;
          std::swap(decoded, other);
          std::swap(ends, other_ends);
          halved_phase = phase;
        }
        if (t.HalfRate && !random_at.empty()) {
          // The random bytes' cells at the FM cells' places.
          for (size_t& at : random_at) at = at / 2 + (at % 2 > halved_phase ? 1 : 0);
        }
      }
      weak = random_at.empty() ? std::vector<bool>()
                               : RandomBytes(ends, random_at, t.HalfRate ? 4 : 8);
      Track& track = AddTrack(*disk, t.Cylinder, t.Head);
      track.Encoding = t.Encoding;
      track.DataRate = t.DataRate;
      const HfeReadStatus st =
          ReadSectors(decoded.View(), t.Encoding, weak, options.MaxOwnedBytes, &owned, disk, t);
      r.Tracks.push_back(t);
      if (st != HfeReadStatus::Ok) return st;
    }
  }
  return HfeReadStatus::Ok;
}

namespace {

// The encodings a disk is written in: the header's, and each side's of
// cylinder 0 (the header's track-0 alternate encoding where it differs).
struct WriteEncodings {
  TrackEncoding Main = TrackEncoding::Mfm;
  TrackEncoding Track0[2] = {TrackEncoding::Mfm, TrackEncoding::Mfm};
  bool Own = false;  // every track in its own encoding
};

// Each track in its own encoding where one encoding holds every track past
// cylinder 0 and one each side of cylinder 0 (as a disk FM on cylinder 0
// alone); otherwise MFM throughout, mixed tracks too.
WriteEncodings EncodingsOf(const Disk& disk) {
  WriteEncodings mfm;
  int rest = -1, zero[2] = {-1, -1};  // -1 none yet, else 1 for FM and 0 for MFM
  for (const Track& t : disk.Tracks) {
    if (t.Encoding == TrackEncoding::Mixed || t.Head > 1) return mfm;
    int& seen = t.Cylinder == 0 ? zero[t.Head] : rest;
    const int fm = t.Encoding == TrackEncoding::Fm ? 1 : 0;
    if (seen >= 0 && seen != fm) return mfm;
    seen = fm;
  }
  const int header = rest >= 0 ? rest : zero[0] >= 0 ? zero[0] : zero[1];
  const auto encoding = [](int fm) { return fm == 1 ? TrackEncoding::Fm : TrackEncoding::Mfm; };
  WriteEncodings own;
  own.Main = encoding(header);
  for (int side = 0; side < 2; ++side) {
    own.Track0[side] = encoding(zero[side] >= 0 ? zero[side] : header);
  }
  own.Own = true;
  return own;
}

// WriteHfe in the given encodings.
HfeWriteStatus WriteHfeIn(const WriteEncodings& encodings, const Disk& disk, MemoryStream& output,
                          const HfeWriteOptions& options, HfeWriteReport& rep) {
  rep = HfeWriteReport();
  rep.Fm = encodings.Main == TrackEncoding::Fm;
  rep.OwnEncodings = encodings.Own;
  uint32_t cylinders = std::max<uint32_t>(disk.Cylinders, 1);
  uint32_t heads = std::max<uint32_t>(disk.Heads, 1);
  for (const Track& t : disk.Tracks) {
    cylinders = std::max<uint32_t>(cylinders, t.Cylinder + 1u);
    heads = std::max<uint32_t>(heads, t.Head + 1u);
  }
  if (cylinders > 255) return HfeWriteStatus::TooManyCylinders;
  if (heads > 2) return HfeWriteStatus::TooManyHeads;

  // The sectors of each place, in the order of the disk's tracks there.
  std::vector<std::vector<size_t>> places(size_t{cylinders} * 2);
  for (const Track& t : disk.Tracks) {
    std::vector<size_t>& list = places[size_t{t.Cylinder} * 2 + t.Head];
    for (size_t i = t.First; i < t.First + t.Count; ++i) list.push_back(i);
  }
  // A turn of the disk in bytes of MFM: bits a second / 8, over turns a
  // second. FM goes at half the bit rate, each FM cell as two of the
  // stream's (the first without a transition), as HFE keeps an FM disk at
  // its drive's rate: half as many bytes a turn.
  const uint64_t turn = std::max<uint64_t>(
      1, uint64_t{options.BitRate} * 1000 * 60 / 8 / std::max<uint16_t>(options.Rpm, 1));
  const auto hfe_encoding = [](TrackEncoding e) {
    return e == TrackEncoding::Fm ? kHfeIsoIbmFm : kHfeIsoIbmMfm;
  };
  const size_t list_blocks = (size_t{cylinders} * kListEntry + kHfeBlock - 1) / kHfeBlock;
  std::vector<uint8_t> file(kHfeBlock * (1 + list_blocks), 0xFF);
  uint8_t* h = file.data();
  std::memcpy(h, kSignature1, 8);
  h[8] = 0;
  h[9] = static_cast<uint8_t>(cylinders);
  h[10] = static_cast<uint8_t>(heads);
  h[11] = hfe_encoding(encodings.Main);
  StoreU16(h + 12, options.BitRate);
  StoreU16(h + 14, options.Rpm);
  h[16] = options.InterfaceMode;
  h[17] = 0;
  StoreU16(h + 18, 1);
  h[20] = disk.WriteProtected ? 0x00 : 0xFF;
  h[21] = 0xFF;  // single step
  for (int side = 0; side < 2; ++side) {
    const bool alt = encodings.Track0[side] != encodings.Main;
    h[22 + 2 * side] = alt ? 0x00 : kNoAltEncoding;  // 0 turns the alternate encoding on
    h[23 + 2 * side] = alt ? hfe_encoding(encodings.Track0[side]) : kNoAltEncoding;
  }

  TrackLayoutOptions layout;
  std::vector<uint8_t> bytes, marks, fm_cells, cells[2];
  for (uint32_t c = 0; c < cylinders; ++c) {
    TrackEncoding encoding[2];
    size_t samples[2];  // stream cells a cell of the side's encoding
    uint64_t side_turn[2];
    TrackPlan plans[2];
    // Bytes of cells each side holds: one length for both, a turn or what
    // the longer side's sectors need.
    uint64_t span = 0;
    for (int side = 0; side < 2; ++side) {
      encoding[side] = c == 0 ? encodings.Track0[side] : encodings.Main;
      samples[side] = encoding[side] == TrackEncoding::Fm ? 2 : 1;
      side_turn[side] = std::max<uint64_t>(1, turn / samples[side]);
      const std::vector<size_t>& list = places[c * 2 + side];
      layout.Encoding = encoding[side];
      layout.Length = static_cast<size_t>(side_turn[side]);
      plans[side] = PlanTrack(disk, list.data(), list.size(), layout);
      span = std::max(span, 2 * samples[side] *
                                std::max<uint64_t>(side_turn[side], plans[side].Length));
    }
    // An FM side beside an MFM one: a whole number of FM bytes.
    if (samples[0] != samples[1]) span = (span + 3) / 4 * 4;
    // Both sides are one length: the shorter planned again to fill it.
    size_t n[2];
    for (int side = 0; side < 2; ++side) {
      if (plans[side].Length > side_turn[side] && side < static_cast<int>(heads)) ++rep.LongTracks;
      n[side] = static_cast<size_t>(span / (2 * samples[side]));
      if (plans[side].Length != n[side]) {
        const std::vector<size_t>& list = places[c * 2 + side];
        layout.Encoding = encoding[side];
        layout.Length = n[side];
        plans[side] = PlanTrack(disk, list.data(), list.size(), layout);
      }
    }
    // 16 cells, two bytes, a byte of MFM (four a byte of FM); both sides
    // in the entry's 16 bits.
    if (span * 2 > 0xFFFF) return HfeWriteStatus::TrackTooLarge;
    for (int side = 0; side < 2; ++side) {
      const std::vector<size_t>& list = places[c * 2 + side];
      bytes.assign(n[side], 0);
      marks.assign(MarkBitmapLength(n[side]), 0);
      TrackWriteReport written;
      WriteTrack(disk, list.data(), list.size(), plans[side], bytes.data(), marks.data(),
                 &written);
      rep.ResizedSectors += written.ResizedSectors;
      rep.IdOnlySectors += written.IdOnlySectors;
      cells[side].assign(static_cast<size_t>(span), 0);
      if (encoding[side] != TrackEncoding::Fm) {
        EncodeCells(TrackBytes{bytes.data(), marks.data(), n[side]}, TrackEncoding::Mfm,
                    CellOrder::LsbFirst, cells[side].data());
        continue;
      }
      fm_cells.assign(2 * n[side], 0);
      EncodeCells(TrackBytes{bytes.data(), marks.data(), n[side]}, TrackEncoding::Fm,
                  CellOrder::MsbFirst, fm_cells.data());
      // Cell k of the FM stream is the stream's cell 2k + 1, sent from the
      // low bit: the odd bits of each byte.
      for (size_t i = 0; i < fm_cells.size(); ++i) {
        for (unsigned k = 0; k < 8; ++k) {
          if ((fm_cells[i] >> (7 - k)) & 1) {
            uint8_t& b = cells[side][2 * i + k / 4];
            b = static_cast<uint8_t>(b | 1u << (2 * (k % 4) + 1));
          }
        }
      }
    }
    const size_t block = file.size() / kHfeBlock;
    if (block > 0xFFFF) return HfeWriteStatus::ImageTooLarge;
    StoreU16(h + kHfeBlock + c * kListEntry, static_cast<uint16_t>(block));
    StoreU16(h + kHfeBlock + c * kListEntry + 2, static_cast<uint16_t>(2 * span));
    InterleaveHfeSides(cells[0].data(), cells[1].data(), static_cast<size_t>(span), &file);
    h = file.data();  // the vector may have moved
  }
  std::memcpy(output.Append(file.size()), file.data(), file.size());
  return HfeWriteStatus::Ok;
}

}  // namespace

HfeWriteStatus WriteHfe(const Disk& disk, MemoryStream& output, const HfeWriteOptions& options,
                        HfeWriteReport* report) {
  HfeWriteReport scratch;
  HfeWriteReport& rep = report != nullptr ? *report : scratch;
  const WriteEncodings encodings = EncodingsOf(disk);
  const HfeWriteStatus status = WriteHfeIn(encodings, disk, output, options, rep);
  // A track FM's half as many bytes a turn cannot hold goes in MFM.
  const bool fm = encodings.Main == TrackEncoding::Fm ||
                  encodings.Track0[0] == TrackEncoding::Fm ||
                  encodings.Track0[1] == TrackEncoding::Fm;
  if (fm && status == HfeWriteStatus::TrackTooLarge) {
    return WriteHfeIn(WriteEncodings(), disk, output, options, rep);
  }
  return status;
}

}  // namespace varnok

// --- The table's row ----------------------------------------------------------

namespace varnok {
namespace {

FormatStatus StatusOf(HfeReadStatus status) {
  switch (status) {
    case HfeReadStatus::Ok:
      return FormatStatus::Ok;
    case HfeReadStatus::NotHfe:
      return FormatStatus::NotThisFormat;
    case HfeReadStatus::TruncatedHeader:
    case HfeReadStatus::TruncatedList:
    case HfeReadStatus::TruncatedTrack:
      return FormatStatus::Truncated;
    case HfeReadStatus::OutputTooLarge:
      return FormatStatus::TooLarge;
    case HfeReadStatus::BadGeometry:
      return FormatStatus::Damaged;
  }
  return FormatStatus::Damaged;
}

const char* EncodingName(uint8_t encoding) {
  switch (encoding) {
    case kHfeIsoIbmMfm:
      return "IBM MFM";
    case kHfeAmigaMfm:
      return "Amiga MFM";
    case kHfeIsoIbmFm:
      return "IBM FM";
    case kHfeEmuFm:
      return "emulator FM";
  }
  return "unknown encoding";
}

// "100,000 cells, 16 IDs, every CRC good"; the rates when they are not
// the header's alone, and where the index is when it is not at the start.
std::string TrackText(const HfeTrackReport& t, uint16_t header_rate) {
  std::string text = WithThousands(t.Cells) + " cells" +
                     (t.Encoding != TrackEncoding::Fm ? ""
                      : t.HalfRate                    ? " (FM at half the bit rate)"
                                                      : " (FM)") +
                     ", ";
  if (t.LowRate != t.HighRate) {
    text += "at " + std::to_string(t.LowRate) + "-" + std::to_string(t.HighRate) +
            " kbit/s (mostly " + std::to_string(t.DataRate) + "), ";
  } else if (t.DataRate != header_rate) {
    text += "at " + std::to_string(t.DataRate) + " kbit/s, ";
  }
  if (t.IndexAt != SIZE_MAX && t.IndexAt != 0) {
    text += "index at cell " + WithThousands(t.IndexAt) + ", ";
  }
  if (t.RandomBytes != 0) {
    text += Counted(t.RandomBytes, "random byte", "random bytes") + ", ";
  }
  return text + TallyText(t);
}

// The track-0 alternate encoding of each side where it is on, for the
// header's line: "; track 0 in IBM FM" (on side 0 alone: "on side 0").
std::string Track0Text(const HfeHeader& h) {
  const bool alt0 = h.Track0Side0AltEncoding == 0;
  const bool alt1 = h.Sides > 1 && h.Track0Side1AltEncoding == 0;
  if (!alt0 && !alt1) return std::string();
  if (alt0 && alt1 && h.Track0Side0Encoding == h.Track0Side1Encoding) {
    return std::string("; track 0 in ") + EncodingName(h.Track0Side0Encoding);
  }
  std::string text;
  if (alt0) {
    text += std::string("; track 0 in ") + EncodingName(h.Track0Side0Encoding) + " on side 0";
  }
  if (alt1) {
    text += std::string("; track 0 in ") + EncodingName(h.Track0Side1Encoding) + " on side 1";
  }
  return text;
}

// The header and each track's cells and CRCs, as lines and as facts.
FormatReport HfeFormatReport(const HfeReadReport& r) {
  FormatReport report;
  report.Name = "hfe";
  const HfeHeader& h = r.Header;
  report.WriteProtected = h.WriteAllowed == 0;
  report.Lines.push_back(
      {"hfe",
       std::string("revision ") + (h.Version3 ? "3" : "1") + " (\"" +
           (h.Version3 ? "HXCHFEV3" : "HXCPICFE") + "\"), " + std::to_string(h.Cylinders) +
           " cylinders, " + std::to_string(h.Sides) + " sides, " + EncodingName(h.Encoding) +
           ", " + std::to_string(h.BitRate) + " kbit/s, " + std::to_string(h.Rpm) +
           " RPM, interface mode " + std::to_string(h.InterfaceMode) + Track0Text(h),
       false});
  size_t bad = 0;
  for (const HfeTrackReport& t : r.Tracks) {
    bad += t.BadIds != 0 || t.BadData != 0 || t.CutData != 0 ? 1 : 0;
  }
  report.Lines.push_back(
      {"track CRCs",
       bad == 0 ? "every ID and data field good on " + Counted(r.Tracks.size(), "track", "tracks")
                : Counted(bad, "track", "tracks") + " of " + WithThousands(r.Tracks.size()) +
                      " with bad CRCs (hfe tracks, below)",
       false});
  std::vector<TrackLine> tracks;
  for (const HfeTrackReport& t : r.Tracks)
    tracks.push_back({t.Cylinder, t.Head, TrackText(t, h.BitRate)});
  report.Tracks = TrackRuns(tracks);

  Fact& j = report.Json;
  j.AddNumber("revision", h.Version3 ? 3 : 1);
  j.AddNumber("cylinders", h.Cylinders);
  j.AddNumber("sides", h.Sides);
  j.AddString("encoding", EncodingName(h.Encoding));
  j.AddNumber("bit_rate_kbps", h.BitRate);
  j.AddNumber("rpm", h.Rpm);
  j.AddNumber("interface_mode", h.InterfaceMode);
  // Each side's track-0 alternate encoding, null where it is off.
  Fact& track0 = j.AddArray("track0_encodings");
  const bool alt[2] = {h.Track0Side0AltEncoding == 0, h.Track0Side1AltEncoding == 0};
  const uint8_t alt_encoding[2] = {h.Track0Side0Encoding, h.Track0Side1Encoding};
  for (unsigned side = 0; side < h.Sides && side < 2; ++side) {
    if (alt[side]) {
      track0.AddString(std::string(), EncodingName(alt_encoding[side]));
    } else {
      track0.AddNull(std::string());
    }
  }
  j.AddBool("write_allowed", h.WriteAllowed != 0);
  Fact& list = j.AddArray("tracks");
  for (const HfeTrackReport& t : r.Tracks) {
    Fact& o = list.AddObject();
    o.AddNumber("cylinder", t.Cylinder);
    o.AddNumber("head", t.Head);
    o.AddNumber("cells", t.Cells);
    o.AddBool("fm", t.Encoding == TrackEncoding::Fm);
    o.AddBool("fm_half_rate", t.HalfRate);
    o.AddNumber("ids", t.Sectors);
    o.AddBool("crc_ok", t.BadIds == 0 && t.BadData == 0 && t.CutData == 0);
    o.AddNumber("bad_ids", t.BadIds);
    o.AddNumber("bad_data", t.BadData);
    o.AddNumber("cut_data", t.CutData);
    o.AddNumber("no_data", t.NoData);
    o.AddNumber("deleted", t.Deleted);
    o.AddNumber("random_bytes", t.RandomBytes);
    o.AddNumber("bit_rate_kbps", t.DataRate);
    if (t.IndexAt != SIZE_MAX) {
      o.AddNumber("index_cell", t.IndexAt);
    } else {
      o.AddNull("index_cell");
    }
  }
  return report;
}

void DescribeHfe(const HfeReadReport& r, ReadDetails* details) {
  size_t bad_ids = 0, random = 0, fm = 0, weak = 0;
  for (const HfeTrackReport& t : r.Tracks) {
    bad_ids += t.BadIds;
    random += t.RandomBytes;
    weak += t.WeakSectors;
    fm += t.Encoding == TrackEncoding::Fm ? 1 : 0;
  }
  if (bad_ids != 0) {
    details->Notes.push_back(
        {"bad-id", Counted(bad_ids, "ID field whose CRC does", "ID fields whose CRC do") +
                       " not match, kept as marked sectors"});
  }
  if (random != 0) {
    details->Notes.push_back(
        {"random-bytes", Counted(random, "random (weak) byte", "random (weak) bytes") +
                             " in the tracks' streams, read as cells no controller reads alike"});
  }
  AddDensityAndWeakNotes(fm, 0, weak, details);
}

}  // namespace

int IdentifyHfeRow(const uint8_t* image, size_t size) {
  return ScoreOfSureness(IdentifyHfe(image, size));
}

FormatStatus ReadHfeRow(const uint8_t* image, size_t size, const ReadOptions&, Disk* disk,
                        ReadDetails* details) {
  *details = ReadDetails();
  if (size == 0) {
    details->Problem = "empty file";
    return FormatStatus::NotThisFormat;
  }
  HfeReadReport r;
  const HfeReadStatus status = ReadHfe(image, size, HfeReadOptions(), disk, &r);
  const bool header = status != HfeReadStatus::NotHfe && status != HfeReadStatus::TruncatedHeader;
  if (header) {
    DescribeHfe(r, details);
    details->Report = HfeFormatReport(r);
  }
  if (status == HfeReadStatus::Ok) return FormatStatus::Ok;
  details->Problem = HfeReadStatusText(status);
  details->Partial = header;
  return StatusOf(status);
}

// MFM tracks (FM for a disk of FM tracks alone) at 250 kbit/s and 300 RPM,
// as a Beta Disk interface's drive turns; what they cannot hold are the
// losses.
FormatStatus WriteHfeRow(const Disk& disk, MemoryStream& output, WriteDetails* details) {
  *details = WriteDetails();
  if (!HasSectors(disk, details)) return FormatStatus::DoesNotFit;
  const SizeSurvey sizes = SurveySizes(disk);
  Disk sized;
  if (sizes.Differ) sized = WithCodeSizes(disk);
  HfeWriteReport report;
  const HfeWriteStatus status =
      WriteHfe(sizes.Differ ? sized : disk, output, HfeWriteOptions(), &report);
  if (status != HfeWriteStatus::Ok) {
    details->Problem = HfeWriteStatusText(status);
    return FormatStatus::TooLarge;
  }
  if (report.IdOnlySectors != 0) {
    details->Losses.push_back(Counted(report.IdOnlySectors, "sector", "sectors") +
                              " of size code 8 or above would be written without a data field");
  }
  if (sizes.Resized != 0) details->Losses.push_back(ResizedLoss(sizes.Resized));
  AddDescriptionLoss(disk, &details->Losses);
  AddModelLosses(disk, kHfeHolds | (report.OwnEncodings ? uint32_t{kHoldsFm} : 0u), &details->Losses);
  return FormatStatus::Ok;
}

}  // namespace varnok
