// The command line: CLI11 parses it, the commands do the work.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "formats/format.h"
#include "tools/fdi/cmd_files.h"
#include "tools/fdi/cmd_view.h"
#include "tools/fdi/commands.h"
#include "report/image_format.h"
#include "tools/fdi/output.h"
#include "tools/fdi/platform.h"
#include "report/text.h"

#ifndef VARNOK_VERSION
#define VARNOK_VERSION "0.0.0"
#endif

namespace varnok::fdi {
using namespace ::varnok::report;

namespace {

// Words for the help's placeholders, in place of the parser's type names.
CLI::Option* Named(CLI::Option* option, const char* word) {
  option->type_name(word);
  return option;
}

// Words for options whose placeholder would be the parser's type name.
const char* WordFor(const std::string& name) {
  static const struct {
    const char* Option;
    const char* Word;
  } words[] = {{"directory", "DIR"}, {"as", "KIND"},   {"type", "T"},      {"start", "N"},
               {"name", "NAME"},     {"label", "NAME"}, {"plugin", "FILE"}, {"scale", "N"},
               {"to", "FORMAT"},     {"threads", "N"}};
  for (const auto& w : words) {
    if (name == w.Option) return w.Word;
  }
  return nullptr;
}

// Every option of every command shown with a word for its value, and every
// positional argument by its name alone (not "IMAGE TEXT").
void WordsForPlaceholders(CLI::App& app) {
  for (CLI::App* sub : app.get_subcommands({})) {
    for (CLI::Option* o : sub->get_options()) {
      if (o->get_positional()) {
        o->type_name("");
        continue;
      }
      if (o->get_type_size() == 0) continue;  // a flag
      const std::string shown = o->get_type_name();
      const bool parsers = shown.rfind("TEXT", 0) == 0 || shown.rfind("UINT", 0) == 0 ||
                           shown.rfind("INT", 0) == 0 || shown.rfind("FLOAT", 0) == 0;
      if (!parsers) continue;
      std::string name = o->get_lnames().empty() ? o->get_snames().front() : o->get_lnames()[0];
      const char* word = WordFor(name);
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      o->type_name(word != nullptr ? word : upper);
    }
  }
}

// -f, --force and -n, --no-clobber, as every command that writes has them
// (one of them at a time: see BothOverwriteFlags).
void AddOverwriteFlags(CLI::App* command, bool* force, bool* no_clobber, const std::string& what) {
  command->add_flag("-f,--force", *force, "Replace " + what + " that exists");
  command->add_flag("-n,--no-clobber", *no_clobber,
                    "Leave " + what + " that exists as it is and go on");
}

// The command given when it has both -f and -n, which say opposite things;
// else null.
const CLI::App* BothOverwriteFlags(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands()) {
    const CLI::Option* f = sub->get_option_no_throw("--force");
    const CLI::Option* n = sub->get_option_no_throw("--no-clobber");
    if (f != nullptr && n != nullptr && f->count() != 0 && n->count() != 0) return sub;
  }
  return nullptr;
}

// The command line as the parser gets it: "fdi help [COMMAND]" is
// "fdi [COMMAND] --help".
std::vector<std::string> Arguments(int argc, const char* const* argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.size() >= 2 && args[1] == "help") {
    args.erase(args.begin() + 1);
    // "fdi help help" is the commands' list, as "fdi help" is.
    if (args.size() >= 2 && args[1] == "help") args.erase(args.begin() + 1);
    args.insert(args.begin() + std::min<size_t>(args.size(), 2), "--help");
  }
  return args;
}

