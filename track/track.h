// Tracks at the byte level, as a floppy controller's data separator gives
// them: finding address marks, decoding sectors with both CRCs, planning a
// track's gaps and writing its sectors, in FM (single density) and MFM
// (double density). Image formats that keep whole tracks (UDI, HFE) read
// and write through these; cells.h turns the bytes into bit cells and back.
//
// A track is its bytes and, for each, a bit that says it was recorded with
// clock bits missing: a mark byte that ordinary data cannot produce. MFM
// precedes every address mark with three such A1 bytes (C2 before the index
// mark) and writes the mark byte itself normally; FM records the mark byte
// itself with missing clocks (clock C7; D7 for the index mark FC).
//
//   ID field:   [sync] FE C H R N CRC-hi CRC-lo
//   data field: [sync] FB (F8, F9: deleted; FA as FB) data CRC-hi CRC-lo
//
// The CRC is CRC-CCITT (track/crc.h) from 0xFFFF over the mark and the
// field; in MFM it first takes the three A1 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk/disk.h"

namespace varnok {

constexpr uint8_t kMfmSyncByte = 0xA1;   // written with a missing clock before MFM marks
constexpr uint8_t kMfmIndexSync = 0xC2;  // written with a missing clock before the MFM index mark
constexpr uint8_t kIndexAddressMark = 0xFC;
constexpr uint8_t kIdAddressMark = 0xFE;
constexpr uint8_t kDataAddressMark = 0xFB;
constexpr uint8_t kDeletedDataMark = 0xF8;  // F8 and F9 are deleted data; F8 is what controllers write

// True for the data marks F8-FB.
constexpr bool IsDataAddressMark(uint8_t mark) { return mark >= 0xF8 && mark <= 0xFB; }

// The bytes of a mark-bit map of a track of length bytes: one bit a byte,
// low bit first.
constexpr size_t MarkBitmapLength(size_t length) { return (length + 7) / 8; }

// One track's bytes, and the map of its mark bytes.
struct TrackBytes {
  const uint8_t* Bytes = nullptr;
  const uint8_t* Marks = nullptr;  // MarkBitmapLength(Length) bytes
  size_t Length = 0;
};

inline bool IsMarkByte(const TrackBytes& track, size_t i) {
  return ((track.Marks[i >> 3] >> (i & 7)) & 1) != 0;
}

// The CRC register after the preset and three A1 sync bytes, where every
// MFM field's CRC starts.
uint16_t CrcAfterMfmSync();

struct FindOptions {
  // Which marks to look for: MFM's (after A1 sync bytes), FM's (the mark
  // byte itself), or both (Mixed).
  TrackEncoding Encoding = TrackEncoding::Mfm;
  // Data field lengths as a WD1793 reads them, 128 << (N & 3); otherwise
  // 128 << N for N up to 7, and no data field for larger N.
  bool ControllerSizes = false;
  // Also give data fields that no ID field before them claims, as sectors
  // marked kMarkNoId whose ID is all zeros.
  bool DataWithoutId = false;
};

// One sector found on a track: its ID field and, when one follows within
// the controller's window, its data field.
struct FoundSector {
  size_t MarkAt = 0;  // of the ID's mark byte; of the data mark when kMarkNoId
  uint8_t Cylinder = 0;
  uint8_t Head = 0;
  uint8_t Number = 0;
  uint8_t SizeCode = 0;
  // kMarkIdCrcError, kMarkNoId, kMarkNoData, kMarkDeleted, kMarkCrcError
  // (also for a data field the track's end cuts).
  uint8_t Marks = 0;
  TrackEncoding Encoding = TrackEncoding::Mfm;  // of the ID's mark (Fm or Mfm)
  bool IdCut = false;     // the track ends inside the ID field: the last find of the track
  uint8_t DataMark = 0;   // F8-FB; 0 without a data field
  size_t DataAt = 0;      // of the first data byte
  uint32_t Size = 0;      // bytes of data the size code gives
  size_t Present = 0;     // of them, before the track's end: Size unless the end cuts the field
  bool DataCut = false;   // the track ends inside the data field or its CRC (kMarkCrcError)
};

// Where a scan of one track stands; start with a fresh one.
struct TrackScan {
  size_t Position = 0;
  size_t Claimed = 0;  // one past the data mark of the last ID found; 0: none
  bool Done = false;
};

// Finds the next sector of the track after the scan's position, in track
// order: every ID address mark (an FE) and the first data mark within 43
// bytes after it in MFM, 30 in FM, before any other ID mark. An ID whose
// CRC does not match is given with kMarkIdCrcError (and its data, if any,
// with the CRC of that); an ID cut by the track's end is given with IdCut
// and ends the scan. False when the track holds no more.
bool FindNextSector(const TrackBytes& track, const FindOptions& options, TrackScan* scan,
                    FoundSector* found);

// --- Writing -----------------------------------------------------------------

struct TrackLayoutOptions {
  TrackEncoding Encoding = TrackEncoding::Mfm;  // Fm or Mfm
  // Bytes of a track: 6,250 for double density at 250 kbit/s and 300 rpm,
  // 3,125 for single density.
  size_t Length = 6250;
  // Write sectors marked kMarkNoId as a data field alone, as they were
  // found; otherwise with an ID field.
  bool DataWithoutId = false;
};

// The gaps of one track as written: gap 4a, the index mark and gap 1 when
// they fit (else a short gap), then per sector sync, ID, gap 2, sync, data
// field, gap 3, and gap 4b to the end.
struct TrackPlan {
  TrackEncoding Encoding = TrackEncoding::Mfm;
  bool DataWithoutId = false;
  uint64_t Length = 0;    // bytes: the options' length, or more when the sectors need it
  bool IndexMark = true;  // the long gap and the index mark before the first sector
  size_t Gap3 = 0;
};

// The data field's length a sector is written with: 128 << N for size codes
// 0-7, none (an ID alone) for larger codes and for kMarkNoData.
uint32_t WrittenDataSize(const Sector& sector);

// Plans the track of the sectors (indexes of disk.Sectors) to fit the
// options' length: gap 3 as controllers format (by the largest size code)
// and shrunk to fit; the index mark left out when even a short gap 3 does
// not fit, and the track made longer only when the sectors need it.
TrackPlan PlanTrack(const Disk& disk, const size_t* sectors, size_t count,
                    const TrackLayoutOptions& options);

// What a write did to sectors it could not write as they are.
struct TrackWriteReport {
  size_t ResizedSectors = 0;  // data of another Size than 128 << N: cut or padded with zeros
  size_t IdOnlySectors = 0;   // size codes above 7, written without a data field
};

// Writes the planned track: plan.Length bytes at bytes and its mark bitmap
// at marks. The ID of a sector marked kMarkIdCrcError gets a wrong CRC, so
// does the data of kMarkCrcError; kMarkDeleted writes F8, otherwise FB.
// Without sectors the track is unformatted: gap bytes alone.
void WriteTrack(const Disk& disk, const size_t* sectors, size_t count, const TrackPlan& plan,
                uint8_t* bytes, uint8_t* marks, TrackWriteReport* report);

}  // namespace varnok
