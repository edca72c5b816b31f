/*
 * Turns track bytes into clock and data cells and back. Encoding goes byte by byte through
 * ByteCells and carries the last data bit into the next byte, because an MFM clock depends on it.
 * Decoding slides a 16-cell window along the stream and lets a sync pattern restart the byte
 * boundary wherever it turns up. In between, 16 cells are held with the first in the high bit, and
 * CellOrder matters just where cells meet memory.
 */
#include "track/cells.h"

namespace varnok {
namespace {

constexpr uint16_t kMfmA1Sync = 0x4489;
constexpr uint16_t kMfmC2Sync = 0x5224;
constexpr uint8_t kFmMarkClock = 0xC7;
constexpr uint8_t kFmIndexClock = 0xD7;

// The data bits of 16 cells: the odd cells.
uint8_t DataOf(uint16_t cells) {
  // Clocks are dropped unchecked: 0x4489 gives A1, and so does 0x44A9, the same byte with its full
  // clocks.
  unsigned v = 0;
  for (int bit = 7; bit >= 0; --bit) v = (v << 1) | ((cells >> (2 * bit)) & 1);
  return static_cast<uint8_t>(v);
}

// 16 cells of clock and data bytes, interleaved clock first.
uint16_t Interleave(uint8_t clock, uint8_t data) {
  unsigned v = 0;
  for (int bit = 7; bit >= 0; --bit) {
    v = (v << 2) | (((clock >> bit) & 1u) << 1) | ((data >> bit) & 1u);
  }
  return static_cast<uint16_t>(v);
}

// The FM cells of each mark byte, found whatever the alignment.
struct FmMark {
  uint16_t Cells;
  uint8_t Value;
};
const FmMark kFmMarks[] = {
    {Interleave(kFmMarkClock, 0xFE), 0xFE}, {Interleave(kFmMarkClock, 0xFB), 0xFB},
    {Interleave(kFmMarkClock, 0xFA), 0xFA}, {Interleave(kFmMarkClock, 0xF9), 0xF9},
    {Interleave(kFmMarkClock, 0xF8), 0xF8}, {Interleave(kFmIndexClock, 0xFC), 0xFC},
};

bool CellAt(const uint8_t* cells, size_t i, CellOrder order) {
  const unsigned shift = order == CellOrder::MsbFirst ? 7 - (i & 7) : (i & 7);
  return ((cells[i >> 3] >> shift) & 1) != 0;
}

void Append(DecodedTrack* track, uint8_t value, bool mark) {
  const size_t i = track->Bytes.size();
  // The size is read before the push, so bytes 0, 8, 16 and so on open a new bitmap byte.
  if ((i & 7) == 0) track->Marks.push_back(0);
  track->Bytes.push_back(value);
  if (mark) track->Marks.back() = static_cast<uint8_t>(track->Marks.back() | (1u << (i & 7)));
}

}  // namespace

uint16_t ByteCells(uint8_t value, bool mark, bool prev_bit, TrackEncoding encoding) {
  if (encoding == TrackEncoding::Fm) {
    const uint8_t clock = !mark ? 0xFF : value == kIndexAddressMark ? kFmIndexClock : kFmMarkClock;
    return Interleave(clock, value);
  }
  unsigned clock = 0;
  bool prev = prev_bit;
  for (int bit = 7; bit >= 0; --bit) {
    const bool b = ((value >> bit) & 1) != 0;
    clock = (clock << 1) | (!prev && !b ? 1u : 0u);
    prev = b;
  }
  uint16_t cells = Interleave(static_cast<uint8_t>(clock), value);
  // A1 has clocks 0x0E and so cells 0x44A9; clearing 0x0020 gives 0x4489. Its first data bit is 1,
  // so prev_bit cannot change the pattern.
  if (mark && value == kMfmSyncByte) cells &= static_cast<uint16_t>(~0x0020);  // the clock before bit 2
  // C2 goes from 0x52A4 to 0x5224.
  if (mark && value == kMfmIndexSync) cells &= static_cast<uint16_t>(~0x0080);  // before bit 3
  return cells;
}

void EncodeCells(const TrackBytes& track, TrackEncoding encoding, CellOrder order, uint8_t* cells) {
  bool prev = false;
  for (size_t i = 0; i < track.Length; ++i) {
    const uint8_t value = track.Bytes[i];
    const uint16_t c = ByteCells(value, IsMarkByte(track, i), prev, encoding);
    prev = (value & 1) != 0;
    uint8_t hi = static_cast<uint8_t>(c >> 8);
    uint8_t lo = static_cast<uint8_t>(c);
    // Bits turn round within each byte while hi still comes first: a sync A1 is stored as 22 91
    // instead of 44 89.
    if (order == CellOrder::LsbFirst) {
      const auto reverse = [](uint8_t b) {
        b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
        b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
        return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
      };
      hi = reverse(hi);
      lo = reverse(lo);
    }
    cells[2 * i] = hi;
    cells[2 * i + 1] = lo;
  }
}

void DecodeCells(const uint8_t* cells, size_t count, TrackEncoding encoding, CellOrder order,
                 DecodedTrack* track, std::vector<size_t>* ends) {
  track->Bytes.clear();
  track->Marks.clear();
  if (ends != nullptr) ends->clear();
  track->Bytes.reserve(count / 16 + 1);
  track->Marks.reserve(count / 128 + 1);
  const bool fm = encoding == TrackEncoding::Fm;
  uint32_t window = 0;  // the last cells, the newest in the low bit
  size_t since = 0;     // cells since the last byte ended
  for (size_t i = 0; i < count; ++i) {
    window = (window << 1) | (CellAt(cells, i, order) ? 1u : 0u);
    ++since;
    const auto cells16 = static_cast<uint16_t>(window);
    // Before 16 cells have come in, the upper bits of the window are its initial zeros and must
    // not be matched.
    if (i >= 15) {
      if (!fm && cells16 == kMfmA1Sync) {
        Append(track, kMfmSyncByte, true);
        if (ends != nullptr) ends->push_back(i + 1);
        // The sync may overlap the byte before it: with since at 5, the two ends lie 5 cells apart
        // and share 11 cells.
        since = 0;
        continue;
      }
      if (fm) {
        bool found = false;
        for (const FmMark& m : kFmMarks) {
          if (cells16 == m.Cells) {
            Append(track, m.Value, true);
            if (ends != nullptr) ends->push_back(i + 1);
            found = true;
            break;
          }
        }
        if (found) {
          since = 0;
          continue;
        }
      }
    }
    // Fewer than 16 cells left over at the end make no byte.
    if (since == 16) {
      Append(track, DataOf(cells16), !fm && cells16 == kMfmC2Sync);
      if (ends != nullptr) ends->push_back(i + 1);
      since = 0;
    }
  }
}

}  // namespace varnok