// A usage error as every error is said, "fdi: COMMAND: what is wrong", with
// where the command's options are listed (in place of the parser's
// "Run with --help"). args[1] is a known command or an option.
std::string UsageError(const CLI::App& app, const CLI::ParseError& e,
                       const std::vector<std::string>& args) {
  const bool command = args.size() >= 2 && !args[1].empty() && args[1][0] != '-';
  std::string what = e.what();
  // "--threads: Value 0 not in range 1 to 1024" as "--threads: 0 not in ...",
  // the form of the other bad values.
  if (const size_t value = what.find(": Value "); value != std::string::npos) {
    what.erase(value + 2, 6);
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    // The first word it did not take, named as a file is.
    const std::vector<std::string> extras = app.remaining(true);
    if (!extras.empty()) {
      const std::string& extra = extras.front();
      what = ShowPath(extra) + ": " +
             (!extra.empty() && extra[0] == '-' ? "no such option"
                                                : "more arguments than the command takes");
    }
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr &&
             what.size() > 8 && what.compare(what.size() - 8, 8, " missing") == 0 &&
             what.find(": ") != std::string::npos) {
    // "--to: 1 required FORMAT:{...} missing": the option without its value.
    what = what.substr(0, what.find(": ")) + ": needs a value";
  } else if (!command && dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    // No command: an option before it that fdi has not (-h and -v need none), or nothing.
    what = args.size() >= 2 ? ShowPath(args[1]) + ": no such option" : "give a command";
  }
  return "fdi: " + (command ? ShowPath(args[1]) + ": " : std::string()) + what + " (fdi help" +
         (command ? " " + ShowPath(args[1]) + " lists its options)" : " lists the commands)");
}

int Parse(CLI::App& app, const std::vector<std::string>& args, const Console& console) {
  // An unknown command is named as such, not as an argument the parser did not expect.
  if (args.size() >= 2 && !args[1].empty() && args[1][0] != '-') {
    bool known = false;
    for (const CLI::App* sub : app.get_subcommands({})) known = known || sub->check_name(args[1]);
    if (!known) {
      Print(console.Err, "fdi: unknown command '%s' (fdi --help lists the commands)\n",
            ShowPath(args[1]).c_str());
      return kExitUsage;
    }
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() != 0) {
      Print(console.Err, "%s\n", UsageError(app, e, args).c_str());
      return kExitUsage;
    }
    std::ostringstream out, err;  // --help, --version
    app.exit(e, out, err);
    WriteText(console.Out, out.str());
    WriteText(console.Err, err.str());
    return kExitOk;
  }
  return -1;
}

}  // namespace

