// Taking files off a TR-DOS volume: what is there comes off, nothing is
// invented. Every file whose sectors the image holds is made whole in its
// container; a file with sectors missing is made of the sectors before the
// first missing one only when the part is asked for (its name says so), and
// otherwise left out, as is a file outside the disk, each with its reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "containers/files.h"
#include "trdos/volume.h"

namespace varnok {

struct ExtractRequest {
  Container As = Container::Hobeta;
  std::vector<std::string> Names;  // patterns (MatchesTrdosName); none: every file
  bool Deleted = false;            // deleted files too (their first name byte '_')
  bool Partial = false;            // the part of a file with sectors missing
};

enum class ExtractOutcome {
  Whole,    // every sector of the file
  Partial,  // the sectors before the first missing one
  LeftOut,  // nothing: Reason says why
};

struct ExtractedFile {
  CatalogueEntry Entry;  // as the catalogue has it
  std::string Name;      // DisplayName of the entry
  // The file's name on the host ("NAME.$B", "NAME.partial.$B"); empty when left out.
  std::string HostName;
  ExtractOutcome Outcome = ExtractOutcome::Whole;
  std::vector<uint8_t> Bytes;  // the container's bytes; empty when left out
  // Partial or LeftOut: why ("sector 3 of 9 (track 2 sector 5) is not in
  // the image"); Whole: empty.
  std::string Reason;
  // Raw and TAP of a file whose sectors hold more than its length says: one
  // sentence saying that every sector was kept; else empty.
  std::string Note;
};

// The files the request picks, in catalogue order, each with its outcome.
std::vector<ExtractedFile> ExtractTrdosFiles(const TrdosVolume& volume,
                                             const TrdosCatalogue& catalogue,
                                             const ExtractRequest& request);

// What became of the file, as one line says it: "NAME: not written: REASON"
// when left out, else "NAME, 1,234 bytes" with "; partial: ..." and the note.
std::string ExtractedText(const ExtractedFile& file);

// The patterns of the request that pick no file (deleted ones only with
// Deleted), in their order.
std::vector<std::string> UnmatchedNames(const TrdosCatalogue& catalogue,
                                        const ExtractRequest& request);

}  // namespace varnok
