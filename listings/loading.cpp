#include "listings/loading.h"

#include <cstdint>
#include <string>
#include <vector>

#include "listings/basic.h"
#include "containers/files.h"
#include "listings/screen.h"

namespace varnok {
namespace {

bool IsScreenFile(const CatalogueEntry& e) {
  return !e.Deleted && e.Type != 'B' && e.Length == kScreenBytes;
}

// The names in quotes in a program's lines, in their order.
std::vector<std::string> QuotedNames(const BasicListing& listing) {
  std::vector<std::string> names;
  for (const BasicLine& line : listing.Lines) {
    const std::string& t = line.Text;
    for (size_t open = t.find('"'); open != std::string::npos;) {
      const size_t close = t.find('"', open + 1);
      if (close == std::string::npos) break;
      names.push_back(t.substr(open + 1, close - open - 1));
      open = t.find('"', close + 1);
    }
  }
  return names;
}

// The name as a file's: "scr" and "scr.C", trailing spaces left out.
bool NamesFile(std::string name, const CatalogueEntry& e) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return false;
  size_t n = 8;
  while (n > 0 && e.Name[n - 1] == ' ') --n;
  const std::string stem(reinterpret_cast<const char*>(e.Name), n);
  return name == stem || name == stem + "." + static_cast<char>(e.Type);
}

}  // namespace

size_t FindLoadingScreen(const TrdosVolume& volume, const TrdosCatalogue& catalogue) {
  const std::vector<CatalogueEntry>& entries = catalogue.Entries;
  for (const CatalogueEntry& boot : entries) {
    if (boot.Deleted || boot.Type != 'B' || !NamesFile("boot", boot)) continue;
    std::vector<uint8_t> data(size_t{boot.Sectors} * kTrdosSectorSize);
    if (ReadTrdosFile(volume, boot, data.data()) != TrdosStatus::Ok) break;
    const size_t held = HeldFileSectors(volume, boot) * kTrdosSectorSize;
    for (const std::string& name : QuotedNames(ListBasicFile(boot, data.data(), held))) {
      for (size_t i = 0; i < entries.size(); ++i) {
        if (IsScreenFile(entries[i]) && NamesFile(name, entries[i])) return i;
      }
    }
    break;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (IsScreenFile(entries[i]) && entries[i].Type == 'C') return i;
  }
  return SIZE_MAX;
}

}  // namespace varnok
