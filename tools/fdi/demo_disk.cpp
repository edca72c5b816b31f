#include "tools/fdi/demo_disk.h"

#include <cstring>
#include <string>

#include "formats/scl.h"

namespace varnok::fdi {
namespace {

using Bytes = std::vector<uint8_t>;

// Spectrum BASIC keyword tokens used below.
enum : uint8_t {
  kAt = 0xAC,
  kCode = 0xAF,
  kUsr = 0xC0,
  kInk = 0xD9,
  kPaper = 0xDA,
  kBorder = 0xE7,
  kRem = 0xEA,
  kLoad = 0xEF,
  kPause = 0xF2,
  kPrint = 0xF5,
  kRandomize = 0xF9,
  kCls = 0xFB,
};

// A number as BASIC stores it: its digits, then 0x0E and the 5-byte integer form.
void Number(Bytes& line, unsigned value) {
  for (const char c : std::to_string(value)) line.push_back(static_cast<uint8_t>(c));
  const uint8_t form[6] = {
      0x0E, 0, 0, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), 0};
  line.insert(line.end(), form, form + 6);
}

void Text(Bytes& line, const char* text) {
  line.insert(line.end(), text, text + std::strlen(text));
}

// Appends a program line: number (big-endian), length, text, ENTER.
void Line(Bytes& program, unsigned number, const Bytes& text) {
  program.push_back(static_cast<uint8_t>(number >> 8));
  program.push_back(static_cast<uint8_t>(number));
  const size_t length = text.size() + 1;
  program.push_back(static_cast<uint8_t>(length));
  program.push_back(static_cast<uint8_t>(length >> 8));
  program.insert(program.end(), text.begin(), text.end());
  program.push_back(0x0D);
}

Bytes Program() {
  Bytes p, l;
  l = {kBorder};
  Number(l, 1);
  Text(l, ":");
  l.push_back(kPaper);
  Number(l, 7);
  Text(l, ":");
  l.push_back(kInk);
  Number(l, 0);
  Text(l, ":");
  l.push_back(kCls);
  Line(p, 10, l);

  l = {kRandomize, kUsr};
  Number(l, 15619);
  Text(l, ":");
  l.push_back(kRem);
  Text(l, ":");
  l.push_back(kLoad);
  Text(l, "\"pattern\"");
  l.push_back(kCode);
  Line(p, 20, l);

  l = {kPrint, kAt};
  Number(l, 10);
  Text(l, ",");
  Number(l, 8);
  Text(l, ";\"VARNOK DEMO DISK\"");
  Line(p, 30, l);

  l = {kPrint, kAt};
  Number(l, 12);
  Text(l, ",");
  Number(l, 5);
  Text(l, ";\"made with the fdi tool\"");
  Line(p, 40, l);

  l = {kPause};
  Number(l, 0);
  Line(p, 50, l);
  return p;
}

// A 6,912-byte screen: diagonal stripes in the pixels, bands of colour in the
// attributes, the middle rows left plain for the title.
Bytes Picture() {
  Bytes screen(6912, 0);
  for (unsigned y = 0; y < 192; ++y) {
    // The Spectrum's display file interleaves the pixel rows.
    const unsigned row = ((y & 0xC0) << 5) | ((y & 0x07) << 8) | ((y & 0x38) << 2);
    for (unsigned x = 0; x < 32; ++x) {
      screen[row + x] = (y / 2 + x) % 4 == 0 ? 0xFF : (y & 1) ? 0x55 : 0xAA;
    }
  }
  for (unsigned r = 0; r < 24; ++r) {
    for (unsigned x = 0; x < 32; ++x) {
      const bool title = r >= 9 && r <= 13;
      const uint8_t ink = static_cast<uint8_t>(1 + (x + r) / 4 % 7);
      screen[6144 + r * 32 + x] = title ? 0x38 : static_cast<uint8_t>(0x38 | ink);
    }
  }
  return screen;
}

Bytes Notes() {
  const char* text =
      "VARNOK DEMO DISK\r"
      "\r"
      "This TR-DOS disk was made by the fdi command-line tool: a blank\r"
      "80-cylinder two-sided disk with three files stored on it.\r"
      "\r"
      "demo     BASIC: sets the colours, loads the picture, prints a title.\r"
      "pattern  CODE at 16384: a 6,912-byte screen of stripes.\r"
      "notes    CODE at 32768: this text.\r";
  return Bytes(text, text + std::strlen(text));
}

CatalogueEntry Entry(const char* name, uint8_t type, uint16_t start, uint16_t length,
                     size_t bytes) {
  CatalogueEntry e;
  std::memcpy(e.Name, name, std::strlen(name));
  e.Type = type;
  e.Start = start;
  e.Length = length;
  e.Sectors = static_cast<uint8_t>((bytes + 255) / 256);
  return e;
}

}  // namespace

std::vector<uint8_t> DemoScl() {
  Bytes program = Program();
  const auto program_length = static_cast<uint16_t>(program.size());
  // TR-DOS keeps a BASIC file's autostart line after the program: 0x80, 0xAA, line.
  const uint8_t autostart[4] = {0x80, 0xAA, 10, 0};
  program.insert(program.end(), autostart, autostart + 4);
  const Bytes picture = Picture();
  const Bytes notes = Notes();

  std::vector<Bytes> data = {program, picture, notes};
  std::vector<TrdosFile> files = {
      {Entry("demo", 'B', program_length, program_length, program.size()), nullptr},
      {Entry("pattern", 'C', 16384, 6912, picture.size()), nullptr},
      {Entry("notes", 'C', 32768, static_cast<uint16_t>(notes.size()), notes.size()), nullptr}};
  for (size_t i = 0; i < files.size(); ++i) {
    data[i].resize(size_t{files[i].Entry.Sectors} * 256, 0);
    files[i].Data = data[i].data();
  }
  MemoryStream scl;
  WriteSclArchive(files, scl);
  return std::vector<uint8_t>(scl.Data(), scl.Data() + scl.Size());
}

}  // namespace varnok::fdi
