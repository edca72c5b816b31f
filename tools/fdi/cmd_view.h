// basic and screen: a TR-DOS file shown as what it is, a BASIC program's
// listing or a screen's picture (PNG).
#pragma once

#include <string>

#include "tools/fdi/commands.h"

namespace CLI {
class App;
}

namespace varnok::fdi {

struct BasicOptions {
  std::string Image;
  std::string Name;  // NAME or NAME.B, with * and ?
  bool Json = false;
  bool Warnings = false;  // every problem of the catalogue, not a count
};
int RunBasic(const Console& console, const BasicOptions& options);

struct ScreenOptions {
  std::string Image;
  std::string Name;  // NAME or NAME.T, with * and ?
  std::string Out;
  unsigned Scale = 1;
  bool Warnings = false;
  bool Force = false;  // replace an existing OUT
  bool NoClobber = false;
};
int RunScreen(const Console& console, const ScreenOptions& options);

// The commands on the command line: registered on the app, run after its
// parse.
class ViewCommands {
 public:
  explicit ViewCommands(CLI::App& app);
  // Whether one of them was chosen; its exit status in *status.
  bool Run(const Console& console, int* status) const;

 private:
  BasicOptions basic_;
  ScreenOptions screen_;
  CLI::App *basic_app_, *screen_app_;
};

}  // namespace varnok::fdi
