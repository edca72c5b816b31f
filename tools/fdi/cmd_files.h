// The commands on the files of a TR-DOS image: ls and extract read them;
// add, rm, rename, label and compact edit the image in place.
#pragma once

#include <string>
#include <vector>

#include "tools/fdi/commands.h"

namespace CLI {
class App;
}

namespace varnok::fdi {

struct LsOptions {
  std::string Image;
  bool Json = false;
};
int RunLs(const Console& console, const LsOptions& options);

struct ExtractOptions {
  std::string Image;
  std::vector<std::string> Names;  // patterns; none: every file
  std::string Dir = ".";
  std::string As = "hobeta";  // hobeta, raw or tap
  bool Deleted = false;
  bool Force = false;      // replace a file that exists
  bool NoClobber = false;  // leave a file that exists and go on
  bool Partial = false;    // the part of a file with sectors missing
  bool Warnings = false;   // every problem of the catalogue, when files are named
};
int RunExtract(const Console& console, const ExtractOptions& options);

struct AddOptions {
  std::string Image;
  std::vector<std::string> Files;
  std::string Name;  // given: the one file is raw bytes under this name
  std::string Type;
  std::string Start;  // a number, decimal or 0x hex
  bool Force = false;      // replace a file of the same name on the disk
  bool NoClobber = false;  // leave a file of the same name and add the others
};
int RunAdd(const Console& console, const AddOptions& options);

int RunRm(const Console& console, const std::string& image, const std::vector<std::string>& names);
int RunRename(const Console& console, const std::string& image, const std::string& old_name,
              const std::string& new_name);
int RunLabel(const Console& console, const std::string& image, const std::string& text);
int RunCompact(const Console& console, const std::string& image);
int RunRepair(const Console& console, const std::string& image);

// The file commands on the command line: registered on the app, run after
// its parse.
class FileCommands {
 public:
  explicit FileCommands(CLI::App& app);
  // Whether one of them was chosen; its exit status in *status.
  bool Run(const Console& console, int* status) const;

 private:
  LsOptions ls_;
  ExtractOptions extract_;
  AddOptions add_;
  std::string image_, old_name_, new_name_, text_;
  std::vector<std::string> names_;
  CLI::App *ls_app_, *extract_app_, *add_app_, *rm_app_, *rename_app_, *label_app_, *compact_app_,
      *repair_app_;
};

}  // namespace varnok::fdi
