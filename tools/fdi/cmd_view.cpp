/*
 * Shows what is on a TR-DOS image: the listing of a BASIC program, a screen as a picture, or a
 * picture of the disk itself. Each command opens the image, reports the catalogue's problems and
 * then, for a single file, picks it by name with a preferred type to settle ties. The picture
 * commands settle the output's name, format and overwriting before they open the image, so a
 * refusal there costs no reading. The class at the end ties the options to its members at
 * registration, and its Run must follow the parse.
 */
#include "tools/fdi/cmd_view.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <vector>

#include "report/catalogue.h"
#include "report/disk_picture.h"
#include "report/image_format.h"
#include "report/json.h"
#include "tools/fdi/output.h"
#include "tools/fdi/platform.h"
#include "report/png.h"
#include "report/text.h"
#include "tools/fdi/trdos_image.h"
#include "preview/preview.h"
#include "listings/basic.h"
#include "listings/screen.h"

namespace varnok::fdi {
using namespace ::varnok::report;
namespace {

// The one file on the image that the name picks (deleted files not); among
// several, those of the preferred type, and of them it must be one.
int FindFile(const Console& console, const TrdosImage& image, const std::string& name,
             uint8_t preferred, CatalogueEntry* found) {
  const std::string problem = NameProblem(name);
  if (!problem.empty()) {
    Complain(console, name, "names no file: " + problem);
    return kExitUsage;
  }
  const std::vector<CatalogueEntry>& entries = image.Catalogue.Entries;
  std::vector<size_t> matches;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Kept as indexes, since the message about several matches needs the positions as well as the
    // entries.
    if (!entries[i].Deleted && SelectsTrdosFile(name, entries[i], i)) matches.push_back(i);
  }
  // The preferred type breaks a tie and is no filter. "GAME" matching GAME.B and GAME.C with 'B'
  // preferred gives GAME.B, but a lone GAME.C is taken even so. If none has the type, all the
  // matches stay and the name is refused below as ambiguous.
  if (matches.size() > 1) {
    std::vector<size_t> typed;
    for (const size_t i : matches) {
      if (entries[i].Type == preferred) typed.push_back(i);
    }
    if (!typed.empty()) matches = typed;
  }
  if (matches.empty()) {
    Complain(console, image.Path, "no file matches " + name);
    return kExitBad;
  }
  if (matches.size() > 1) {
    Complain(console, image.Path, name + " " + MatchesMany(entries, matches));
    return kExitBad;
  }
  *found = entries[matches[0]];
  return kExitOk;
}

// basic's work; *printed once its listing is on Out.
int ListBasic(const Console& console, const BasicOptions& options, TrdosImage& image,
              bool* printed) {
  // The image belongs to the caller, which reads its Format and NotTrdos after a failure here.
  int status = OpenTrdosImage(console, options.Image, &image);
  if (status != kExitOk) return status;
  SayCatalogueProblems(console, image, options.Warnings);
  CatalogueEntry e;
  status = FindFile(console, image, options.Name, 'B', &e);
  if (status != kExitOk) return status;
  const BasicView view = ViewBasic(image.Volume, e);
  // No listing at all: *printed stays false, which tells RunBasic that Out has had nothing yet.
  if (!view.Listed) {
    Complain(console, image.Path, view.Problem);
    return kExitBad;
  }
  const BasicListing& listing = view.Listing;
  if (options.Json) {
    std::string out;
    JsonWriter j(&out);
    j.BeginObject();
    j.Path("path", options.Image);
    const std::string stem = StemOf(e);
    // Names and types on the disk are bytes of code page 866, so they are turned into UTF-8 for
    // the JSON.
    j.Key("name").String(Cp866ToUtf8(reinterpret_cast<const uint8_t*>(stem.data()), stem.size()));
    j.Key("type").String(Cp866ToUtf8(&e.Type, 1));
    j.Key("program_bytes").Number(listing.ProgramBytes);
    j.Key("variables_bytes").Number(listing.VariablesBytes);
    j.Key("autostart");
    // The value for no autostart is a marker inside the number's own range, so it becomes null
    // rather than a line number.
    if (listing.Autostart == kNoAutostart) {
      j.Null();
    } else {
      j.Number(listing.Autostart);
    }
    j.Key("lines").BeginArray();
    for (const BasicLine& line : listing.Lines) {
      j.BeginObject();
      j.Key("line").Number(line.Number);
      j.Key("text").String(line.Text);
      j.EndObject();
    }
    j.EndArray();
    j.Key("problem");
    if (listing.Problem.empty()) {
      j.Null();
    } else {
      j.String(listing.Problem);
    }
    j.EndObject();
    Print(console.Out, "%s\n", out.c_str());
  } else {
    WriteText(console.Out, BasicText(e, listing));
  }
  *printed = true;
  // A program can be listed and still have a problem. The listing stays on Out, the problem is
  // reported after it, and the status is kExitBad although *printed is true.
  if (!view.Problem.empty()) {
    Complain(console, image.Path, view.Problem);
    return kExitBad;
  }
  return kExitOk;
}

}  // namespace

