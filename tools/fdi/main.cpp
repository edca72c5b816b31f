#include "tools/fdi/commands.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <vector>

#include "tools/fdi/platform.h"

// The command line as Windows gives it, UTF-16, so that every file name
// arrives whole; the tool works in UTF-8 from here on.
int wmain(int argc, wchar_t** argv) {
  const std::vector<std::string> args = varnok::fdi::Utf8Arguments(argc, argv);
  std::vector<const char*> narrow;
  for (const std::string& a : args) narrow.push_back(a.c_str());
  // Text written to a console as bytes is read as UTF-8 too.
  const UINT code_page = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  const int status =
      varnok::fdi::RunCli(static_cast<int>(narrow.size()), narrow.data(), varnok::fdi::Console{});
  if (code_page != 0) SetConsoleOutputCP(code_page);
  return status;
}
#else
int main(int argc, char** argv) { return varnok::fdi::RunCli(argc, argv, varnok::fdi::Console{}); }
#endif
