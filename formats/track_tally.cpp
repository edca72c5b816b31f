#include "formats/track_tally.h"

#include <vector>

#include "bytes/text.h"

namespace varnok {

void CountFound(const FoundSector& f, TrackTally* t) {
  if ((f.Marks & kMarkIdCrcError) != 0) {
    ++t->BadIds;
    return;
  }
  ++t->Sectors;
  if ((f.Marks & kMarkNoData) != 0) {
    ++t->NoData;
    return;
  }
  if ((f.Marks & kMarkDeleted) != 0) ++t->Deleted;
  if (f.DataCut) {
    ++t->CutData;
  } else if ((f.Marks & kMarkCrcError) != 0) {
    ++t->BadData;
  }
}

std::string TallyText(const TrackTally& t) {
  if (t.Sectors == 0 && t.BadIds == 0) return "unformatted (no IDs)";
  std::string text = Counted(t.Sectors, "ID", "IDs");
  std::vector<std::string> parts;
  if (t.BadData != 0) parts.push_back(Counted(t.BadData, "bad data CRC", "bad data CRCs"));
  if (t.CutData != 0) {
    parts.push_back(Counted(t.CutData, "data field", "data fields") + " cut by the track's end");
  }
  if (t.NoData != 0) parts.push_back(Counted(t.NoData, "ID", "IDs") + " without data");
  if (t.BadIds != 0) parts.push_back(Counted(t.BadIds, "bad ID CRC", "bad ID CRCs"));
  if (parts.empty()) {
    text += ", every CRC good";
  } else {
    for (const std::string& p : parts) text += ", " + p;
  }
  if (t.Deleted != 0) text += ", " + Counted(t.Deleted, "deleted-data mark", "deleted-data marks");
  return text;
}

}  // namespace varnok
