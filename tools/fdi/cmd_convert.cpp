// convert, normalize, new and preview: the commands that write an image.
#include <vector>

#include "formats/format.h"
#include "preview/preview.h"
#include "tools/fdi/commands.h"
#include "tools/fdi/image_format.h"
#include "tools/fdi/output.h"
#include "tools/fdi/plugin.h"
#include "tools/fdi/text.h"
#include "trdos/volume.h"

namespace varnok::fdi {
namespace {

// Refuses, unless forced, a conversion that would change what losses name.
bool AcceptLosses(const Console& console, const std::string& subject,
                  const std::vector<std::string>& losses, bool force) {
  if (losses.empty()) return true;
  for (const std::string& loss : losses) {
    Complain(console, subject, (force ? "changed (--force): " : "cannot keep everything: ") + loss);
  }
  if (force) return true;
  Complain(console, subject, "not written; --force writes it all the same");
  return false;
}

// The format of the output: --to, else OUT's extension.
const ImageFormat* OutputFormat(const Console& console, const std::string& to,
                                const std::string& out) {
  const ImageFormat* format = to.empty() ? FormatOfName(out) : FormatByName(to);
  if (format != nullptr) return format;
  Complain(console, out,
           to.empty() ? "cannot tell the output format from the name; give --to"
                      : "unknown format " + to + "; use " + FormatNames(" or ", true));
  return nullptr;
}

// Writes the disk in the format; complains and gives the exit status on
// failure or refused losses.
int BuildOutput(const Console& console, const std::string& subject, const Disk& disk,
                const ImageFormat& to, bool force, MemoryStream& out) {
  if (to.Write == nullptr) {
    Complain(console, subject, std::string("cannot be written: there is no writer of ") + to.Name);
    return kExitBad;
  }
  WriteDetails details;
  if (to.Write(disk, out, &details) != FormatStatus::Ok) {
    Complain(console, subject,
             std::string("cannot be written as ") + to.Name + ": " + details.Problem);
    return kExitBad;
  }
  return AcceptLosses(console, subject, details.Losses, force) ? kExitOk : kExitBad;
}

// "TRD image, 160 tracks", "FDI image".
std::string Describe(const ImageFormat& format, const MemoryStream& bytes) {
  std::string what = std::string(format.Name) + " image";
  if (format.TrackBytes != 0) {
    what += ", " + std::to_string(bytes.Size() / format.TrackBytes) + " tracks";
  }
  return what;
}

}  // namespace

int RunConvert(const Console& console, const ConvertOptions& options) {
  const ImageFormat* to = OutputFormat(console, options.To, options.Out);
  if (to == nullptr) return kExitUsage;
  if (!OutputIsNotInput(console, options.In, options.Out)) return kExitUsage;
  MemoryStream file;
  if (!ReadInput(console, options.In, file)) return kExitUsage;
  const IdentifiedImage image = IdentifyImage(options.In, file.Data(), file.Size());
  if (image.Format == nullptr) {
    Complain(console, options.In, "not " + ImageNoun(FormatNames(" or ")));
    return kExitBad;
  }
  if (image.Disagree()) {
    Complain(console, options.In,
             std::string("read as ") + image.Format->Name + ", though " + NameNote(image));
  }
  ReadOptions read;
  read.Label = options.Label;
  Disk disk;
  ReadDetails details;
  const FormatStatus status = image.Format->Read(file.Data(), file.Size(), read, &disk, &details);
  if (status != FormatStatus::Ok) {
    Complain(console, options.In, ReadFailure(*image.Format, status, details.Problem));
    return kExitBad;
  }
  if (!AcceptLosses(console, options.In, details.Losses, options.Force)) return kExitBad;
  MemoryStream out;
  const int built = BuildOutput(console, options.Out, disk, *to, options.Force, out);
  if (built != kExitOk) return built;
  return WriteOutput(console, options.Out, Describe(*to, out).c_str(), out.Data(), out.Size());
}

int RunNormalize(const Console& console, const std::string& in, const std::string& out) {
  if (!OutputIsNotInput(console, in, out)) return kExitUsage;
  MemoryStream file;
  if (!ReadInput(console, in, file)) return kExitUsage;
  MemoryStream fdi;
  const PluginSave saved = PluginLoadAndSave(file.Data(), file.Size(), fdi);
  if (saved.Read != FdiReadStatus::Ok) {
    Complain(console, in,
             std::string("the plug-in does not load it: ") + FdiReadStatusText(saved.Read));
    return kExitBad;
  }
  if (saved.Written != FdiWriteStatus::Ok) {
    Complain(console, in,
             std::string("the plug-in does not save it: ") + FdiWriteStatusText(saved.Written));
    return kExitBad;
  }
  return WriteOutput(console, out, "FDI image", fdi.Data(), fdi.Size());
}

int RunPreview(const Console& console, const std::string& out) {
  MemoryStream bmp;
  WritePreviewPicture(bmp, EmbeddedDiskBitmap());
  return WriteOutput(console, out, "BMP picture", bmp.Data(), bmp.Size());
}

int RunNew(const Console& console, const NewOptions& options) {
  const ImageFormat* to = OutputFormat(console, options.To, options.Out);
  if (to == nullptr) return kExitUsage;
  uint8_t label[8];
  const TrdosStatus labelled = MakeLabel(options.Label, label);
  if (labelled != TrdosStatus::Ok) {
    Complain(console, "--label", TrdosStatusText(labelled));
    return kExitUsage;
  }
  const TrdosGeometry geometry{static_cast<uint16_t>(options.Cylinders),
                               static_cast<uint16_t>(options.Sides)};
  if (TypeOfGeometry(geometry) == 0) {
    Complain(console, options.Out, "a TR-DOS disk has 40 or 80 cylinders and 1 or 2 sides");
    return kExitUsage;
  }
  Disk disk;
  FormatTrdos(geometry, label, &disk);
  MemoryStream out;
  const int built = BuildOutput(console, options.Out, disk, *to, false, out);
  if (built != kExitOk) return built;
  return WriteOutput(console, options.Out, Describe(*to, out).c_str(), out.Data(), out.Size());
}

}  // namespace varnok::fdi
