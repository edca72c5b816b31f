// The tally of what a decode of one track's bytes found, which the UDI and
// HFE readers report per track, and its text.
#pragma once

#include <cstdint>
#include <string>

#include "track/track.h"

namespace varnok {

struct TrackTally {
  uint16_t Sectors = 0;  // ID fields with a good CRC
  uint16_t BadIds = 0;   // ID fields whose CRC does not match (kept, kMarkIdCrcError)
  uint16_t BadData = 0;  // data fields whose CRC does not match (kMarkCrcError)
  uint16_t NoData = 0;   // IDs without a data field (kMarkNoData)
  uint16_t CutData = 0;  // data fields the track's end cuts (kMarkCrcError)
  uint16_t Deleted = 0;  // deleted-data marks
};

// Counts a sector found on the track: one whose ID's CRC is wrong as that
// alone, others by their data field.
void CountFound(const FoundSector& found, TrackTally* tally);

// "16 IDs, every CRC good", "15 IDs, 1 bad data CRC, 1 bad ID CRC", or
// "unformatted (no IDs)".
std::string TallyText(const TrackTally& tally);

}  // namespace varnok