// Runs ListBasic directly for text. For JSON it collects the messages, so that a failure before
// the listing can be written as an object too.
int RunBasic(const Console& console, const BasicOptions& options) {
  TrdosImage image;
  bool printed = false;
  if (!options.Json) return ListBasic(console, options, image, &printed);
  // --json is JSON whatever happens: a refusal is an object with its reason.
  std::vector<std::string> said;
  Console quiet = console;
  quiet.Said = &said;
  const int status = ListBasic(quiet, options, image, &printed);
  std::string error;
  for (const std::string& line : said) {
    Print(console.Err, "%s\n", SaidLine(line).c_str());
    // The first line that is not a warning is the reason for the failure. Warnings about the
    // catalogue may come before it and must not take its place.
    if (error.empty() && line.rfind("warning: ", 0) != 0) error = line;
  }
  // Once the listing is on Out, a second object would break the promise of one JSON object, so a
  // later problem shows in the exit status and on Err.
  if (status != kExitOk && !printed) {
    const std::string subject = ShowPath(options.Image) + ": ";
    // The image's path is cut off where the line starts with it: "a.trd: no file matches X"
    // becomes "no file matches X". A complaint about the name given begins with that name and
    // stays whole.
    if (error.rfind(subject, 0) == 0) error = error.substr(subject.size());
    // NotTrdos already carries the reason, so the same thing is not said twice in the object.
    if (!image.NotTrdos.empty()) error.clear();
    WriteText(console.Out, LsJsonWithout(options.Image, image.Format, image.NotTrdos, error));
  }
  return status;
}

