#include "tools/fdi/trdos_image.h"

#include <cstring>

#include "io/file_stream.h"
#include "report/fdi_inspect.h"
#include "report/image_format.h"
#include "tools/fdi/output.h"
#include "report/text.h"

namespace varnok::fdi {
using namespace ::varnok::report;

int OpenTrdosImage(const Console& console, const std::string& path, TrdosImage* image) {
  TrdosImage& m = *image;
  m.Path = path;
  if (!ReadInput(console, path, m.File)) return kExitUsage;
  const IdentifiedImage id = IdentifyImage(path, m.File.Data(), m.File.Size());
  m.Format = id.Format;
  if (m.Format == nullptr) {
    Complain(console, path, "not " + ImageNoun(FormatNames(" or ")));
    return kExitBad;
  }
  ReadDetails details;
  const FormatStatus status =
      m.Format->Read(m.File.Data(), m.File.Size(), ReadOptions(), &m.Layout, &details);
  if (status != FormatStatus::Ok) {
    Complain(console, path, ReadFailure(*m.Format, status, details.Problem));
    return kExitBad;
  }
  m.Losses = details.Losses;
  if (details.Fdi) m.Trailing = static_cast<size_t>(FdiTrailingBytes(*details.Fdi, m.File.Size()));
  OpenTrdos(m.Layout, &m.Volume);
  std::string why;
  const TrdosStatus read = ReadCatalogue(m.Volume, &m.Catalogue, &why);
  if (!HoldsTrdos(read, m.Catalogue)) {
    m.NotTrdos = why;
    Complain(console, path, "not a TR-DOS disk: " + why);
    return kExitBad;
  }
  return kExitOk;
}

int CheckImageEditable(const Console& console, TrdosImage& image) {
  if (image.Format->Write == nullptr) {
    Complain(console, image.Path,
             std::string("cannot be edited: there is no writer of ") + image.Format->Name);
    return kExitBad;
  }
  if (!image.Losses.empty()) {
    Complain(console, image.Path, "not edited: the image does not read whole: " + image.Losses[0]);
    return kExitBad;
  }
  std::string why;
  TrdosCatalogue catalogue;
  if (CheckEditable(image.Volume, &catalogue, &why) != TrdosStatus::Ok) {
    Complain(console, image.Path, "not edited: " + why);
    return kExitBad;
  }
  // An edit writes the system sector with the counters the catalogue proves.
  std::string stale;
  for (const TrdosProblem& p : CheckCatalogue(catalogue)) {
    if (p.Counter) stale += (stale.empty() ? "" : "; ") + p.Text;
  }
  if (!stale.empty()) Warn(console, image.Path, "stale counters set from the catalogue: " + stale);
  return kExitOk;
}

int WriteTrdosImage(const Console& console, TrdosImage& image) {
  // An SCL archive keeps no deleted files nor their places.
  if (image.Format->Name == std::string("SCL")) {
    std::string why;
    if (CompactTrdos(image.Layout, &why) != TrdosStatus::Ok) {
      Complain(console, image.Path, "not edited: " + why);
      return kExitBad;
    }
  }
  MemoryStream out;
  WriteDetails details;
  if (image.Format->Write(image.Layout, out, &details) != FormatStatus::Ok) {
    Complain(console, image.Path,
             std::string("not edited: cannot be written as ") + image.Format->Name + ": " +
                 details.Problem);
    return kExitBad;
  }
  if (!details.Losses.empty()) {
    Complain(console, image.Path, "not edited: the image would not keep everything: " +
                                      details.Losses[0]);
    return kExitBad;
  }
  if (image.Trailing != 0 && image.Trailing <= image.File.Size()) {
    std::memcpy(out.Append(image.Trailing), image.File.Data() + image.File.Size() - image.Trailing,
                image.Trailing);
  }
  const FileStatus status = ReplaceFileContents(image.Path.c_str(), out.Data(), out.Size());
  if (status != FileStatus::Ok) {
    Complain(console, image.Path, std::string("cannot write: ") + FileStatusText(status));
    return kExitUsage;
  }
  Print(console.Out, "%s: %s image, %s bytes\n", image.Path.c_str(), image.Format->Name,
               WithThousands(out.Size()).c_str());
  return kExitOk;
}

void SayCatalogueProblems(const Console& console, const TrdosImage& image, bool every) {
  const std::vector<TrdosProblem> problems = CheckCatalogue(image.Catalogue);
  if (every || problems.size() == 1) {
    for (const TrdosProblem& p : problems) Warn(console, image.Path, p.Text);
  } else if (!problems.empty()) {
    Warn(console, image.Path,
         "the catalogue has " + Counted(problems.size(), "problem", "problems") + " (first: " +
             problems.front().Text + "); --warnings or fdi ls shows them all");
  }
}

std::string MatchesMany(const std::vector<CatalogueEntry>& entries,
                        const std::vector<size_t>& indexes) {
  std::string list;
  for (const size_t i : indexes) {
    list += (list.empty() ? "#" : ", #") + std::to_string(i) + " " + DisplayName(entries[i]);
  }
  return "matches " + Counted(indexes.size(), "file", "files") + " (" + list +
         "); name one by its number";
}

int ExitFor(TrdosStatus status) {
  return status == TrdosStatus::BadName || status == TrdosStatus::LabelTooLong ||
                 status == TrdosStatus::LabelNotPrintable
             ? kExitUsage
             : kExitBad;
}

}  // namespace varnok::fdi
