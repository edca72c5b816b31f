// ls and extract: the catalogue of a TR-DOS image, and its files as
// Hobeta, TAP or raw files; and the registration of the file commands.
#include "tools/fdi/cmd_files.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "io/file_stream.h"
#include "tools/fdi/json.h"
#include "tools/fdi/output.h"
#include "tools/fdi/platform.h"
#include "tools/fdi/text.h"
#include "tools/fdi/trdos_image.h"
#include "trdos/files.h"
#include "trdos/kind.h"

namespace varnok::fdi {
namespace {

std::string NameBytes(const CatalogueEntry& e) { return StemOf(e); }

// Whether the entry is one the names ask for (all when none are given).
bool Wanted(const CatalogueEntry& e, const std::vector<std::string>& names) {
  if (names.empty()) return true;
  for (const std::string& n : names) {
    if (MatchesTrdosName(n, e)) return true;
  }
  return false;
}

// What the file probably is, from its bytes when they can be read (a BASIC
// program's autostart line is in them), else from its entry alone.
FileGuess GuessOf(const TrdosImage& image, const CatalogueEntry& e) {
  std::vector<uint8_t> data(size_t{e.Sectors} * kTrdosSectorSize);
  if (ReadTrdosFile(image.Volume, e, data.data()) != TrdosStatus::Ok) {
    return GuessFileKind(e, nullptr, 0);
  }
  return GuessFileKind(e, data.data(), data.size());
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  const char last = dir.back();
  return last == '/' || last == '\\' ? dir + name : dir + "/" + name;
}

}  // namespace

int RunLs(const Console& console, const LsOptions& options) {
  TrdosImage image;
  const int opened = OpenTrdosImage(console, options.Image, &image);
  if (opened != kExitOk) return opened;
  const TrdosCatalogue& c = image.Catalogue;
  const std::vector<TrdosProblem> problems = CheckCatalogue(c);
  for (const TrdosProblem& p : problems) Complain(console, options.Image, p.Text);
  size_t used = 0;
  for (const CatalogueEntry& e : c.Entries) used += e.Sectors;
  if (options.Json) {
    std::string out;
    JsonWriter j(&out);
    j.BeginObject();
    j.Key("image").String(options.Image);
    j.Key("format").String(image.Format->Name);
    j.Key("label").String(Cp866ToUtf8(c.System.Label, 8));
    j.Key("free_sectors").Number(c.System.FreeSectors);
    j.Key("files").BeginArray();
    for (const CatalogueEntry& e : c.Entries) {
      j.BeginObject();
      const std::string stem = NameBytes(e);
      j.Key("name").String(Cp866ToUtf8(reinterpret_cast<const uint8_t*>(stem.data()), stem.size()));
      j.Key("type").String(Cp866ToUtf8(&e.Type, 1));
      j.Key("start").Number(e.Start);
      j.Key("length").Number(e.Length);
      j.Key("sectors").Number(e.Sectors);
      j.Key("track").Number(e.FirstTrack);
      j.Key("sector").Number(e.FirstSector);
      j.Key("deleted").Bool(e.Deleted);
      const FileGuess guess = GuessOf(image, e);
      j.Key("kind").String(FileKindName(guess.Kind));
      if (guess.Kind == FileKind::Basic) {
        j.Key("autostart");
        if (guess.Autostart == kNoAutostart) {
          j.Null();
        } else {
          j.Number(guess.Autostart);
        }
      }
      j.EndObject();
    }
    j.EndArray();
    j.Key("problems").BeginArray();
    for (const TrdosProblem& p : problems) j.String(p.Text);
    j.EndArray();
    j.EndObject();
    std::fprintf(console.Out, "%s\n", out.c_str());
    return kExitOk;
  }
  std::fprintf(console.Out, "%-12s %5s %6s %7s %5s %6s  %s\n", "name", "start", "length",
               "sectors", "track", "sector", "kind");
  for (const CatalogueEntry& e : c.Entries) {
    const std::string kind = DescribeGuess(GuessOf(image, e));
    std::fprintf(console.Out, "%-12s %5u %6u %7u %5u %6u  %s\n", DisplayName(e).c_str(), e.Start,
                 e.Length, e.Sectors, e.FirstTrack, e.FirstSector,
                 e.Deleted ? (PadRight(kind, 13) + " deleted").c_str() : kind.c_str());
  }
  std::fprintf(console.Out, "%s, %s; %s free; label \"%s\"\n",
               Counted(c.Entries.size(), "file", "files").c_str(),
               Counted(used, "sector", "sectors").c_str(),
               WithThousands(c.System.FreeSectors).c_str(), EscapeBytes(c.System.Label, 8).c_str());
  return kExitOk;
}

int RunExtract(const Console& console, const ExtractOptions& options) {
  Container container;
  if (options.As == "hobeta") {
    container = Container::Hobeta;
  } else if (options.As == "raw") {
    container = Container::Raw;
  } else if (options.As == "tap") {
    container = Container::Tap;
  } else {
    Complain(console, "--as", "use hobeta, raw or tap");
    return kExitUsage;
  }
  TrdosImage image;
  const int opened = OpenTrdosImage(console, options.Image, &image);
  if (opened != kExitOk) return opened;
  for (const std::string& n : options.Names) {
    bool any = false;
    for (const CatalogueEntry& e : image.Catalogue.Entries) {
      any = any || ((options.Deleted || !e.Deleted) && MatchesTrdosName(n, e));
    }
    if (!any) {
      Complain(console, options.Image, "no file matches " + n);
      return kExitBad;
    }
  }
  // Every file is made first, so that a bad one leaves nothing written.
  struct Out {
    std::string Path;
    std::string Name;
    std::vector<uint8_t> Bytes;
  };
  std::vector<Out> outs;
  HostNames names;
  for (const CatalogueEntry& e : image.Catalogue.Entries) {
    if ((e.Deleted && !options.Deleted) || !Wanted(e, options.Names)) continue;
    std::vector<uint8_t> data(size_t{e.Sectors} * kTrdosSectorSize);
    std::string why;
    if (ReadTrdosFile(image.Volume, e, data.data(), &why) != TrdosStatus::Ok) {
      Complain(console, options.Image, why);
      return kExitBad;
    }
    CatalogueEntry entry = e;
    entry.Deleted = false;
    if (e.Deleted) entry.Name[0] = '_';  // the mark is no part of the name
    const TrdosFile file{entry, data.data()};
    Out out;
    out.Name = DisplayName(e);
    out.Path = JoinPath(options.Dir, HostFileName(names, entry, container));
    out.Bytes = container == Container::Hobeta ? WriteHobeta(file)
                : container == Container::Tap  ? WriteTap(file)
                                               : WriteRaw(file);
    const OutputPlan plan = PlanOutput(console, out.Path, options.Force, options.NoClobber);
    if (plan == OutputPlan::Refused) return kExitExists;
    if (plan == OutputPlan::Skip) {
      Print(console.Out, "%s: %s\n", ShowPath(out.Path).c_str(), SkippedText().c_str());
      continue;
    }
    outs.push_back(std::move(out));
  }
  // -C makes its folder, and the folders above it.
  if (!outs.empty() && !options.Dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(PathOf(options.Dir), ec);
    if (ec) {
      Complain(console, options.Dir, "cannot make the folder: " + ec.message());
      return kExitUsage;
    }
  }
  for (const Out& out : outs) {
    const FileStatus status = ReplaceFileContents(out.Path.c_str(), out.Bytes.data(), out.Bytes.size());
    if (status != FileStatus::Ok) {
      Complain(console, out.Path, std::string("cannot write: ") + FileStatusText(status));
      return kExitUsage;
    }
    std::fprintf(console.Out, "%s: %s, %s bytes\n", out.Path.c_str(), out.Name.c_str(),
                 WithThousands(out.Bytes.size()).c_str());
  }
  return kExitOk;
}

FileCommands::FileCommands(CLI::App& app) {
  ls_app_ = app.add_subcommand("ls", "The catalogue of a TR-DOS image, deleted files marked");
  ls_app_->add_option("IMAGE", ls_.Image, "The image")->required();
  ls_app_->add_flag("--json", ls_.Json, "One JSON object instead of text");

  extract_app_ = app.add_subcommand("extract", "Copy files off a TR-DOS image");
  extract_app_->add_option("IMAGE", extract_.Image, "The image")->required();
  extract_app_->add_option("NAME", extract_.Names,
                           "Files to copy: NAME or NAME.T, with * and ? (default: all)");
  extract_app_->add_option("-C,--directory", extract_.Dir,
                           "The folder to write into, made if need be (default: this one)");
  extract_app_->add_option("--as", extract_.As, "hobeta (default), raw or tap")
      ->check(CLI::IsMember({"hobeta", "raw", "tap"}));
  extract_app_->add_flag("--deleted", extract_.Deleted, "Deleted files too");
  extract_app_
      ->add_flag("-n,--no-clobber", extract_.NoClobber,
                 "Leave a file that exists as it is and go on")
      ->excludes(extract_app_->add_flag("-f,--force", extract_.Force, "Replace a file that exists"));

  add_app_ = app.add_subcommand("add", "Put Hobeta, TAP or raw files on a TR-DOS image");
  add_app_->add_option("IMAGE", add_.Image, "The image, edited in place")->required();
  add_app_->add_option("FILE", add_.Files, "Hobeta, TAP or raw files")->required();
  add_app_->add_option("--name", add_.Name, "Add the one FILE as raw bytes under this name");
  add_app_->add_option("--type", add_.Type, "The type letter of raw bytes (B, C, D, #...)");
  add_app_->add_option("--start", add_.Start,
                       "Raw code's load address, or a BASIC program's autostart line");
  add_app_
      ->add_flag("-n,--no-clobber", add_.NoClobber,
                 "Leave a file of the same name on the disk as it is and add the others")
      ->excludes(add_app_->add_flag("-f,--force", add_.Force,
                                    "Replace a file of the same name on the disk"));

  rm_app_ = app.add_subcommand("rm", "Delete files from a TR-DOS image as TR-DOS does");
  rm_app_->add_option("IMAGE", image_, "The image, edited in place")->required();
  rm_app_->add_option("NAME", names_, "Files: NAME or NAME.T, with * and ?")->required();

  rename_app_ = app.add_subcommand("rename", "Rename a file on a TR-DOS image");
  rename_app_->add_option("IMAGE", image_, "The image, edited in place")->required();
  rename_app_->add_option("OLD", old_name_, "NAME or NAME.T")->required();
  rename_app_->add_option("NEW", new_name_, "NAME (keeping the type) or NAME.T")->required();

  label_app_ = app.add_subcommand("label", "Set the disk label of a TR-DOS image");
  label_app_->add_option("IMAGE", image_, "The image, edited in place")->required();
  label_app_->add_option("TEXT", text_, "At most 8 characters")->required();

  compact_app_ = app.add_subcommand(
      "compact", "Remove deleted files and move the rest together, as TR-DOS's MOVE does");
  compact_app_->add_option("IMAGE", image_, "The image, edited in place")->required();
}

bool FileCommands::Run(const Console& console, int* status) const {
  if (*ls_app_) {
    *status = RunLs(console, ls_);
  } else if (*extract_app_) {
    *status = RunExtract(console, extract_);
  } else if (*add_app_) {
    *status = RunAdd(console, add_);
  } else if (*rm_app_) {
    *status = RunRm(console, image_, names_);
  } else if (*rename_app_) {
    *status = RunRename(console, image_, old_name_, new_name_);
  } else if (*label_app_) {
    *status = RunLabel(console, image_, text_);
  } else if (*compact_app_) {
    *status = RunCompact(console, image_);
  } else {
    return false;
  }
  return true;
}

}  // namespace varnok::fdi
