// ls and extract: the catalogue of a TR-DOS image, and its files as
// Hobeta, TAP or raw files; and the registration of the file commands.
#include "tools/fdi/cmd_files.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "io/file_stream.h"
#include "report/catalogue.h"
#include "report/json.h"
#include "tools/fdi/output.h"
#include "tools/fdi/platform.h"
#include "report/text.h"
#include "tools/fdi/trdos_image.h"
#include "containers/extract.h"
#include "containers/files.h"
#include "listings/kind.h"

namespace varnok::fdi {
using namespace ::varnok::report;
namespace {

// Puts a folder before a file name without doubling the separator: "out" and "out/" both give
// "out/NAME". An empty folder and "." give the bare name, which keeps "./" out of the messages.
std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  const char last = dir.back();
  return last == '/' || last == '\\' ? dir + name : dir + "/" + name;
}

}  // namespace

// Opens the image, reports the catalogue's problems and writes the catalogue as text or JSON. A
// failed opening under --json still puts an object on Out, with the reason in it.
int RunLs(const Console& console, const LsOptions& options) {
  TrdosImage image;
  // --json is JSON whatever happens: an image without a catalogue too.
  std::vector<std::string> said;
  // A copy of the console collects what the opening says, so that it can go both to Err and into
  // the JSON. The caller's console is used again for the rest.
  Console opening = console;
  if (options.Json) opening.Said = &said;
  const int opened = OpenTrdosImage(opening, options.Image, &image);
  for (const std::string& s : said) Print(console.Err, "%s\n", SaidLine(s).c_str());
  if (opened != kExitOk) {
    if (options.Json) {
      // A collected line starts with the image's path and ": ", so for "a.trd" 7 characters are
      // cut and the bare reason is left.
      const size_t subject = ShowPath(options.Image).size() + 2;
      // The text is taken when NotTrdos does not already give the reason. The length test keeps
      // substr inside the line, and a line no longer than the prefix gives an empty error.
      const std::string error = image.NotTrdos.empty() && !said.empty() &&
                                        said.front().size() > subject
                                    ? said.front().substr(subject)
                                    : std::string();
      // The format is handed over as a pointer here, whereas the path after a successful opening
      // dereferences it.
      WriteText(console.Out, LsJsonWithout(options.Image, image.Format, image.NotTrdos, error));
    }
    return opened;
  }
  const TrdosCatalogue& c = image.Catalogue;
  const std::vector<TrdosProblem> problems = CheckCatalogue(c);
  SayCatalogueProblems(console, image, true);
  if (options.Json) {
    WriteText(console.Out, LsJson(options.Image, *image.Format, image.Volume, c, problems));
  } else {
    WriteText(console.Out, LsText(image.Volume, c));
  }
  // Problems in the catalogue are reported but do not change the exit status.
  return kExitOk;
}

// Checks the options and the names before it makes a folder or a file, then writes the files one
// by one. From there on a failure is noted in the status and the loop goes on.
int RunExtract(const Console& console, const ExtractOptions& options) {
  Container container;
  // The command line's parser checks the same three words; this test also serves a caller that
  // fills ExtractOptions itself, and it leaves container set on each path that continues.
  if (options.As == "hobeta") {
    container = Container::Hobeta;
  } else if (options.As == "raw") {
    container = Container::Raw;
  } else if (options.As == "tap") {
    container = Container::Tap;
  } else {
    Misused(console, "extract", "--as", "use hobeta, raw or tap");
    return kExitUsage;
  }
  TrdosImage image;
  const int opened = OpenTrdosImage(console, options.Image, &image);
  if (opened != kExitOk) return opened;
  ExtractRequest request;
  request.As = container;
  request.Names = options.Names;
  request.Deleted = options.Deleted;
  request.Partial = options.Partial;
  for (const std::string& n : options.Names) {
    const std::string problem = NameProblem(n);
    if (!problem.empty()) {
      Complain(console, n, "names no file: " + problem);
      return kExitUsage;
    }
  }
  // With no names the whole disk is asked for and the problems are told in full. With names they
  // are told in full under --warnings alone.
  SayCatalogueProblems(console, image, options.Names.empty() || options.Warnings);
  // One pattern without a match stops the whole command, even if others match, and this happens
  // before the folder is made. The message names the first such pattern.
  const std::vector<std::string> unmatched = UnmatchedNames(image.Catalogue, request);
  if (!unmatched.empty()) {
    Complain(console, options.Image, "no file matches " + unmatched.front());
    return kExitBad;
  }
  // -C makes its folder, and the folders above it.
  if (!options.Dir.empty() && !MakeFolder(console, options.Dir)) return kExitUsage;
  // Each file on its own: one that cannot be written leaves the others be.
  int status = kExitOk;
  // Keeps the highest exit status so far, so a file that succeeds later cannot hide an earlier
  // failure. This leans on the order of the exit codes' numbers.
  const auto worse = [&status](int s) { status = std::max(status, s); };
  for (const ExtractedFile& x : ExtractTrdosFiles(image.Volume, image.Catalogue, request)) {
    // A file left out has no contents to write; it is reported and makes the result kExitBad.
    if (x.Outcome == ExtractOutcome::LeftOut) {
      Complain(console, options.Image, ExtractedText(x));
      worse(kExitBad);
      continue;
    }
    const std::string path = JoinPath(options.Dir, x.HostName);
    // The choice is made anew for each file. A refusal counts as kExitExists, while a skip under
    // --no-clobber is what was asked for and leaves the status alone.
    const OutputPlan plan = PlanOutput(console, path, options.Force, options.NoClobber);
    if (plan == OutputPlan::Refused) {
      worse(kExitExists);
      continue;
    }
    if (plan == OutputPlan::Skip) {
      Print(console.Out, "%s: %s\n", ShowPath(path).c_str(), SkippedText().c_str());
      continue;
    }
    const FileStatus written = ReplaceFileContents(path.c_str(), x.Bytes.data(), x.Bytes.size());
    if (written != FileStatus::Ok) {
      Complain(console, path, std::string("cannot write: ") + FileStatusText(written));
      worse(kExitUsage);
      continue;
    }
    // A partial file is written and announced like the others, yet the command ends with kExitBad
    // so that a script notices the missing sectors.
    if (x.Outcome == ExtractOutcome::Partial) worse(kExitBad);
    Print(console.Out, "%s: %s\n", path.c_str(), ExtractedText(x).c_str());
  }
  return status;
}

