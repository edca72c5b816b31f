// The page's way into the libraries: each call takes an open image by its
// number and gives what the report library (or the formats, the TR-DOS
// volume, the preview) makes of it, as JSON text or bytes. Nothing here
// decides what an image is or says: the libraries do, as for fdi.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <new>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "bytes/byte_stream.h"
#include "formats/format.h"
#include "preview/preview.h"
#include "report/catalogue.h"
#include "report/check.h"
#include "report/convert.h"
#include "report/disk_map.h"
#include "report/dupes.h"
#include "report/fdi_inspect.h"
#include "report/image_format.h"
#include "report/info.h"
#include "report/json.h"
#include "report/png.h"
#include "report/text.h"
#include "report/trdos_disk.h"
#include "listings/basic.h"
#include "containers/extract.h"
#include "containers/files.h"
#include "listings/loading.h"
#include "listings/screen.h"
#include "trdos/volume.h"

namespace varnok::web {
namespace {

using emscripten::val;
using namespace varnok::report;

struct OpenImage {
  std::string Name;
  MemoryStream Bytes;  // as read, or as the last edit wrote it
};

// The open images live in the worker, as the bytes it was given or the last
// edit wrote: Module.images, a Map of each image's number to {name, bytes}.
// A call's image is copied into the module's memory for that call only, into
// a block kept from call to call. Holding every image of a large folder here
// instead would touch fresh memory for all their bytes, which costs the one
// thread about as much as the libraries' work on them.
OpenImage g_lent;

val Images() { return val::module_property("images"); }

OpenImage* Find(int id) {
  const val held = Images().call<val>("get", id);
  if (held.isUndefined() || held.isNull()) return nullptr;
  const val bytes = held["bytes"];
  const size_t size = bytes["length"].as<size_t>();
  g_lent.Name = held["name"].as<std::string>();
  g_lent.Bytes.Clear();
  g_lent.Bytes.Reserve(size);
  uint8_t* block = g_lent.Bytes.Append(size);
  val(emscripten::typed_memory_view(size, block)).call<void>("set", bytes);
  return &g_lent;
}

// An image's duplicate keys, kept beside its bytes (held.keys) from when it
// was opened among others, so that a folder's duplicates are grouped as
// soon as its last image is judged; an edit drops them with the old bytes.
static_assert(std::is_trivially_copyable_v<DupeKeys>);

void KeepKeys(int id, const DupeKeys& keys) {
  Images().call<val>("get", id).set(
      "keys", val::global("Uint8Array")
                  .new_(emscripten::typed_memory_view(
                      sizeof keys, reinterpret_cast<const uint8_t*>(&keys))));
}

bool KeptKeys(int id, DupeKeys* keys) {
  const val held = Images().call<val>("get", id);
  if (held.isUndefined() || held.isNull()) return false;
  const val kept = held["keys"];
  if (kept.isUndefined() || kept["length"].as<size_t>() != sizeof *keys) return false;
  val(emscripten::typed_memory_view(sizeof *keys, reinterpret_cast<uint8_t*>(keys)))
      .call<void>("set", kept);
  return true;
}

val Bytes(const uint8_t* data, size_t size) {
  // A copy: the view into the module's memory would not outlive a growth of it.
  return val::global("Uint8Array").new_(emscripten::typed_memory_view(size, data));
}

std::string Quote(const std::string& text) {
  std::string s;
  JsonWriter j(&s);
  j.String(text);
  return s;
}

// The image read with its catalogue, as the file commands read it.
struct Opened : TrdosDisk {
  std::string Problem;  // why it is no TR-DOS image to read files from
};

bool OpenTrdosBytes(const OpenImage& image, Opened* o) {
  o->Problem = ReadTrdosDisk(image.Name, image.Bytes.Data(), image.Bytes.Size(), o);
  return o->Problem.empty();
}

// What the last edit made warned of, as fdi edits warn of it ("" when
// nothing): the stale counters it set from the catalogue.
std::string& LastEditWarning() {
  static std::string warning;
  return warning;
}

std::string EditWarning() { return LastEditWarning(); }

// Runs an edit on the image; the refusal, or empty when it was made.
template <typename Edit>
std::string Edited(int id, Edit edit) {
  OpenImage* image = Find(id);
  if (image == nullptr) return "no such image";
  try {
    Opened o;
    if (!OpenTrdosBytes(*image, &o)) return o.Problem;
    std::string stale;
    std::string refusal = EditRefusal(o, &stale);
    if (!refusal.empty()) return refusal;
    refusal = edit(o);
    if (!refusal.empty()) return refusal;
    MemoryStream out;
    refusal = WriteEditedDisk(o, image->Bytes.Data(), image->Bytes.Size(), &out);
    if (refusal.empty()) {
      LastEditWarning() = stale.empty() ? "" : "stale counters set from the catalogue: " + stale;
      image->Bytes = std::move(out);
      val held = Images().call<val>("get", id);
      held.set("bytes", Bytes(image->Bytes.Data(), image->Bytes.Size()));
      held.set("keys", val::undefined());
    }
    return refusal;
  } catch (const std::bad_alloc&) {
    return "not enough memory to edit it";
  }
}

// ---- calls ----

std::string SizeProblem(double size) {
  return size > static_cast<double>(kMaxImageBytes) ? TooLargeText(static_cast<uint64_t>(size))
                                                    : std::string();
}

// The largest image opened, in bytes; the page reads no larger file.
double MaxImageBytes() { return static_cast<double>(kMaxImageBytes); }

void Close(int id) { Images().call<bool>("delete", id); }

val ImageBytes(int id) {
  OpenImage* image = Find(id);
  if (image == nullptr) return val::null();
  return Bytes(image->Bytes.Data(), image->Bytes.Size());
}

// Everything the page shows of an image at once: info's text and JSON,
// check's verdict with its warnings and checksums, ls, the disk map.
std::string Report(int id) {
  OpenImage* image = Find(id);
  if (image == nullptr) return "null";
  const uint8_t* data = image->Bytes.Data();
  const size_t size = image->Bytes.Size();
  try {
    std::string out = "{\"name\":" + Quote(image->Name);
    InfoReport info;
    const bool shown = GatherInfo(image->Name, data, size, &info);
    // check's verdict is the one info gathered; only the warnings are its own.
    CheckResult check;
    check.Verdict = info.Good ? CheckVerdict::Good : CheckVerdict::Bad;
    check.Image = info.Image;
    check.Reason = info.Good ? std::string() : info.BadReason.empty() ? info.Error : info.BadReason;
    check.Bytes = size;
    check.Digests = info.Digests;
    if (info.Good) check.Warnings = ImageWarnings(*info.Image.Format, data, size);
    out += ",\"check\":" + CheckJsonLine(image->Name, &check, std::string());
    out += ",\"check_text\":" + Quote(CheckText(image->Name, check));
    if (!shown) {
      out += ",\"error\":" + Quote(info.Error);
      out += ",\"info\":" + InfoErrorJson(info, true) + "}";
      return out;
    }
    out += ",\"info_text\":" + Quote(InfoText(info, false));
    out += ",\"info\":";
    InfoJson(info, [&out](const std::string& part) { out += part; });
    if (info.IsTrdos) {
      out += ",\"ls_text\":" + Quote(LsText(info.Volume, info.Trdos));
      const size_t loading = FindLoadingScreen(info.Volume, info.Trdos);
      out += ",\"loading_screen\":" +
             (loading == SIZE_MAX ? std::string("-1") : std::to_string(loading));
    }
    const bool archive = info.Details.Archive.has_value();
    const std::vector<MapTrack> map =
        BuildDiskMap(info.Layout, info.IsTrdos ? &info.Volume : nullptr,
                     info.IsTrdos ? &info.Trdos : nullptr);
    out += ",\"archive\":" + std::string(archive ? "true" : "false");
    out += ",\"map\":" + DiskMapJson(map);
    out += "}";
    return out;
  } catch (const std::bad_alloc&) {
    return "{\"name\":" + Quote(image->Name) + ",\"error\":\"not enough memory to show it\"}";
  }
}

// What the collection shows of an image, as cheaply as check gives it: the
// verdict and, for a good TR-DOS disk, its label, files (not deleted) and
// free sectors, from the disk the verdict read. The checksums come with the
// whole report, when the image is shown. With keys, the image's duplicate
// keys are kept too, while its bytes are at hand.
std::string Summary(int id, bool keys) {
  OpenImage* image = Find(id);
  if (image == nullptr) return "null";
  try {
    Disk disk;
    const CheckResult check =
        CheckBytes(image->Name, image->Bytes.Data(), image->Bytes.Size(), false, false, &disk);
    std::string out = "{\"check\":" + CheckJsonLine(image->Name, &check, std::string());
    TrdosVolume volume;
    TrdosCatalogue catalogue;
    bool holds = false;
    if (check.Verdict == CheckVerdict::Good) {
      OpenTrdos(disk, &volume);
      holds = HoldsTrdos(ReadCatalogue(volume, &catalogue), catalogue);
      if (holds) {
        size_t files = 0;
        for (const CatalogueEntry& e : catalogue.Entries) files += e.Deleted ? 0 : 1;
        out += ",\"label\":" + Quote(Cp866ToUtf8(catalogue.System.Label, 8)) +
               ",\"files\":" + std::to_string(files) +
               ",\"free\":" + std::to_string(catalogue.System.FreeSectors);
      }
    }
    if (keys) {
      // A good image's disk and catalogue, read above, are the ones its keys
      // are made of; a bad one is read again.
      KeepKeys(id, check.Verdict == CheckVerdict::Good
                       ? KeysOfDisk(image->Bytes.Data(), image->Bytes.Size(), disk, volume,
                                    catalogue, holds)
                       : KeysOf(image->Name, image->Bytes.Data(), image->Bytes.Size(), &disk));
    }
    return out + "}";
  } catch (const std::bad_alloc&) {
    return "{\"error\":\"not enough memory to check it\"}";
  }
}

// The formats of the table: name, extensions, whether it can be written.
std::string Formats() {
  std::string s;
  JsonWriter j(&s);
  j.BeginArray();
  for (const ImageFormat& f : ImageFormats()) {
    j.BeginObject();
    j.Key("name").String(f.Name);
    j.Key("extensions").BeginArray();
    for (const char* e : f.Extensions) {
      if (e != nullptr) j.String(e);
    }
    j.EndArray();
    j.Key("writes").Bool(f.Write != nullptr);
    j.EndObject();
  }
  j.EndArray();
  return s;
}

// The image in another format, as convert makes it: {notes, problem} or
// {notes, losses, consent, bytes}, the texts convert says. A conversion that
// waits for consent (losses, as --lossy takes them) gives its bytes too, for
// the page to hand over only once the person agrees. Among many (judged), an
// image check calls bad is converted only as a loss, as convert -C does.
// Without bytes, only what it would say: the page's word on a format while
// it is being picked.
val Conversion(int id, const std::string& to_name, bool judged, bool bytes) {
  val result = val::object();
  OpenImage* image = Find(id);
  const ImageFormat* to = FormatByName(to_name);
  if (image == nullptr || to == nullptr) {
    result.set("notes", val::array());
    result.set("problem", std::string("unknown format ") + to_name);
    return result;
  }
  ConvertRequest request;
  request.Name = image->Name;
  request.Data = image->Bytes.Data();
  request.Size = image->Bytes.Size();
  request.To = to;
  request.JudgeDamage = judged;
  const ConvertedImage c = ConvertImage(request);
  const auto list = [](const std::vector<std::string>& texts) {
    val v = val::array();
    for (const std::string& t : texts) v.call<void>("push", t);
    return v;
  };
  result.set("notes", list(c.Notes()));
  if (c.Stage != ConvertStage::Written) {
    result.set("problem", c.Problem);
    return result;
  }
  result.set("losses", list(c.Losses()));
  result.set("consent", c.NeedsConsent());
  if (bytes) result.set("bytes", Bytes(c.Bytes.Data(), c.Bytes.Size()));
  return result;
}

val Convert(int id, const std::string& to_name, bool judged) {
  return Conversion(id, to_name, judged, true);
}

val ConvertVerdict(int id, const std::string& to_name, bool judged) {
  return Conversion(id, to_name, judged, false);
}

// Files off the disk, as extract writes them: {files: [{name, file, bytes,
// text, note}], leftOut: [{name, text}]} or {problem}; text is extract's
// line of the file, note whether it says raw or TAP kept more than the length.
val Extract(int id, const std::string& indexes_json, const std::string& as) {
  val result = val::object();
  OpenImage* image = Find(id);
  if (image == nullptr) return result;
  Opened o;
  if (!OpenTrdosBytes(*image, &o)) {
    result.set("problem", o.Problem);
    return result;
  }
  ExtractRequest request;
  request.As = as == "tap"   ? Container::Tap
               : as == "raw" ? Container::Raw
                             : Container::Hobeta;
  request.Deleted = true;  // the page picks by catalogue number, deleted files too
  // The indexes, as a JSON list of numbers, picked as extract's "#N".
  size_t n = 0;
  bool in_number = false;
  for (const char c : indexes_json + " ") {
    if (c >= '0' && c <= '9') {
      n = std::min<size_t>(n * 10 + static_cast<size_t>(c - '0'), 9999);
      in_number = true;
    } else if (in_number) {
      request.Names.push_back("#" + std::to_string(n));
      n = 0;
      in_number = false;
    }
  }
  val files = val::array();
  val left_out = val::array();
  if (!request.Names.empty()) {
    for (const ExtractedFile& x : ExtractTrdosFiles(o.Volume, o.Catalogue, request)) {
      val one = val::object();
      one.set("name", x.Name);
      one.set("text", ExtractedText(x));
      if (x.Outcome == ExtractOutcome::LeftOut) {
        left_out.call<void>("push", one);
        continue;
      }
      one.set("file", x.HostName);
      one.set("note", !x.Note.empty());
      one.set("bytes", Bytes(x.Bytes.data(), x.Bytes.size()));
      files.call<void>("push", one);
    }
  }
  result.set("files", files);
  result.set("leftOut", left_out);
  return result;
}

// A file's stored bytes (its length's worth), for the hex view.
val FileBytes(int id, int index) {
  OpenImage* image = Find(id);
  Opened o;
  if (image == nullptr || !OpenTrdosBytes(*image, &o) || index < 0 ||
      static_cast<size_t>(index) >= o.Catalogue.Entries.size()) {
    return val::null();
  }
  const CatalogueEntry& e = o.Catalogue.Entries[static_cast<size_t>(index)];
  std::vector<uint8_t> data;
  std::string why;
  if (!ReadHeldFile(o.Volume, e, &data, &why)) return val::null();
  return Bytes(data.data(), UsedLength(e, data.size()));
}

// basic's text of a program: {text, problem}.
val Basic(int id, int index) {
  val result = val::object();
  OpenImage* image = Find(id);
  Opened o;
  if (image == nullptr || !OpenTrdosBytes(*image, &o) || index < 0 ||
      static_cast<size_t>(index) >= o.Catalogue.Entries.size()) {
    result.set("problem", o.Problem);
    return result;
  }
  const CatalogueEntry& e = o.Catalogue.Entries[static_cast<size_t>(index)];
  const BasicView view = ViewBasic(o.Volume, e);
  if (view.Listed) result.set("text", BasicText(e, view.Listing));
  if (!view.Problem.empty()) result.set("problem", view.Problem);
  return result;
}

// A screen's pixels (RGB, 256 x 192) in the FLASH phase asked for, and its
// PNG as fdi screen writes it: {rgb, png} or {problem}.
val Screen(int id, int index, bool flashed) {
  val result = val::object();
  OpenImage* image = Find(id);
  Opened o;
  if (image == nullptr || !OpenTrdosBytes(*image, &o) || index < 0 ||
      static_cast<size_t>(index) >= o.Catalogue.Entries.size()) {
    result.set("problem", o.Problem);
    return result;
  }
  const CatalogueEntry& e = o.Catalogue.Entries[static_cast<size_t>(index)];
  const ScreenView view = ViewScreen(o.Volume, e, 1, flashed);
  if (!view.Problem.empty()) {
    result.set("problem", view.Problem);
    return result;
  }
  const std::vector<uint8_t>& rgb = view.Rgb;
  result.set("rgb", Bytes(rgb.data(), rgb.size()));
  if (!flashed) {
    const std::vector<uint8_t> png = EncodePng(rgb.data(), kScreenWidth, kScreenHeight);
    result.set("png", Bytes(png.data(), png.size()));
  }
  return result;
}

// The plug-in's preview picture (a BMP), as the host gets it.
val Preview() {
  MemoryStream out;
  WritePreviewPicture(out, EmbeddedDiskBitmap());
  return Bytes(out.Data(), out.Size());
}

// Edits, as fdi add, rm, rename, label and compact make them; each gives
// its refusal, or an empty text when it was made.
// A Hobeta file, a tape (named .tap) or, with raw_name given, raw bytes
// under that name ("NAME.T", or NAME with raw_type) and start (a number,
// decimal or 0x hex; empty: 0, or no autostart for BASIC), as fdi add reads them.
std::string AddFile(int id, const std::string& file_name, const val& content,
                    const std::string& raw_name, const std::string& raw_type,
                    const std::string& raw_start) {
  std::vector<uint8_t> bytes(content["length"].as<size_t>());
  val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<void>("set", content);
  std::vector<OwnedTrdosFile> files;
  const uint8_t* data = bytes.data();
  std::string why;
  TrdosStatus status;
  if (!raw_name.empty()) {
    CatalogueEntry name;
    if (ParseTrdosName(raw_name, raw_type, &name) != TrdosStatus::Ok) {
      return raw_name + ": " + TrdosStatusText(TrdosStatus::BadName);
    }
    unsigned long start = name.Type == 'B' ? kNoAutostart : 0;
    if (!raw_start.empty()) {
      char* end = nullptr;
      start = std::strtoul(raw_start.c_str(), &end, 0);
      if (*end != '\0' || start > 0xFFFF) return "start: a number from 0 to 65535";
    }
    files.emplace_back();
    status = MakeRawFile(data, bytes.size(), name, static_cast<uint16_t>(start), &files.back(), &why);
  } else if (ToLower(ExtensionOf(file_name)) == "tap") {
    status = ReadTap(data, bytes.size(), &files, &why);
  } else if (IsHobeta(data, bytes.size()) || ExtensionOf(file_name).rfind('$', 0) == 0) {
    files.emplace_back();
    status = ReadHobeta(data, bytes.size(), &files.back(), &why);
  } else {
    return file_name + ": neither a Hobeta file nor a .tap; give a name (and type) to add it as raw bytes";
  }
  if (status != TrdosStatus::Ok) return file_name + ": " + why;
  return Edited(id, [&](Opened& o) -> std::string {
    for (const OwnedTrdosFile& f : files) {
      TrdosCatalogue now;
      TrdosVolume volume;
      OpenTrdos(o.Layout, &volume);
      std::string reason;
      if (CheckEditable(volume, &now, &reason) != TrdosStatus::Ok) return "not edited: " + reason;
      if (FindTrdosFile(now, f.Entry) != SIZE_MAX) {
        return "not edited: " + DisplayName(f.Entry) + " is already on the disk";
      }
      if (AddTrdosFile(o.Layout, f.View(), &reason) != TrdosStatus::Ok) {
        return "not edited: " + reason;
      }
    }
    return std::string();
  });
}

std::string RemoveFile(int id, int index) {
  return Edited(id, [&](Opened& o) -> std::string {
    if (index < 0 || static_cast<size_t>(index) >= o.Catalogue.Entries.size()) return "no such file";
    std::string why;
    if (DeleteTrdosFile(o.Layout, static_cast<size_t>(index), &why) != TrdosStatus::Ok) {
      return "not edited: " + why;
    }
    return std::string();
  });
}

std::string RenameFile(int id, int index, const std::string& new_name) {
  return Edited(id, [&](Opened& o) -> std::string {
    if (index < 0 || static_cast<size_t>(index) >= o.Catalogue.Entries.size()) return "no such file";
    const CatalogueEntry& old_entry = o.Catalogue.Entries[static_cast<size_t>(index)];
    CatalogueEntry name;
    const bool typed = new_name.find('.') != std::string::npos;
    if (ParseTrdosName(new_name, typed ? "" : std::string(1, static_cast<char>(old_entry.Type)),
                       &name) != TrdosStatus::Ok) {
      return new_name + ": " + TrdosStatusText(TrdosStatus::BadName);
    }
    std::string why;
    if (RenameTrdosFile(o.Layout, static_cast<size_t>(index), name, &why) != TrdosStatus::Ok) {
      return "not edited: " + why;
    }
    return std::string();
  });
}

std::string Label(int id, const std::string& text) {
  uint8_t label[8];
  const TrdosStatus made = MakeLabel(text, label);
  if (made != TrdosStatus::Ok) return TrdosStatusText(made);
  return Edited(id, [&](Opened& o) -> std::string {
    std::string why = LabelRefusal(o);
    if (!why.empty()) return why;
    if (LabelTrdos(o.Layout, label, &why) != TrdosStatus::Ok) return "not edited: " + why;
    return std::string();
  });
}

std::string Compact(int id) {
  return Edited(id, [&](Opened& o) -> std::string {
    std::string why;
    if (CompactTrdos(o.Layout, &why) != TrdosStatus::Ok) return "not edited: " + why;
    return std::string();
  });
}

// The duplicates among the open images, as dupes groups them:
// [{"same": "bytes", "images": [id, ...]}].
std::string Dupes(const std::string& ids_json) {
  std::vector<int> ids;
  int n = 0;
  bool in_number = false;
  for (const char c : ids_json) {
    if (c >= '0' && c <= '9') {
      n = n * 10 + (c - '0');
      in_number = true;
    } else if (in_number) {
      ids.push_back(n);
      n = 0;
      in_number = false;
    }
  }
  if (in_number) ids.push_back(n);
  std::vector<DupeKeys> keys(ids.size());
  std::vector<bool> usable(ids.size());
  Disk scratch;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (KeptKeys(ids[i], &keys[i])) {
      usable[i] = true;
      continue;
    }
    OpenImage* image = Find(ids[i]);
    if (image == nullptr) continue;
    keys[i] = KeysOf(image->Name, image->Bytes.Data(), image->Bytes.Size(), &scratch);
    KeepKeys(ids[i], keys[i]);
    usable[i] = true;
  }
  const std::vector<DupeGroup> groups =
      GroupDuplicates(keys, usable, [&](DupeLevel level, size_t i) {
        OpenImage* image = Find(ids[i]);
        return FormOf(level, image->Name, image->Bytes.Data(), image->Bytes.Size());
      });
  std::string s;
  JsonWriter j(&s);
  j.BeginArray();
  for (const DupeGroup& g : groups) {
    j.BeginObject();
    j.Key("same").String(DupeLevelName(g.Level));
    j.Key("images").BeginArray();
    for (size_t i : g.Images) j.Number(static_cast<uint64_t>(ids[i]));
    j.EndArray();
    j.EndObject();
  }
  j.EndArray();
  return s;
}

// Makes the calls that opening a folder and showing an image make, on a
// disk made here and written in every format the table writes, and drops
// them. The browser first runs a module's code in a quick, slow form and
// compiles what runs often to fast code as it goes: done as soon as the
// page starts, the first files a person drops run at full speed.
void Warm() {
  // Numbers no image of the page's takes (they count up from 1), listed for
  // dupes as the page lists its own.
  constexpr int kFirst = 2000000000;
  int id = kFirst;
  try {
    uint8_t label[8];
    MakeLabel("WARM", label);
    // A small disk: its code runs the same as a larger one's.
    Disk disk;
    FormatTrdos(TrdosGeometry{40, 1}, label, &disk);
    std::vector<uint8_t> bytes(16 * 1024);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    for (const char* name : {"screen.C", "code.C", "prog.B"}) {
      CatalogueEntry entry;
      if (ParseTrdosName(name, "", &entry) != TrdosStatus::Ok) continue;
      const size_t size = entry.Type == 'B' ? 300 : name[0] == 's' ? kScreenBytes : bytes.size();
      OwnedTrdosFile file;
      if (MakeRawFile(bytes.data(), size, entry, entry.Type == 'B' ? kNoAutostart : 32768, &file) ==
          TrdosStatus::Ok) {
        AddTrdosFile(disk, file.View());
      }
    }
    std::string ids = "[";
    for (const ImageFormat& f : ImageFormats()) {
      // Not HFE: its bit cells take long to make and read, and few images are HFE.
      if (f.Write == nullptr || f.Extensions[0] == nullptr || f.Name == std::string("HFE")) continue;
      MemoryStream out;
      WriteDetails details;
      if (f.Write(disk, out, &details) != FormatStatus::Ok) continue;
      val held = val::object();
      held.set("name", std::string("warm.") + f.Extensions[0]);
      held.set("bytes", Bytes(out.Data(), out.Size()));
      Images().call<val>("set", id, held);
      Summary(id, true);
      Report(id);
      ids += (id == kFirst ? "" : ",") + std::to_string(id);
      ++id;
    }
    Dupes(ids + "]");
  } catch (const std::bad_alloc&) {
  }
  while (id > kFirst) Images().call<bool>("delete", --id);
}

}  // namespace

EMSCRIPTEN_BINDINGS(varnok) {
  emscripten::function("warm", &Warm);
  emscripten::function("sizeProblem", &SizeProblem);
  emscripten::function("maxImageBytes", &MaxImageBytes);
  emscripten::function("close", &Close);
  emscripten::function("imageBytes", &ImageBytes);
  emscripten::function("report", &Report);
  emscripten::function("summary", &Summary);
  emscripten::function("formats", &Formats);
  emscripten::function("convert", &Convert);
  emscripten::function("convertVerdict", &ConvertVerdict);
  emscripten::function("extract", &Extract);
  emscripten::function("fileBytes", &FileBytes);
  emscripten::function("basic", &Basic);
  emscripten::function("screen", &Screen);
  emscripten::function("preview", &Preview);
  emscripten::function("addFile", &AddFile);
  emscripten::function("removeFile", &RemoveFile);
  emscripten::function("renameFile", &RenameFile);
  emscripten::function("label", &Label);
  emscripten::function("compact", &Compact);
  emscripten::function("editWarning", &EditWarning);
  emscripten::function("dupes", &Dupes);
}

}  // namespace varnok::web
