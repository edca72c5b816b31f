// The command line: CLI11 parses it, the commands do the work.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "formats/format.h"
#include "tools/fdi/commands.h"
#include "tools/fdi/image_format.h"
#include "tools/fdi/text.h"

#ifndef VARNOK_VERSION
#define VARNOK_VERSION "0.0.0"
#endif

namespace varnok::fdi {

int RunCli(int argc, const char* const* argv, const Console& console) {
  const std::string formats = FormatNames(" and ");
  std::vector<std::string> format_words;
  for (const ImageFormat& f : ImageFormats()) format_words.push_back(ToLower(f.Name));
  CLI::App app{"fdi: see, check and convert " + formats + " disk images", "fdi"};
  app.set_version_flag("--version", "fdi " VARNOK_VERSION);
  // Otherwise a Unix-style path such as /tmp/a.fdi reads as an option under Windows.
  app.allow_windows_style_options(false);
  app.require_subcommand(1);
  app.footer("Exit status: 0 done, 1 a bad image or a refused conversion, 2 a usage or I/O error.");

  bool json = false;
  std::string info_path;
  CLI::App* info =
      app.add_subcommand("info", "What " + ImageNoun(FormatNames(" or ")) + " is and holds");
  info->add_option("IMAGE", info_path, "The image")->required();
  info->add_flag("--json", json, "One JSON object instead of text");

  CheckOptions check_options;
  CLI::App* check = app.add_subcommand(
      "check", "Validate every image under the given files and folders, on all cores");
  check->add_option("PATH", check_options.Paths, "Image files, or folders to search recursively")
      ->required();
  check->add_flag("--json", check_options.Json, "One JSON line per image and a summary line");
  check->add_option("--threads", check_options.Threads, "Worker threads (default: one per core)")
      ->check(CLI::Range(1u, 1024u));

  ConvertOptions convert_options;
  CLI::App* convert = app.add_subcommand("convert", "Convert between " + formats);
  convert->add_option("IN", convert_options.In, "The image to read")->required();
  convert->add_option("OUT", convert_options.Out, "The image to write")->required();
  convert->add_option("--to", convert_options.To, "Output format (default: OUT's extension)")
      ->check(CLI::IsMember(format_words, CLI::ignore_case));
  convert->add_flag("--force", convert_options.Force,
                    "Write even when the output cannot hold everything the input has");
  convert->add_option("--label", convert_options.Label,
                      "Disk label of a disk built from an SCL archive (at most 8 characters)");

  std::string normalize_in, normalize_out;
  CLI::App* normalize =
      app.add_subcommand("normalize", "Load and save an FDI image exactly as the plug-in does");
  normalize->add_option("IN", normalize_in, "The FDI image to read")->required();
  normalize->add_option("OUT", normalize_out, "The FDI image to write")->required();

  std::string preview_out;
  CLI::App* preview = app.add_subcommand("preview", "Write the plug-in's preview picture (BMP)");
  preview->add_option("OUT", preview_out, "The BMP file to write")->required();

  NewOptions new_options;
  CLI::App* make = app.add_subcommand("new", "Make a blank, formatted TR-DOS disk");
  make->add_option("OUT", new_options.Out, "The image to write (.fdi, .trd or .scl)")->required();
  make->add_option("--cylinders", new_options.Cylinders, "40 or 80 (default 80)")
      ->check(CLI::IsMember({40u, 80u}));
  make->add_option("--sides", new_options.Sides, "1 or 2 (default 2)")
      ->check(CLI::IsMember({1u, 2u}));
  make->add_option("--label", new_options.Label, "Disk label, at most 8 characters");
  make->add_option("--to", new_options.To, "Output format (default: OUT's extension)")
      ->check(CLI::IsMember(format_words, CLI::ignore_case));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    const int code = app.exit(e, out, err);
    std::fputs(out.str().c_str(), console.Out);
    std::fputs(err.str().c_str(), console.Err);
    return code == 0 ? kExitOk : kExitUsage;
  }

  try {
    if (*info) return RunInfo(console, info_path, json);
    if (*check) return RunCheck(console, check_options);
    if (*convert) return RunConvert(console, convert_options);
    if (*normalize) return RunNormalize(console, normalize_in, normalize_out);
    if (*preview) return RunPreview(console, preview_out);
    if (*make) return RunNew(console, new_options);
  } catch (const std::exception& e) {
    std::fprintf(console.Err, "fdi: %s\n", e.what());
    return kExitUsage;
  }
  return kExitUsage;
}

}  // namespace varnok::fdi
