// What ls shows of a TR-DOS disk: its catalogue as a table and as JSON.
#pragma once

#include <string>
#include <vector>

#include "formats/format.h"
#include "listings/basic.h"
#include "listings/kind.h"
#include "trdos/volume.h"

namespace varnok::report {

// What the file probably is, from its bytes when they can be read (a BASIC
// program's autostart line is in them), else from its entry alone.
FileGuess GuessOf(const TrdosVolume& volume, const CatalogueEntry& entry);

// ls's table: a line per file, then "N files, N sectors; N free; label ...".
std::string LsText(const TrdosVolume& volume, const TrdosCatalogue& catalogue);

// ls --json of the image, its name as given under "path" as in every
// command's JSON, ending with a newline.
std::string LsJson(const std::string& image, const ImageFormat& format, const TrdosVolume& volume,
                   const TrdosCatalogue& catalogue, const std::vector<TrdosProblem>& problems);

// ls --json of an image without a catalogue to show: not_trdos (why it is
// no TR-DOS disk) or error (why it could not be read), and its format when
// known.
std::string LsJsonWithout(const std::string& image, const ImageFormat* format,
                          const std::string& not_trdos, const std::string& error);

// basic's text: "NAME.B: BASIC program, N bytes, ..." and the listing's
// lines.
std::string BasicText(const CatalogueEntry& entry, const BasicListing& listing);

}  // namespace varnok::report
