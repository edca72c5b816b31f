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
#include "report/convert.h"
#include "report/fdi_inspect.h"
#include "report/image_format.h"
#include "report/json.h"
#include "tools/fdi/output.h"
#include "tools/fdi/parallel.h"
#include "tools/fdi/platform.h"
#include "report/plugin.h"
#include "report/text.h"
#include "tools/fdi/threads.h"
#include "trdos/volume.h"

namespace varnok::fdi {
using namespace ::varnok::report;
namespace {

namespace fs = std::filesystem;

// Refuses, without --lossy, a conversion that would change what losses name;
// with it, says them as warnings.
bool AcceptLosses(const Console& console, const std::string& subject,
                  const std::vector<std::string>& losses, bool lossy) {
  if (losses.empty()) return true;
  for (const std::string& loss : losses) {
    if (lossy) {
      Warn(console, subject, "changed (--lossy): " + loss);
    } else {
      Complain(console, subject, "cannot keep everything: " + loss);
    }
  }
  if (lossy) return true;
  Complain(console, subject, "not written; --lossy writes it all the same");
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
                const ImageFormat& to, bool lossy, MemoryStream& out) {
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
  for (const std::string& note : details.Notes) Warn(console, subject, note);
  return AcceptLosses(console, subject, details.Losses, lossy) ? kExitOk : kExitBad;
}

// "TRD image, 160 tracks", "FDI image".
std::string Describe(const ImageFormat& format, const MemoryStream& bytes) {
  std::string what = std::string(format.Name) + " image";
  if (format.TrackBytes != 0) {
    what += ", " + Counted(bytes.Size() / format.TrackBytes, "track", "tracks");
  }
  return what;
}

// Checks the label as a label; complains, blaming --label, when it is none.
bool LabelIsSound(const Console& console, const std::string& text) {
  uint8_t label[8];
  std::string why;
  const TrdosStatus status = MakeLabel(text, label, &why);
  if (status == TrdosStatus::Ok) return true;
  Misused(console, "convert", "--label", why.empty() ? TrdosStatusText(status) : why);
  return false;
}

// Converts options.In to options.Out; with built set (a batch), the output's
// bytes go there instead of to the file (whose name the caller has looked
// at), and an image that check calls bad is refused without --lossy.
int Convert(const Console& console, const ConvertOptions& options, MemoryStream* built = nullptr) {
  const ImageFormat* to = OutputFormat(console, options.To, options.Out);
  if (to == nullptr) return kExitUsage;
  const bool labelled = !options.Label.empty();
  if (labelled && !LabelIsSound(console, options.Label)) return kExitUsage;
  if (labelled && to->FileArchive) {
    Misused(console, "convert", "--label",
            std::string("cannot be set: ") + ImageNoun(to->Name) + " keeps no disk label");
    return kExitUsage;
  }
  if (!OutputIsNotInput(console, options.In, options.Out)) return kExitUsage;
  if (!NameFitsFormat(console, options.Out, *to)) return kExitUsage;
  if (built == nullptr) {
    const OutputPlan plan = PlanOutput(console, options.Out, options.Force, options.NoClobber);
    if (plan == OutputPlan::Refused) return kExitExists;
    if (plan == OutputPlan::Skip) {
      Print(console.Out, "%s: %s\n", ShowPath(options.Out).c_str(), SkippedText().c_str());
      return kExitOk;
    }
  }
  MemoryStream file;
  if (!ReadInput(console, options.In, file)) return kExitUsage;
  ConvertRequest request;
  request.Name = options.In;
  request.Data = file.Data();
  request.Size = file.Size();
  request.To = to;
  // What check calls bad is not converted among many as if it were whole,
  // and one image alone is converted naming its damage.
  request.JudgeDamage = true;
  request.Label = options.Label;
  ConvertedImage c = ConvertImage(request);
  if (c.Stage == ConvertStage::NotAnImage) {
    Complain(console, options.In, c.Problem);
    return kExitBad;
  }
  const IdentifiedImage& image = c.Image;
  if (!c.Doubt.empty()) Warn(console, options.In, c.Doubt);
  // An image that does not read at all is refused for that alone: --lossy
  // would convert nothing of it.
  if (c.Stage == ConvertStage::Unread) {
    Complain(console, options.In, c.Problem);
    return kExitBad;
  }
  if (!c.Damage.empty() && built == nullptr) {
    Warn(console, options.In, "check calls it bad: " + c.Damage + "; converted as far as it reads");
  } else if (!c.Damage.empty()) {
    if (!options.Lossy) {
      Complain(console, options.In,
               "is damaged (" + c.Damage + "); not converted (--lossy converts what reads)");
      return kExitBad;
    }
    Warn(console, options.In, "damaged (" + c.Damage + "); converted as far as it reads (--lossy)");
  }
  // Only a disk built from an archive's files takes a label; any other
  // keeps the one it has.
  if (labelled && !c.Archive) {
    Misused(console, "convert", "--label",
            "cannot be set: only a disk made from an archive's files takes a label, and " +
                ShowPath(options.In) + " is " + ImageNoun(image.Format->Name));
    return kExitUsage;
  }
  for (const std::string& note : c.ReadNotes) Warn(console, options.In, note);
  if (!AcceptLosses(console, options.In, c.ReadLosses, options.Lossy)) return kExitBad;
  if (c.Stage == ConvertStage::Unwritten) {
    Complain(console, options.Out, c.Problem);
    return kExitBad;
  }
  for (const std::string& note : c.WriteNotes) Warn(console, options.Out, note);
  if (!AcceptLosses(console, options.Out, c.WriteLosses, options.Lossy)) return kExitBad;
  MemoryStream& out = c.Bytes;
  if (built != nullptr) {
    *built = std::move(out);
    return kExitOk;
  }
  return WriteOutput(console, options.Out, Describe(*to, out).c_str(), out.Data(), out.Size());
}

// One image of a batch: where it comes from and goes, and how it went.
constexpr int kNotStarted = -1;  // an interrupt came first
constexpr int kSkipped = -2;     // its output exists and --no-clobber leaves it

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

// One image's line of a batch's --json: its path, its output (when it has
// one), what became of it, the bytes written (when given) and what was said.
std::string BatchJsonLine(const std::string& in, const std::string& out, const char* status,
                          const uint64_t* bytes, const std::vector<std::string>& said) {
  std::string s;
  JsonWriter j(&s);
  j.BeginObject();
  j.Path("path", in);
  if (!out.empty()) j.Path("out", out);
  j.Key("status").String(status);
  if (bytes != nullptr) j.Key("bytes").Number(*bytes);
  if (!said.empty()) {
    j.Key("messages").BeginArray();
    for (const std::string& m : said) j.String(m);
    j.EndArray();
  }
  j.EndObject();
  s += '\n';
  return s;
}

int ConvertBatch(const Console& console, const ConvertOptions& options) {
  const ImageFormat* to = FormatByName(options.To);
  if (options.To.empty() || to == nullptr) {
    Misused(console, "convert", "--to",
            "converting many images at once (-C) needs the format: give --to");
    return kExitUsage;
  }
  if (to->Write == nullptr) {
    Misused(console, "convert", "--to", std::string("there is no writer of ") + to->Name);
    return kExitUsage;
  }
  // -C makes its folder, and the folders above it, before any image: a name
  // that is no folder fails once, not once an image.
  if (!MakeFolder(console, options.OutDir)) return kExitUsage;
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
  // What cannot be looked at is a line of its own in --json, one that failed.
  for (const PathProblem& p : problems) {
    if (options.Json) {
      WriteText(console.Out, BatchJsonLine(p.Path, std::string(), "failed", nullptr,
                                           {ShowPath(p.Path) + ": " + p.Reason}));
    } else {
      Complain(console, p.Path, p.Reason);
    }
  }

  MemoryBudget budget(kMaxImageBytes);
  ProgressBar bar(console.Err, console.Out);
  size_t converted = 0, refused = 0, skipped = 0, unstarted = 0, failed = problems.size();
  // An interrupt stops the starting of images; those under way finish (their
  // outputs are put in place whole, or not at all) and the summary says so.
  HandleStopRequests();
  uint64_t written = 0;
  ForEachInParallel(
      items.size(), options.Threads,
      [&](size_t i, unsigned) {
        BatchItem& item = items[i];
        if (item.Status != kExitOk) return;
        if (StopRequested()) {
          item.Status = kNotStarted;
          return;
        }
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
          const OutputPlan plan = PlanOutput(quiet, item.Out, options.Force, options.NoClobber);
          if (plan == OutputPlan::Refused) {
            item.Status = kExitExists;
          } else if (plan == OutputPlan::Skip) {
            item.Status = kSkipped;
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
        if (item.Status == kNotStarted) {
          ++unstarted;
          return;
        }
        const char* word = item.Status == kExitOk    ? "converted"
                           : item.Status == kExitBad ? "refused"
                           : item.Status == kSkipped ? "skipped"
                                                     : "failed";
        if (item.Status == kExitOk) ++converted;
        if (item.Status == kExitBad) ++refused;
        if (item.Status == kSkipped) ++skipped;
        if (item.Status == kExitUsage) ++failed;
        written += item.Bytes;
        if (options.Json) {
          WriteText(console.Out, BatchJsonLine(item.In, item.Out, word,
                                               item.Status == kExitOk ? &item.Bytes : nullptr,
                                               item.Said));
        } else {
          for (const std::string& m : item.Said) Print(console.Err, "%s\n", SaidLine(m).c_str());
        }
      },
      &bar);
  StopHandling();
  const bool stopped = unstarted != 0 || StopRequested();

  if (options.Json) {
    std::string s;
    JsonWriter j(&s);
    j.BeginObject();
    j.Key("summary").BeginObject();
    j.Key("images").Number(items.size());
    j.Key("converted").Number(converted);
    j.Key("refused").Number(refused);
    j.Key("failed").Number(failed);
    j.Key("skipped").Number(skipped);
    j.Key("bytes").Number(written);
    if (stopped) j.Key("not_started").Number(unstarted);
    j.EndObject();
    j.EndObject();
    s += '\n';
    WriteText(console.Out, s);
  } else {
    std::string line = Counted(items.size(), "image", "images") + ": " +
                       WithThousands(converted) + " converted to " + to->Name + " (" +
                       Counted(written, "byte", "bytes") + "), " + WithThousands(refused) +
                       " refused";
    if (skipped != 0) line += ", " + WithThousands(skipped) + " skipped (they exist)";
    if (failed != 0) line += ", " + WithThousands(failed) + " failed";
    if (stopped) line += "; interrupted: " + WithThousands(unstarted) + " not started";
    Print(console.Out, "%s\n", line.c_str());
  }
  if (stopped) return kExitInterrupted;
  if (failed != 0) return kExitUsage;
  return refused != 0 ? kExitBad : kExitOk;
}

// Looks at an output that exists: kExitOk to write it, kSkipped (said on
// the standard output) or the refusal's exit status.
int OutputChoice(const Console& console, const std::string& out, bool force, bool no_clobber) {
  const OutputPlan plan = PlanOutput(console, out, force, no_clobber);
  if (plan == OutputPlan::Refused) return kExitExists;
  if (plan == OutputPlan::Skip) {
    Print(console.Out, "%s: %s\n", ShowPath(out).c_str(), SkippedText().c_str());
    return kSkipped;
  }
  return kExitOk;
}

int Normalize(const Console& console, const std::string& in, const std::string& out,
              const Overwrite& overwrite) {
  if (!OutputIsNotInput(console, in, out)) return kExitUsage;
  if (!NameFitsFormat(console, out, *FormatByName("fdi"))) return kExitUsage;
  const int choice = OutputChoice(console, out, overwrite.Force, overwrite.NoClobber);
  if (choice != kExitOk) return choice == kSkipped ? kExitOk : choice;
  MemoryStream file;
  if (!ReadInput(console, in, file)) return kExitUsage;
  MemoryStream fdi;
  const PluginSave saved = NormalizeFdi(file.Data(), file.Size(), fdi);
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
  if (saved.TextLeftOut) {
    Warn(console, in, "its description text does not fit before the data and is left out");
  }
  return WriteOutput(console, out, "FDI image", fdi.Data(), fdi.Size());
}

int New(const Console& console, const NewOptions& options) {
  const ImageFormat* to = OutputFormat(console, options.To, options.Out);
  if (to == nullptr) return kExitUsage;
  uint8_t label[8];
  std::string why;
  const TrdosStatus labelled = MakeLabel(options.Label, label, &why);
  if (labelled != TrdosStatus::Ok) {
    Misused(console, "new", "--label", why.empty() ? TrdosStatusText(labelled) : why);
    return kExitUsage;
  }
  if (!options.Label.empty() && to->FileArchive) {
    Misused(console, "new", "--label",
            std::string("cannot be set: ") + ImageNoun(to->Name) + " keeps no disk label");
    return kExitUsage;
  }
  const TrdosGeometry geometry{static_cast<uint16_t>(options.Cylinders),
                               static_cast<uint16_t>(options.Sides)};
  if (TypeOfGeometry(geometry) == 0) {
    Complain(console, options.Out, "a TR-DOS disk has 40 or 80 cylinders and 1 or 2 sides");
    return kExitUsage;
  }
  if (!NameFitsFormat(console, options.Out, *to)) return kExitUsage;
  const int choice = OutputChoice(console, options.Out, options.Force, options.NoClobber);
  if (choice != kExitOk) return choice == kSkipped ? kExitOk : choice;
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
                 const Overwrite& overwrite) {
  return Guarded(console, in, [&] { return Normalize(console, in, out, overwrite); });
}

int RunNew(const Console& console, const NewOptions& options) {
  return Guarded(console, options.Out, [&] { return New(console, options); });
}

}  // namespace varnok::fdi
