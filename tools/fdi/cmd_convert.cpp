// convert, normalize, new and preview: the commands that write an image.
#include <algorithm>
#include <filesystem>
#include <new>
#include <set>
#include <system_error>
#include <vector>

#include "formats/format.h"
#include "formats/trd.h"
#include "preview/preview.h"
#include "tools/fdi/check.h"
#include "tools/fdi/commands.h"
#include "report/fdi_inspect.h"
#include "report/image_format.h"
#include "report/json.h"
#include "tools/fdi/output.h"
#include "tools/fdi/parallel.h"
#include "tools/fdi/platform.h"
#include "report/plugin.h"
#include "report/text.h"
#include "trdos/volume.h"

namespace varnok::fdi {
namespace {

namespace fs = std::filesystem;

// Refuses, unless forced, a conversion that would change what losses name.
bool AcceptLosses(const Console& console, const std::string& subject,
                  const std::vector<std::string>& losses, bool force) {
  if (losses.empty()) return true;
  for (const std::string& loss : losses) {
    Complain(console, subject, (force ? "changed (--force): " : "cannot keep everything: ") + loss);
  }
  if (force) return true;
  Complain(console, subject, "not written; --force writes it all the same");
  return false;
}

// The format of the output: --to, else OUT's extension.
const ImageFormat* OutputFormat(const Console& console, const std::string& to,
                                const std::string& out) {
  const ImageFormat* format = to.empty() ? FormatOfName(out) : FormatByName(to);
  if (format != nullptr) return format;
  Complain(console, out,
           to.empty() ? "cannot tell the output format from the name; give --to"
                      : "unknown format " + to + "; use " + FormatNames(" or ", true));
  return nullptr;
}

// Writes the disk in the format; complains and gives the exit status on
// failure or refused losses.
int BuildOutput(const Console& console, const std::string& subject, const Disk& disk,
                const ImageFormat& to, bool force, MemoryStream& out) {
  if (to.Write == nullptr) {
    Complain(console, subject, std::string("cannot be written: there is no writer of ") + to.Name);
    return kExitBad;
  }
  WriteDetails details;
  if (to.Write(disk, out, &details) != FormatStatus::Ok) {
    Complain(console, subject,
             std::string("cannot be written as ") + to.Name + ": " + details.Problem);
    return kExitBad;
  }
  return AcceptLosses(console, subject, details.Losses, force) ? kExitOk : kExitBad;
}

// "TRD image, 160 tracks", "FDI image".
std::string Describe(const ImageFormat& format, const MemoryStream& bytes) {
  std::string what = std::string(format.Name) + " image";
  if (format.TrackBytes != 0) {
    what += ", " + Counted(bytes.Size() / format.TrackBytes, "track", "tracks");
  }
  return what;
}

// Whether the format's images are archives of files, which keep no disk label.
bool IsArchive(const ImageFormat& format) { return &format == FormatByName("scl"); }

// Checks the label as a label; complains, blaming --label, when it is none.
bool LabelIsSound(const Console& console, const std::string& text) {
  uint8_t label[8];
  const TrdosStatus status = MakeLabel(text, label);
  if (status == TrdosStatus::Ok) return true;
  Complain(console, "--label", TrdosStatusText(status));
  return false;
}

// Converts options.In to options.Out; with built set, the output's bytes go
// there instead of to the file.
int Convert(const Console& console, const ConvertOptions& options, MemoryStream* built = nullptr) {
  const ImageFormat* to = OutputFormat(console, options.To, options.Out);
  if (to == nullptr) return kExitUsage;
  const bool labelled = !options.Label.empty();
  if (labelled && !LabelIsSound(console, options.Label)) return kExitUsage;
  if (labelled && IsArchive(*to)) {
    Complain(console, "--label",
             std::string("cannot be set: ") + ImageNoun(to->Name) + " keeps no disk label");
    return kExitUsage;
  }
  if (!OutputIsNotInput(console, options.In, options.Out)) return kExitUsage;
  if (!NameFitsFormat(console, options.Out, *to, options.Force)) return kExitUsage;
  if (!MayReplace(console, options.Out, options.Force)) return kExitUsage;
  MemoryStream file;
  if (!ReadInput(console, options.In, file)) return kExitUsage;
  const IdentifiedImage image = IdentifyImage(options.In, file.Data(), file.Size());
  if (image.Format == nullptr) {
    Complain(console, options.In, "not " + ImageNoun(FormatNames(" or ")));
    return kExitBad;
  }
  if (image.Disagree()) {
    Complain(console, options.In,
             std::string("read as ") + image.Format->Name + ", though " + NameNote(image));
  }
  ReadOptions read;
  read.Label = options.Label;
  Disk disk;
  ReadDetails details;
  const FormatStatus status = image.Format->Read(file.Data(), file.Size(), read, &disk, &details);
  if (status != FormatStatus::Ok) {
    Complain(console, options.In, ReadFailure(*image.Format, status, details.Problem));
    return kExitBad;
  }
  // Only a disk built from an archive's files takes a label; any other
  // keeps the one it has.
  if (labelled && !details.Archive) {
    Complain(console, "--label",
             "cannot be set: only a disk made from an archive's files takes a label, and " +
                 ShowPath(options.In) + " is " + ImageNoun(image.Format->Name));
    return kExitUsage;
  }
  for (const FormatNote& note : details.Notes) {
    if (note.Kind == kTrdGeometryNote) Complain(console, options.In, note.Text);
  }
  std::vector<std::string> losses = details.Losses;
  if (details.Fdi) {
    const uint64_t trailing = FdiTrailingBytes(*details.Fdi, file.Size());
    if (trailing != 0) {
      losses.push_back(Counted(trailing, "byte", "bytes") +
                       " after the image's last data would be left out");
    }
  }
  if (!AcceptLosses(console, options.In, losses, options.Force)) return kExitBad;
  MemoryStream out;
  const int status_built = BuildOutput(console, options.Out, disk, *to, options.Force, out);
  if (status_built != kExitOk) return status_built;
  if (built != nullptr) {
    *built = std::move(out);
    return kExitOk;
  }
  return WriteOutput(console, options.Out, Describe(*to, out).c_str(), out.Data(), out.Size());
}

// One image of a batch: where it comes from and goes, and how it went.
struct BatchItem {
  std::string In, Out;
  int Status = kExitOk;
  std::vector<std::string> Said;
  uint64_t Bytes = 0;  // written
};

// The output's name under the folder: the input's path below the folder it
// was found in (or its name, when named itself), with the format's extension.
std::string OutputName(const std::string& out_dir, const fs::path& relative,
                       const ImageFormat& to) {
  fs::path name = relative;
  name.replace_extension(PathOf(std::string(".") + to.Extensions[0]));
  return Utf8Of(PathOf(out_dir) / name);
}

int ConvertBatch(const Console& console, const ConvertOptions& options) {
  const ImageFormat* to = FormatByName(options.To);
  if (options.To.empty() || to == nullptr) {
    Complain(console, "--to", "converting many images at once (-C) needs the format: give --to");
    return kExitUsage;
  }
  if (to->Write == nullptr) {
    Complain(console, "--to", std::string("there is no writer of ") + to->Name);
    return kExitUsage;
  }
  // The inputs, each with its output; an output that two inputs would give
  // is refused for the later one.
  std::vector<BatchItem> items;
  std::vector<PathProblem> problems;
  std::set<std::string> taken;
  for (const std::string& root : options.Paths) {
    std::vector<std::string> found;
    CollectImages({root}, &found, &problems);
    std::error_code ec;
    const bool folder = fs::is_directory(PathOf(root), ec);
    for (const std::string& in : found) {
      const fs::path relative = folder ? PathOf(in).lexically_relative(PathOf(root))
                                       : PathOf(in).filename();
      BatchItem item;
      item.In = in;
      item.Out = OutputName(options.OutDir, relative, *to);
      if (!taken.insert(item.Out).second) {
        item.Status = kExitBad;
        item.Said.push_back(ShowPath(in) + ": not written: another image converts to " +
                            ShowPath(item.Out));
      }
      items.push_back(std::move(item));
    }
  }
  for (const PathProblem& p : problems) Complain(console, p.Path, p.Reason);

  MemoryBudget budget(kMaxImageBytes);
  ProgressBar bar(console.Err, console.Out);
  size_t converted = 0, refused = 0, failed = problems.size();
  uint64_t written = 0;
  ForEachInParallel(
      items.size(), options.Threads,
      [&](size_t i) {
        BatchItem& item = items[i];
        if (item.Status != kExitOk) return;
        Console quiet;
        quiet.Said = &item.Said;
        try {
          std::error_code ec;
          const uint64_t listed = fs::file_size(PathOf(item.In), ec);
          const uint64_t held = budget.Take(ec ? 0 : std::min(listed, kMaxImageBytes));
          ConvertOptions one = options;
          one.In = item.In;
          one.Out = item.Out;
          MemoryStream out;
          // Nothing is replaced without --force: that is a refusal, as a lossy one is.
          if (!MayReplace(quiet, item.Out, options.Force)) {
            item.Status = kExitBad;
          } else {
            item.Status = Convert(quiet, one, &out);
          }
          if (item.Status == kExitOk) {
            fs::create_directories(PathOf(item.Out).parent_path(), ec);
            const FileStatus status = ReplaceFileContents(item.Out.c_str(), out.Data(), out.Size());
            if (status != FileStatus::Ok) {
              Complain(quiet, item.Out, std::string("cannot write: ") + FileStatusText(status));
              item.Status = kExitUsage;
            } else {
              item.Bytes = out.Size();
            }
          }
          budget.Give(held);
        } catch (const std::exception&) {
          Complain(quiet, item.In, "not enough memory to convert it");
          item.Status = kExitUsage;
        }
      },
      [&](size_t i) {
        const BatchItem& item = items[i];
        const char* word = item.Status == kExitOk    ? "converted"
                           : item.Status == kExitBad ? "refused"
                                                     : "failed";
        if (item.Status == kExitOk) ++converted;
        if (item.Status == kExitBad) ++refused;
        if (item.Status == kExitUsage) ++failed;
        written += item.Bytes;
        if (options.Json) {
          std::string s;
          JsonWriter j(&s);
          j.BeginObject();
          j.Path("path", item.In);
          j.Path("out", item.Out);
          j.Key("status").String(word);
          if (item.Status == kExitOk) j.Key("bytes").Number(item.Bytes);
          if (!item.Said.empty()) {
            j.Key("messages").BeginArray();
            for (const std::string& m : item.Said) j.String(m);
            j.EndArray();
          }
          j.EndObject();
          s += '\n';
          WriteText(console.Out, s);
        } else {
          for (const std::string& m : item.Said) Print(console.Err, "fdi: %s\n", m.c_str());
        }
      },
      &bar);

  if (options.Json) {
    std::string s;
    JsonWriter j(&s);
    j.BeginObject();
    j.Key("summary").BeginObject();
    j.Key("images").Number(items.size());
    j.Key("converted").Number(converted);
    j.Key("refused").Number(refused);
    j.Key("failed").Number(failed);
    j.Key("bytes").Number(written);
    j.EndObject();
    j.EndObject();
    s += '\n';
    WriteText(console.Out, s);
  } else {
    std::string line = Counted(items.size(), "image", "images") + ": " +
                       WithThousands(converted) + " converted to " + to->Name + " (" +
                       Counted(written, "byte", "bytes") + "), " + WithThousands(refused) +
                       " refused";
    if (failed != 0) line += ", " + WithThousands(failed) + " failed";
    Print(console.Out, "%s\n", line.c_str());
  }
  if (failed != 0) return kExitUsage;
  return refused != 0 ? kExitBad : kExitOk;
}

int Normalize(const Console& console, const std::string& in, const std::string& out, bool force) {
  if (!OutputIsNotInput(console, in, out)) return kExitUsage;
  if (!NameFitsFormat(console, out, *FormatByName("fdi"), force)) return kExitUsage;
  if (!MayReplace(console, out, force)) return kExitUsage;
  MemoryStream file;
  if (!ReadInput(console, in, file)) return kExitUsage;
  MemoryStream fdi;
  const PluginSave saved = PluginLoadAndSave(file.Data(), file.Size(), fdi);
  if (saved.Read != FdiReadStatus::Ok) {
    Complain(console, in,
             std::string("the plug-in does not load it: ") + FdiReadStatusText(saved.Read));
    return kExitBad;
  }
  if (saved.Written != FdiWriteStatus::Ok) {
    Complain(console, in,
             std::string("the plug-in does not save it: ") + FdiWriteStatusText(saved.Written));
    return kExitBad;
  }
  return WriteOutput(console, out, "FDI image", fdi.Data(), fdi.Size());
}

int New(const Console& console, const NewOptions& options) {
  const ImageFormat* to = OutputFormat(console, options.To, options.Out);
  if (to == nullptr) return kExitUsage;
  uint8_t label[8];
  const TrdosStatus labelled = MakeLabel(options.Label, label);
  if (labelled != TrdosStatus::Ok) {
    Complain(console, "--label", TrdosStatusText(labelled));
    return kExitUsage;
  }
  if (!options.Label.empty() && IsArchive(*to)) {
    Complain(console, "--label",
             std::string("cannot be set: ") + ImageNoun(to->Name) + " keeps no disk label");
    return kExitUsage;
  }
  const TrdosGeometry geometry{static_cast<uint16_t>(options.Cylinders),
                               static_cast<uint16_t>(options.Sides)};
  if (TypeOfGeometry(geometry) == 0) {
    Complain(console, options.Out, "a TR-DOS disk has 40 or 80 cylinders and 1 or 2 sides");
    return kExitUsage;
  }
  if (!NameFitsFormat(console, options.Out, *to, options.Force)) return kExitUsage;
  if (!MayReplace(console, options.Out, options.Force)) return kExitUsage;
  Disk disk;
  FormatTrdos(geometry, label, &disk);
  MemoryStream out;
  const int built = BuildOutput(console, options.Out, disk, *to, false, out);
  if (built != kExitOk) return built;
  return WriteOutput(console, options.Out, Describe(*to, out).c_str(), out.Data(), out.Size());
}

// Runs a command, turning a failed allocation into an error that names the file.
template <typename Command>
int Guarded(const Console& console, const std::string& subject, Command command) {
  try {
    return command();
  } catch (const std::bad_alloc&) {
    Complain(console, subject, "not enough memory");
    return kExitUsage;
  }
}

}  // namespace

int RunConvert(const Console& console, const ConvertOptions& options) {
  if (!options.OutDir.empty()) {
    return Guarded(console, options.OutDir, [&] { return ConvertBatch(console, options); });
  }
  return Guarded(console, options.In, [&] { return Convert(console, options); });
}

int RunNormalize(const Console& console, const std::string& in, const std::string& out,
                 bool force) {
  return Guarded(console, in, [&] { return Normalize(console, in, out, force); });
}

int RunNew(const Console& console, const NewOptions& options) {
  return Guarded(console, options.Out, [&] { return New(console, options); });
}

int RunPreview(const Console& console, const std::string& out, bool force) {
  if (!force && ToLower(ExtensionOf(out)) != "bmp") {
    Complain(console, out,
             "a preview is a BMP picture and the name does not end in .bmp; not written "
             "(--force or -f writes it all the same)");
    return kExitUsage;
  }
  if (!MayReplace(console, out, force)) return kExitUsage;
  MemoryStream bmp;
  WritePreviewPicture(bmp, EmbeddedDiskBitmap());
  return WriteOutput(console, out, "BMP picture", bmp.Data(), bmp.Size());
}

}  // namespace varnok::fdi
