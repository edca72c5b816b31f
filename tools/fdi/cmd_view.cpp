#include "tools/fdi/cmd_view.h"

#include <CLI/CLI.hpp>
#include <vector>

#include "report/catalogue.h"
#include "report/image_format.h"
#include "report/json.h"
#include "tools/fdi/output.h"
#include "tools/fdi/platform.h"
#include "report/png.h"
#include "report/text.h"
#include "tools/fdi/trdos_image.h"
#include "trdos/basic.h"
#include "trdos/screen.h"

namespace varnok::fdi {
namespace {

// The one file on the image that the name picks (deleted files not); among
// several, those of the preferred type, and of them it must be one.
int FindFile(const Console& console, const TrdosImage& image, const std::string& name,
             uint8_t preferred, CatalogueEntry* found) {
  std::vector<CatalogueEntry> matches;
  for (const CatalogueEntry& e : image.Catalogue.Entries) {
    if (!e.Deleted && MatchesTrdosName(name, e)) matches.push_back(e);
  }
  if (matches.size() > 1) {
    std::vector<CatalogueEntry> typed;
    for (const CatalogueEntry& e : matches) {
      if (e.Type == preferred) typed.push_back(e);
    }
    if (!typed.empty()) matches = typed;
  }
  if (matches.empty()) {
    Complain(console, image.Path, "no file matches " + name);
    return kExitBad;
  }
  if (matches.size() > 1) {
    Complain(console, image.Path,
             name + " matches " + Counted(matches.size(), "file", "files") + " (" +
                 DisplayName(matches[0]) + ", " + DisplayName(matches[1]) +
                 (matches.size() > 2 ? ", ..." : "") + "); name one");
    return kExitBad;
  }
  *found = matches[0];
  return kExitOk;
}

int ReadFile(const Console& console, const TrdosImage& image, const CatalogueEntry& e,
             std::vector<uint8_t>* data) {
  data->assign(size_t{e.Sectors} * kTrdosSectorSize, 0);
  std::string why;
  if (ReadTrdosFile(image.Volume, e, data->data(), &why) != TrdosStatus::Ok) {
    Complain(console, image.Path, why);
    return kExitBad;
  }
  return kExitOk;
}

}  // namespace

int RunBasic(const Console& console, const BasicOptions& options) {
  TrdosImage image;
  int status = OpenTrdosImage(console, options.Image, &image);
  if (status != kExitOk) return status;
  CatalogueEntry e;
  status = FindFile(console, image, options.Name, 'B', &e);
  if (status != kExitOk) return status;
  if (e.Type != 'B') {
    Complain(console, image.Path,
             DisplayName(e) + " is not a BASIC program (the type letter of one is B)");
    return kExitBad;
  }
  std::vector<uint8_t> data;
  status = ReadFile(console, image, e, &data);
  if (status != kExitOk) return status;
  const BasicListing listing = ListBasicFile(e, data.data(), data.size());
  if (options.Json) {
    std::string out;
    JsonWriter j(&out);
    j.BeginObject();
    j.Path("image", options.Image);
    const std::string stem = StemOf(e);
    j.Key("name").String(Cp866ToUtf8(reinterpret_cast<const uint8_t*>(stem.data()), stem.size()));
    j.Key("type").String(Cp866ToUtf8(&e.Type, 1));
    j.Key("program_bytes").Number(listing.ProgramBytes);
    j.Key("variables_bytes").Number(listing.VariablesBytes);
    j.Key("autostart");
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
  if (!listing.Problem.empty()) {
    Complain(console, image.Path,
             DisplayName(e) + " is damaged: " + listing.Problem + "; listed as far as it goes");
    return kExitBad;
  }
  return kExitOk;
}

int RunScreen(const Console& console, const ScreenOptions& options) {
  if (!options.Force && ToLower(ExtensionOf(options.Out)) != "png") {
    Complain(console, options.Out,
             "the picture is a PNG and the name does not end in .png; not written "
             "(--force or -f writes it all the same)");
    return kExitUsage;
  }
  if (!MayReplace(console, options.Out, options.Force)) return kExitUsage;
  TrdosImage image;
  int status = OpenTrdosImage(console, options.Image, &image);
  if (status != kExitOk) return status;
  if (!OutputIsNotInput(console, options.Image, options.Out)) return kExitUsage;
  CatalogueEntry e;
  status = FindFile(console, image, options.Name, 'C', &e);
  if (status != kExitOk) return status;
  if (e.Type == 'B' || e.Length != kScreenBytes) {
    Complain(console, image.Path,
             DisplayName(e) + " is not a screen: " +
                 (e.Type == 'B' ? std::string("a BASIC program")
                                : Counted(e.Length, "byte", "bytes")) +
                 ", where a screen is " + WithThousands(kScreenBytes) + " bytes");
    return kExitBad;
  }
  std::vector<uint8_t> data;
  status = ReadFile(console, image, e, &data);
  if (status != kExitOk) return status;
  std::vector<uint8_t> rgb;
  if (!DecodeScreen(data.data(), data.size(), options.Scale, &rgb)) {
    Complain(console, image.Path,
             DisplayName(e) + " is damaged: its sectors hold " +
                 Counted(data.size(), "byte", "bytes") + " of its " +
                 WithThousands(kScreenBytes));
    return kExitBad;
  }
  const unsigned width = kScreenWidth * options.Scale, height = kScreenHeight * options.Scale;
  const std::vector<uint8_t> png = EncodePng(rgb.data(), width, height);
  if (png.empty()) {
    Complain(console, options.Out, "the PNG encoder failed");
    return kExitUsage;
  }
  const std::string what =
      "PNG picture of " + DisplayName(e) + ", " + std::to_string(width) + " x " +
      std::to_string(height);
  return WriteOutput(console, options.Out, what.c_str(), png.data(), png.size());
}

ViewCommands::ViewCommands(CLI::App& app) {
  basic_app_ = app.add_subcommand("basic", "The listing of a BASIC program on a TR-DOS image");
  basic_app_->add_option("IMAGE", basic_.Image, "The image")->required();
  basic_app_->add_option("NAME", basic_.Name, "The program: NAME or NAME.B, with * and ?")
      ->required();
  basic_app_->add_flag("--json", basic_.Json, "One JSON object instead of text");

  screen_app_ = app.add_subcommand(
      "screen", "Write a screen (6,912 bytes) on a TR-DOS image as a PNG picture");
  screen_app_->add_option("IMAGE", screen_.Image, "The image")->required();
  screen_app_->add_option("NAME", screen_.Name, "The screen: NAME or NAME.T, with * and ?")
      ->required();
  screen_app_->add_option("OUT", screen_.Out, "The PNG file to write")->required();
  screen_app_->add_option("--scale", screen_.Scale, "Pixels per Spectrum pixel, 1 to 8 (default 1)")
      ->type_name("N")
      ->check(CLI::Range(1u, kMaxScreenScale).description(""));
  screen_app_->add_flag("-f,--force", screen_.Force,
                        "Write over an existing OUT, or to a name that does not end in .png");
}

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