int RunCli(int argc, const char* const* argv, const Console& console) {
  const std::string formats = FormatNames(" and ");
  std::vector<std::string> format_words;
  // The formats an image can be written in (TD0 is read only).
  std::string writable;
  for (const ImageFormat& f : ImageFormats()) {
    if (f.Write == nullptr) continue;
    if (!format_words.empty()) writable += ", ";
    format_words.push_back(ToLower(f.Name));
    writable += f.Name;
  }
  if (const size_t last = writable.rfind(", "); last != std::string::npos) {
    writable.replace(last, 2, " or ");
  }
  CLI::App app{"fdi: see, check and convert " + formats + " disk images", "fdi"};
  app.set_version_flag("-v,--version", "fdi " VARNOK_VERSION);
  // Otherwise a Unix-style path such as /tmp/a.fdi reads as an option under Windows.
  app.allow_windows_style_options(false);
  app.require_subcommand(1);
  app.footer(
      "\"fdi help COMMAND\" or \"fdi COMMAND --help\" shows a command's options.\n"
      "Exit status: 0 done, 1 a bad image, a refused conversion or an output that exists,\n"
      "2 a usage or I/O error, 130 a batch convert interrupted.");

  InfoOptions info_options;
  CLI::App* info =
      app.add_subcommand("info", "What " + ImageNoun(FormatNames(" or ")) + " is and holds");
  Named(info->add_option("IMAGE", info_options.Path, "The image"), "")->required();
  info->add_flag("--json", info_options.Json, "One JSON object instead of text");
  info->add_flag("--verbose", info_options.Verbose,
                 "Every anomaly on a line of its own, none summarised");

  CheckOptions check_options;
  CLI::App* check = app.add_subcommand(
      "check", "Validate every image under the given files and folders, on all cores");
  Named(check->add_option("PATH", check_options.Paths,
                          "Image files, or folders to search recursively"),
        "")
      ->required();
  check->add_flag("--json", check_options.Json, "One JSON line per file and a summary line");
  check->add_flag("--warnings", check_options.Warnings,
                  "Also a report line for what is off in a good image (CRC-error marks, a "
                  "catalogue's counts)");
  Named(check->add_option("--threads", check_options.Threads,
                          "Worker threads, 1 to 1024 (default: one per core)"),
        "N")
      ->check(CLI::Range(1u, 1024u).description(""));

  DupesOptions dupes_options;
  CLI::App* dupes = app.add_subcommand(
      "dupes", "Group the images under the given files and folders that hold the same disk");
  Named(dupes->add_option("PATH", dupes_options.Paths,
                          "Image files, or folders to search recursively"),
        "")
      ->required();
  dupes->add_flag("--json", dupes_options.Json, "One JSON line per group and a summary line");
  Named(dupes->add_option("--threads", dupes_options.Threads,
                          "Worker threads, 1 to 1024 (default: one per core)"),
        "N")
      ->check(CLI::Range(1u, 1024u).description(""));

  ConvertOptions convert_options;
  CLI::App* convert =
      app.add_subcommand("convert", "Convert any image into " + writable +
                                        ": IN to OUT, or with -C every image under PATH...");
  Named(convert->add_option("IN OUT | PATH", convert_options.Paths,
                            "The image to read and the image to write; with -C, image files "
                            "and folders to convert, on all cores"),
        "")
      ->required();
  Named(convert->add_option("-C,--directory", convert_options.OutDir,
                            "Convert every image under the paths into this folder, keeping "
                            "the folders' layout (needs --to)"),
        "OUTDIR");
  Named(convert->add_option("--to", convert_options.To, "Output format (default: OUT's extension)"),
        "FORMAT")
      ->check(CLI::IsMember(format_words, CLI::ignore_case));
  convert->add_flag("--json", convert_options.Json,
                    "With -C: one JSON line per image and a summary line");
  Named(convert->add_option("--threads", convert_options.Threads,
                            "With -C: worker threads, 1 to 1024 (default: one per core)"),
        "N")
      ->check(CLI::Range(1u, 1024u).description(""));
  AddOverwriteFlags(convert, &convert_options.Force, &convert_options.NoClobber, "an output");
  convert->add_flag("--lossy", convert_options.Lossy,
                    "Convert even what the output cannot keep whole, and with -C an image check calls bad");
  Named(
      convert->add_option("--label", convert_options.Label,
                          "Disk label of a disk built from an SCL archive (at most 8 characters)"),
      "NAME");

  std::string normalize_in, normalize_out;
  Overwrite normalize_overwrite;
  CLI::App* normalize =
      app.add_subcommand("normalize", "Load and save an FDI image exactly as the plug-in does");
  Named(normalize->add_option("IN", normalize_in, "The FDI image to read"), "")->required();
  Named(normalize->add_option("OUT", normalize_out, "The FDI image to write"), "")->required();
  AddOverwriteFlags(normalize, &normalize_overwrite.Force, &normalize_overwrite.NoClobber, "OUT");

  PreviewOptions preview_options;
  CLI::App* preview = app.add_subcommand(
      "preview", "Write a picture of the disk: its loading screen, else the diskette drawing");
  preview->add_option("IMAGE", preview_options.Image, "The image");
  preview->add_option("OUT", preview_options.Out,
                      "The picture to write, PNG or BMP by its extension (default: IMAGE's name "
                      "with .png)");
  preview->add_option("--plugin", preview_options.Plugin,
                      "Write the plug-in's own preview bitmap into this BMP file instead");
  preview->add_flag("--warnings", preview_options.Warnings,
                    "Every problem of the catalogue, not one line that counts them");
  AddOverwriteFlags(preview, &preview_options.Force, &preview_options.NoClobber, "a picture");

  NewOptions new_options;
  CLI::App* make = app.add_subcommand("new", "Make a blank, formatted TR-DOS disk");
  Named(make->add_option("OUT", new_options.Out,
                         "The image to write (.fdi, .trd, .scl, .udi or .hfe)"),
        "")
      ->required();
  Named(make->add_option("--cylinders", new_options.Cylinders, "40 or 80 (default 80)"), "N")
      ->check(CLI::IsMember({40u, 80u}));
  Named(make->add_option("--sides", new_options.Sides, "1 or 2 (default 2)"), "N")
      ->check(CLI::IsMember({1u, 2u}));
  Named(make->add_option("--label", new_options.Label, "Disk label, at most 8 characters"), "NAME");
  Named(make->add_option("--to", new_options.To, "Output format (default: OUT's extension)"),
        "FORMAT")
      ->check(CLI::IsMember(format_words, CLI::ignore_case));
  AddOverwriteFlags(make, &new_options.Force, &new_options.NoClobber, "OUT");

  // ls, extract, add, rm, rename, label, compact, repair.
  const FileCommands file_commands(app);
  // basic, screen.
  const ViewCommands view_commands(app);
  WordsForPlaceholders(app);
  // "Commands" and "COMMAND", as the footer and the documentation say.
  for (CLI::App* sub : app.get_subcommands({})) sub->group("Commands");
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");

  int status = Parse(app, Arguments(argc, argv), console);
  if (const CLI::App* both = status < 0 ? BothOverwriteFlags(app) : nullptr) {
    Misused(console, both->get_name(), "-f and -n",
            "--force replaces what exists and --no-clobber leaves it; give one");
    status = kExitUsage;
  }
  if (status < 0) {
    try {
      if (*info) status = RunInfo(console, info_options);
      if (*check) status = RunCheck(console, check_options);
      if (*dupes) status = RunDupes(console, dupes_options);
      if (*convert) {
        if (convert_options.OutDir.empty() && convert_options.Paths.size() != 2) {
          Misused(console, "convert", "", "give IN and OUT, or PATH... with -C OUTDIR and --to");
          status = kExitUsage;
        } else if (convert_options.OutDir.empty() &&
                   (convert_options.Json || convert_options.Threads != 0)) {
          Misused(console, "convert", convert_options.Json ? "--json" : "--threads",
                  "only with -C OUTDIR");
          status = kExitUsage;
        } else {
          if (convert_options.OutDir.empty()) {
            convert_options.In = convert_options.Paths[0];
            convert_options.Out = convert_options.Paths[1];
          }
          status = RunConvert(console, convert_options);
        }
      }
      if (*normalize) {
        status = RunNormalize(console, normalize_in, normalize_out, normalize_overwrite);
      }
      if (*preview) status = RunPreview(console, preview_options);
      if (*make) status = RunNew(console, new_options);
      if (int chosen = 0; file_commands.Run(console, &chosen)) status = chosen;
      if (int chosen = 0; view_commands.Run(console, &chosen)) status = chosen;
    } catch (const std::bad_alloc&) {
      Print(console.Err, "fdi: %s: not enough memory\n",
            app.get_subcommands().empty() ? "fdi" : app.get_subcommands()[0]->get_name().c_str());
      status = kExitUsage;
    } catch (const std::exception& e) {
      Print(console.Err, "fdi: %s\n", e.what());
      status = kExitUsage;
    } catch (...) {
      Print(console.Err, "fdi: an unexpected error\n");
      status = kExitUsage;
    }
    if (status < 0) status = kExitUsage;
  }
  // Output that did not arrive (a full disk, a closed pipe) is an I/O error.
  if (std::fflush(console.Out) != 0 || std::ferror(console.Out) != 0) {
    Print(console.Err, "fdi: cannot write the output: %s\n", std::strerror(errno));
    status = kExitUsage;
  }
  return status;
}

}  // namespace varnok::fdi