// Registers the subcommands and ties their options to this object's members. CLI11 keeps
// references to those members and fills them during the parse, so the object must stay alive and
// in place until then; Run reads them afterwards.
FileCommands::FileCommands(CLI::App& app) {
  ls_app_ = app.add_subcommand("ls", "The catalogue of a TR-DOS image, deleted files marked");
  ls_app_->add_option("IMAGE", ls_.Image, "The image")->required();
  ls_app_->add_flag("--json", ls_.Json, "One JSON object instead of text");

  extract_app_ = app.add_subcommand("extract", "Copy files off a TR-DOS image");
  extract_app_->add_option("IMAGE", extract_.Image, "The image")->required();
  // Not required: an empty list stands for all the files, and RunExtract counts on that.
  extract_app_->add_option("NAME", extract_.Names,
                           "Files to copy: NAME or NAME.T, with * and ?, or #N (default: all)");
  extract_app_->add_option("-C,--directory", extract_.Dir,
                           "The folder to write into, made if need be (default: this one)");
  // The parser refuses other words, and the default comes from the initial value in
  // ExtractOptions.
  extract_app_->add_option("--as", extract_.As, "hobeta (default), raw or tap")
      ->check(CLI::IsMember({"hobeta", "raw", "tap"}));
  extract_app_->add_flag("--deleted", extract_.Deleted, "Deleted files too");
  extract_app_->add_flag("-f,--force", extract_.Force, "Replace a file that exists");
  extract_app_->add_flag("-n,--no-clobber", extract_.NoClobber,
                         "Leave a file that exists as it is and go on");
  extract_app_->add_flag("--warnings", extract_.Warnings,
                         "Every problem of the catalogue, not one line that counts them");
  extract_app_->add_flag("--partial", extract_.Partial,
                         "Write the sectors there are of a file the image cuts short, as "
                         "NAME.partial.*");

  add_app_ = app.add_subcommand("add", "Put Hobeta, TAP or raw files on a TR-DOS image");
  add_app_->add_option("IMAGE", add_.Image, "The image, edited in place")->required();
  add_app_->add_option("FILE", add_.Files, "Hobeta, TAP or raw files")->required();
  add_app_->add_option("--name", add_.Name, "Add the one FILE as raw bytes under this name");
  add_app_->add_option("--type", add_.Type, "The type letter of raw bytes (B, C, D, #...)");
  add_app_->add_option("--start", add_.Start,
                       "Raw code's load address, or a BASIC program's autostart line");
  add_app_->add_flag("-f,--force", add_.Force, "Replace a file of the same name on the disk");
  add_app_->add_flag("-n,--no-clobber", add_.NoClobber,
                     "Leave a file of the same name on the disk as it is and add the others");

  rm_app_ = app.add_subcommand("rm", "Delete files from a TR-DOS image as TR-DOS does");
  // The members image_ and names_ hold plain arguments, and image_ serves rm, rename, label,
  // compact and repair alike. Run passes it to the one command it picks.
  rm_app_->add_option("IMAGE", image_, "The image, edited in place")->required();
  rm_app_->add_option("NAME", names_, "Files: NAME or NAME.T, with * and ?, or #N")->required();

  rename_app_ = app.add_subcommand("rename", "Rename a file on a TR-DOS image");
  rename_app_->add_option("IMAGE", image_, "The image, edited in place")->required();
  rename_app_->add_option("OLD", old_name_, "NAME or NAME.T, or #N")->required();
  rename_app_->add_option("NEW", new_name_, "NAME (keeping the type) or NAME.T")->required();

  label_app_ = app.add_subcommand("label", "Set the disk label of a TR-DOS image");
  label_app_->add_option("IMAGE", image_, "The image, edited in place")->required();
  label_app_->add_option("LABEL", text_, "At most 8 characters, each one that code page 866 holds")->required();

  compact_app_ = app.add_subcommand(
      "compact", "Remove deleted files and move the rest together, as TR-DOS's MOVE does");
  compact_app_->add_option("IMAGE", image_, "The image, edited in place")->required();

  repair_app_ = app.add_subcommand(
      "repair", "Set the system sector's counters of a TR-DOS image to what its catalogue proves");
  repair_app_->add_option("IMAGE", image_, "The image, edited in place")->required();
}

// A CLI::App converts to true once its subcommand was parsed, so this must come after the app's
// parse. The first chosen command in this order is run.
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
  } else if (*repair_app_) {
    *status = RunRepair(console, image_);
  } else {
    // Here *status is left as it was, and the caller can try another group of commands.
    return false;
  }
  return true;
}

}  // namespace varnok::fdi
