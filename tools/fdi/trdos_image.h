// A TR-DOS image as the file commands read it and write it back: the file's
// bytes, the format the table takes it for, the disk and its catalogue.
#pragma once

#include <string>

#include "bytes/byte_stream.h"
#include "disk/disk.h"
#include "formats/format.h"
#include "report/trdos_disk.h"
#include "tools/fdi/commands.h"
#include "trdos/volume.h"

namespace varnok::fdi {

// The disk as report's TrdosDisk holds it, with the file it was read from.
struct TrdosImage : report::TrdosDisk {
  std::string Path;
  MemoryStream File;  // the disk's sectors point into it
};

// Reads the image and its TR-DOS catalogue; on failure complains and gives
// the exit status (2 for a file that cannot be read, 1 for one that is no
// TR-DOS image), else kExitOk.
int OpenTrdosImage(const Console& console, const std::string& path, TrdosImage* image);

// Refuses an edit, with the reason, of an image whose format has no writer,
// whose read lost something or whose catalogue is damaged; kExitOk when it
// may be edited.
int CheckImageEditable(const Console& console, TrdosImage& image);

// Writes the edited disk over the image, in its format, through the
// all-or-nothing file replacement; the exit status. The image is left as it
// was when the format cannot write the disk whole.
int WriteTrdosImage(const Console& console, TrdosImage& image);

// " matches 3 files (#2 boot.B, #5 boot.B, #9 boot.C); name one by its
// number": what a name that picks several of the files says.
std::string MatchesMany(const std::vector<CatalogueEntry>& entries,
                        const std::vector<size_t>& indexes);

// The catalogue's problems as warnings: every one, or (for a command on
// one file) a line that counts them and says where they are shown.
void SayCatalogueProblems(const Console& console, const TrdosImage& image, bool every);

// The status a failed TR-DOS edit gives: 2 for a name the user spelled
// badly, else 1.
int ExitFor(TrdosStatus status);

}  // namespace varnok::fdi