// Checks the output first, then opens the image, finds the file, draws it and encodes it. OUT is
// written last, so a failure on the way leaves an existing OUT as it was.
int RunScreen(const Console& console, const ScreenOptions& options) {
  // Stops the picture from being written over the image it is taken from, which --force would
  // otherwise allow.
  if (!OutputIsNotInput(console, options.Image, options.Out)) return kExitUsage;
  const std::string kind = ToLower(ExtensionOf(options.Out));
  if (kind != "png" && kind != "bmp") {
    Complain(console, options.Out,
             "a picture is written as PNG or BMP by its extension, and the name ends in "
             "neither .png nor .bmp; not written");
    return kExitUsage;
  }
  const OutputPlan plan = PlanOutput(console, options.Out, options.Force, options.NoClobber);
  if (plan == OutputPlan::Refused) return kExitExists;
  // Leaving the existing picture alone is what --no-clobber asks for, so it counts as success and
  // the image is not even opened.
  if (plan == OutputPlan::Skip) {
    Print(console.Out, "%s: %s\n", ShowPath(options.Out).c_str(), SkippedText().c_str());
    return kExitOk;
  }
  TrdosImage image;
  int status = OpenTrdosImage(console, options.Image, &image);
  if (status != kExitOk) return status;
  SayCatalogueProblems(console, image, options.Warnings);
  CatalogueEntry e;
  // Among several matches a code file is preferred, as screens are kept as type C.
  status = FindFile(console, image, options.Name, 'C', &e);
  if (status != kExitOk) return status;
  const ScreenView view = ViewScreen(image.Volume, e, options.Scale);
  if (!view.Problem.empty()) {
    Complain(console, image.Path, view.Problem);
    return kExitBad;
  }
  const std::vector<uint8_t>& rgb = view.Rgb;
  // The scale must be the one given to ViewScreen: the encoder is told these sizes and reads that
  // many pixels from the buffer.
  const unsigned width = kScreenWidth * options.Scale, height = kScreenHeight * options.Scale;
  const std::vector<uint8_t> png =
      kind == "png" ? EncodePng(rgb.data(), width, height) : EncodeBmp(rgb.data(), width, height);
  // An empty result is the encoders' sign of failure, and it is caught before WriteOutput can make
  // an empty file.
  if (png.empty()) {
    Complain(console, options.Out, "the picture's encoder failed");
    return kExitUsage;
  }
  const std::string what = (kind == "png" ? "PNG" : "BMP") + std::string(" picture of ") +
                           DisplayName(e) + ", " + std::to_string(width) + " x " +
                           std::to_string(height);
  return WriteOutput(console, options.Out, what.c_str(), png.data(), png.size());
}

namespace {

// Writes the plug-in's own picture, built in memory from the embedded bitmap with no image read.
// The result is a BMP whatever the name says, so a name with another extension is refused.
int WritePlugin(const Console& console, const PreviewOptions& options) {
  if (ToLower(ExtensionOf(options.Plugin)) != "bmp") {
    Complain(console, options.Plugin,
             "the plug-in's preview is a BMP picture and the name does not end in .bmp; not "
             "written");
    return kExitUsage;
  }
  const OutputPlan plan =
      PlanOutput(console, options.Plugin, options.Force, options.NoClobber);
  if (plan == OutputPlan::Refused) return kExitExists;
  if (plan == OutputPlan::Skip) {
    Print(console.Out, "%s: %s\n", ShowPath(options.Plugin).c_str(), SkippedText().c_str());
    return kExitOk;
  }
  MemoryStream bmp;
  WritePreviewPicture(bmp, EmbeddedDiskBitmap());
  return WriteOutput(console, options.Plugin, "BMP picture", bmp.Data(), bmp.Size());
}

}  // namespace

