#include "tools/fdi/trdos_image.h"


#include "io/file_stream.h"
#include "report/image_format.h"
#include "tools/fdi/output.h"
#include "report/text.h"

namespace varnok::fdi {
using namespace ::varnok::report;

int OpenTrdosImage(const Console& console, const std::string& path, TrdosImage* image) {
  TrdosImage& m = *image;
  m.Path = path;
  if (!ReadInput(console, path, m.File)) return kExitUsage;
  const std::string why = ReadTrdosDisk(path, m.File.Data(), m.File.Size(), &m);
  if (!why.empty()) {
    Complain(console, path, why);
    return kExitBad;
  }
  return kExitOk;
}

int CheckImageEditable(const Console& console, TrdosImage& image) {
  std::string stale;
  const std::string refusal = EditRefusal(image, &stale);
  if (!refusal.empty()) {
    Complain(console, image.Path, refusal);
    return kExitBad;
  }
  // An edit writes the system sector with the counters the catalogue proves.
  if (!stale.empty()) Warn(console, image.Path, "stale counters set from the catalogue: " + stale);
  return kExitOk;
}

int WriteTrdosImage(const Console& console, TrdosImage& image) {
  MemoryStream out;
  const std::string refusal = WriteEditedDisk(image, image.File.Data(), image.File.Size(), &out);
  if (!refusal.empty()) {
    Complain(console, image.Path, refusal);
    return kExitBad;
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