// Has two forms that exclude each other: --plugin without an IMAGE goes to WritePlugin, and an
// IMAGE without --plugin draws the disk.
int RunPreview(const Console& console, const PreviewOptions& options) {
  if (!options.Plugin.empty()) {
    if (!options.Image.empty()) {
      Misused(console, "preview", "--plugin",
              "writes the plug-in's own picture, of no image: give no IMAGE with it");
      return kExitUsage;
    }
    return WritePlugin(console, options);
  }
  if (options.Image.empty()) {
    Misused(console, "preview", "", "give IMAGE, or --plugin OUT.bmp for the plug-in's own picture");
    return kExitUsage;
  }
  std::string out = options.Out;
  if (out.empty()) {
    const std::string ext = ExtensionOf(options.Image);
    // The extension comes without its dot, so one more character is cut: "disks/a.trd" has 11
    // characters, less 3 and 1 leaves "disks/a", and the picture is "disks/a.png". A name without
    // an extension just gets ".png" added.
    out = (ext.empty() ? options.Image
                       : options.Image.substr(0, options.Image.size() - ext.size() - 1)) +
          ".png";
  }
  // A name made above passes by its .png; the test is for one given by the user.
  const std::string kind = ToLower(ExtensionOf(out));
  if (kind != "png" && kind != "bmp") {
    Complain(console, out,
             "a picture is written as PNG or BMP by its extension, and the name ends in "
             "neither .png nor .bmp; not written");
    return kExitUsage;
  }
  // Compared after the default name is made, so that name is covered too.
  if (!OutputIsNotInput(console, options.Image, out)) return kExitUsage;
  const OutputPlan plan = PlanOutput(console, out, options.Force, options.NoClobber);
  if (plan == OutputPlan::Refused) return kExitExists;
  if (plan == OutputPlan::Skip) {
    Print(console.Out, "%s: %s\n", ShowPath(out).c_str(), SkippedText().c_str());
    return kExitOk;
  }
  TrdosImage image;
  const int status = OpenTrdosImage(console, options.Image, &image);
  if (status != kExitOk) return status;
  SayCatalogueProblems(console, image, options.Warnings);
  const DiskPicture drawn = PictureOfDisk(image.Volume, image.Catalogue);
  const std::vector<uint8_t>& rgb = drawn.Rgb;
  const std::string& what = drawn.What;
  // The drawing comes without its width, so it is worked out from the buffer: three bytes a pixel
  // and kScreenHeight rows. A change in either of these in PictureOfDisk must be matched here.
  const unsigned width = static_cast<unsigned>(rgb.size() / 3 / kScreenHeight);
  const std::vector<uint8_t> picture = kind == "png" ? EncodePng(rgb.data(), width, kScreenHeight)
                                                     : EncodeBmp(rgb.data(), width, kScreenHeight);
  if (picture.empty()) {
    Complain(console, out, "the picture's encoder failed");
    return kExitUsage;
  }
  const std::string said = (kind == "png" ? "PNG" : "BMP") + std::string(" picture of ") + what;
  return WriteOutput(console, out, said.c_str(), picture.data(), picture.size());
}

// The parser writes straight into basic_ and screen_, so this object has to outlive the parse and
// must not be moved before it.
ViewCommands::ViewCommands(CLI::App& app) {
  basic_app_ = app.add_subcommand("basic", "The listing of a BASIC program on a TR-DOS image");
  basic_app_->add_option("IMAGE", basic_.Image, "The image")->required();
  basic_app_->add_option("NAME", basic_.Name, "The program: NAME or NAME.B, with * and ?, or #N")
      ->required();
  basic_app_->add_flag("--json", basic_.Json, "One JSON object instead of text");
  basic_app_->add_flag("--warnings", basic_.Warnings,
                       "Every problem of the catalogue, not one line that counts them");

  screen_app_ = app.add_subcommand(
      "screen", "Write a screen (6,912 bytes) on a TR-DOS image as a PNG or BMP picture");
  screen_app_->add_option("IMAGE", screen_.Image, "The image")->required();
  screen_app_->add_option("NAME", screen_.Name, "The screen: NAME or NAME.T, with * and ?, or #N")
      ->required();
  screen_app_->add_option("OUT", screen_.Out, "The picture to write, PNG or BMP by its extension")
      ->required();
  // The range keeps a scale of 0 or one above kMaxScreenScale from reaching the drawing, where it
  // sets the picture's size.
  screen_app_->add_option("--scale", screen_.Scale, "Pixels per Spectrum pixel, 1 to 8 (default 1)")
      ->type_name("N")
      ->check(CLI::Range(1u, kMaxScreenScale).description(""));
  screen_app_->add_flag("--warnings", screen_.Warnings,
                        "Every problem of the catalogue, not one line that counts them");
  screen_app_->add_flag("-f,--force", screen_.Force, "Replace OUT that exists");
  screen_app_->add_flag("-n,--no-clobber", screen_.NoClobber,
                        "Leave OUT that exists as it is and go on");
}

// Runs the command that was parsed and puts its exit status in *status. On false *status is
// untouched, so another group can be asked.
bool ViewCommands::Run(const Console& console, int* status) const {
  if (*basic_app_) {
    *status = RunBasic(console, basic_);
  } else if (*screen_app_) {
    *status = RunScreen(console, screen_);
  } else {
    return false;
  }
  return true;
}

}  // namespace varnok::fdi
