// convert, normalize, new and preview: the commands that write an image.
#include <cstring>
#include <vector>

#include "preview/preview.h"
#include "tools/fdi/commands.h"
#include "tools/fdi/disk_model.h"
#include "tools/fdi/image_format.h"
#include "tools/fdi/output.h"
#include "tools/fdi/scl.h"
#include "tools/fdi/text.h"
#include "tools/fdi/trd.h"
#include "tools/fdi/trdos.h"

namespace varnok::fdi {
namespace {

// An input image as a disk, with the buffers its sectors point into.
struct SourceDisk {
  ImageFormat Format = ImageFormat::Unknown;
  MemoryStream File;
  CoreImage Core;                 // FDI: the chunk the core loaded
  std::vector<uint8_t> Imported;  // TRD, SCL: the whole TR-DOS disk in TRD layout
  Disk Layout;
};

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

// Loads any of the three formats as a disk; complains and gives the exit
// status on failure.
int LoadSource(const Console& console, const ConvertOptions& options, SourceDisk* src) {
  const std::string& path = options.In;
  if (!ReadInput(console, path, src->File)) return kExitUsage;
  const uint8_t* data = src->File.Data();
  const size_t size = src->File.Size();
  src->Format = DetectFormat(path, data, size);
  std::vector<std::string> losses;
  switch (src->Format) {
    case ImageFormat::Fdi: {
      const FdiReadStatus status = LoadThroughCore(data, size, &src->Core);
      if (status != FdiReadStatus::Ok) {
        Complain(console, path,
                 std::string("not a loadable FDI image: ") + FdiReadStatusText(status));
        return kExitBad;
      }
      DiskFromBody(src->Core.Body, src->Core.BodyLength, &src->Layout);
      return kExitOk;
    }
    case ImageFormat::Trd: {
      std::string why;
      if (!WholeTrd(data, size, &src->Imported, &why)) {
        Complain(console, path, "not a TRD image: " + why);
        return kExitBad;
      }
      DiskFromTrd(src->Imported.data(), src->Imported.size(), &src->Layout);
      if (src->Layout.Sectors.size() < src->Imported.size() / kTrdosSectorSize) {
        losses.push_back("the tracks past cylinder 254 would be left out");
      }
      return AcceptLosses(console, path, losses, options.Force) ? kExitOk : kExitBad;
    }
    case ImageFormat::Scl: {
      SclArchive archive;
      std::string why;
      if (!ReadScl(data, size, &archive, &why)) {
        Complain(console, path, why);
        return kExitBad;
      }
      if (archive.StoredSum != archive.ComputedSum) {
        losses.push_back("its checksum is wrong, so the data may be damaged");
      }
      if (archive.TrailingBytes != 0) {
        losses.push_back(WithThousands(archive.TrailingBytes) +
                         " bytes after the checksum would be left out");
      }
      if (!AcceptLosses(console, path, losses, options.Force)) return kExitBad;
      uint8_t label[8];
      if (!MakeLabel(options.Label, label, &why) ||
          !TrdFromScl(archive.Files, TrdosGeometry{80, 2}, label, &src->Imported, &why)) {
        Complain(console, path, why);
        return kExitBad;
      }
      DiskFromTrd(src->Imported.data(), src->Imported.size(), &src->Layout);
      return kExitOk;
    }
    case ImageFormat::Unknown:
      break;
  }
  Complain(console, path, "not an FDI, TRD or SCL image");
  return kExitBad;
}

// Sectors outside the catalogue, the system sector and the files that hold
// anything but zeros: an SCL archive has no place for them.
size_t SectorsOutsideFiles(const std::vector<uint8_t>& trd, const std::vector<SclFile>& files) {
  const size_t total = trd.size() / kTrdosSectorSize;
  std::vector<bool> used(total, false);
  for (size_t s = 0; s < 9 && s < total; ++s) used[s] = true;
  for (const SclFile& f : files) {
    const size_t first = static_cast<size_t>(f.Data - trd.data()) / kTrdosSectorSize;
    for (size_t s = first; s < first + f.Entry.Sectors && s < total; ++s) used[s] = true;
  }
  size_t count = 0;
  for (size_t s = 0; s < total; ++s) {
    if (used[s]) continue;
    const uint8_t* p = trd.data() + s * kTrdosSectorSize;
    for (size_t i = 0; i < kTrdosSectorSize; ++i) {
      if (p[i] != 0) {
        ++count;
        break;
      }
    }
  }
  return count;
}

// Builds the output bytes of the disk in the format; complains and gives the
// exit status on failure.
int BuildOutput(const Console& console, const ConvertOptions& options, SourceDisk& src,
                ImageFormat to, MemoryStream& out) {
  const std::string& subject = options.Out;
  if (to == ImageFormat::Fdi) {
    MemoryStream body;
    const uint8_t* body_data;
    size_t body_length;
    if (src.Format == ImageFormat::Fdi) {
      // The reader keeps write protection in byte 2, the writer reads bit 0 of byte 1.
      uint8_t* b = src.Core.Chunk.Data() + (src.Core.Body - src.Core.Chunk.Data());
      if (src.Core.BodyLength >= 3 && b[2] != 0) b[1] |= 1;
      body_data = b;
      body_length = src.Core.BodyLength;
    } else {
      if (!AppendDiskBody(src.Layout, body)) {
        Complain(console, subject, "cannot be written as FDI: a track lies past cylinder 254");
        return kExitBad;
      }
      body_data = body.Data();
      body_length = body.Size();
    }
    const FdiWriteStatus status = SaveThroughCore(body_data, body_length, out);
    if (status != FdiWriteStatus::Ok) {
      Complain(console, subject,
               std::string("cannot be written as FDI: ") + FdiWriteStatusText(status));
      return kExitBad;
    }
    return kExitOk;
  }

  std::vector<uint8_t> trd;
  std::vector<std::string> losses;
  if (src.Format == ImageFormat::Trd || src.Format == ImageFormat::Scl) {
    trd = src.Imported;
  } else {
    TrdFromDisk(src.Layout, &trd, &losses);
  }

  if (to == ImageFormat::Trd) {
    if (!AcceptLosses(console, subject, losses, options.Force)) return kExitBad;
    out.Write(trd.data(), trd.size());
    return kExitOk;
  }

  std::vector<SclFile> files;
  size_t deleted = 0;
  std::string why;
  if (!SclFilesFromTrd(trd.data(), trd.size(), &files, &deleted, &why)) {
    Complain(console, subject, "cannot be made from " + options.In + ": " + why);
    return kExitBad;
  }
  if (deleted != 0)
    losses.push_back(std::to_string(deleted) + " deleted catalogue entries would be left out");
  const size_t outside = SectorsOutsideFiles(trd, files);
  if (outside != 0)
    losses.push_back(WithThousands(outside) +
                     " sectors of data outside the files would be left out");
  if (!AcceptLosses(console, subject, losses, options.Force)) return kExitBad;
  const std::vector<uint8_t> scl = WriteScl(files);
  out.Write(scl.data(), scl.size());
  return kExitOk;
}

// The format of the output: --to, else OUT's extension.
bool OutputFormat(const Console& console, const std::string& to, const std::string& out,
                  ImageFormat* format) {
  *format = to.empty() ? FormatFromExtension(out) : FormatFromWord(to);
  if (*format != ImageFormat::Unknown) return true;
  Complain(console, out,
           to.empty() ? "cannot tell the output format from the name; give --to"
                      : "unknown format " + to + "; use fdi, trd or scl");
  return false;
}

std::string Describe(ImageFormat format, const MemoryStream& bytes) {
  std::string what = std::string(FormatName(format)) + " image";
  if (format == ImageFormat::Trd) {
    what += ", " + std::to_string(bytes.Size() / kTrdosTrackSize) + " tracks";
  }
  return what;
}

}  // namespace

int RunConvert(const Console& console, const ConvertOptions& options) {
  ImageFormat to;
  if (!OutputFormat(console, options.To, options.Out, &to)) return kExitUsage;
  if (!OutputIsNotInput(console, options.In, options.Out)) return kExitUsage;
  SourceDisk src;
  const int loaded = LoadSource(console, options, &src);
  if (loaded != kExitOk) return loaded;
  MemoryStream out;
  const int built = BuildOutput(console, options, src, to, out);
  if (built != kExitOk) return built;
  return WriteOutput(console, options.Out, Describe(to, out).c_str(), out.Data(), out.Size());
}

int RunNormalize(const Console& console, const std::string& in, const std::string& out) {
  if (!OutputIsNotInput(console, in, out)) return kExitUsage;
  MemoryStream file;
  if (!ReadInput(console, in, file)) return kExitUsage;
  CoreImage core;
  const FdiReadStatus read = LoadThroughCore(file.Data(), file.Size(), &core);
  if (read != FdiReadStatus::Ok) {
    Complain(console, in, std::string("the plug-in does not load it: ") + FdiReadStatusText(read));
    return kExitBad;
  }
  MemoryStream fdi;
  const FdiWriteStatus written = SaveThroughCore(core.Body, core.BodyLength, fdi);
  if (written != FdiWriteStatus::Ok) {
    Complain(console, in,
             std::string("the plug-in does not save it: ") + FdiWriteStatusText(written));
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
  ImageFormat to;
  if (!OutputFormat(console, options.To, options.Out, &to)) return kExitUsage;
  uint8_t label[8];
  std::string why;
  if (!MakeLabel(options.Label, label, &why)) {
    Complain(console, "--label", why);
    return kExitUsage;
  }
  const TrdosGeometry geometry{static_cast<uint16_t>(options.Cylinders),
                               static_cast<uint16_t>(options.Sides)};
  if (TypeOfGeometry(geometry) == 0) {
    Complain(console, options.Out, "a TR-DOS disk has 40 or 80 cylinders and 1 or 2 sides");
    return kExitUsage;
  }
  const std::vector<uint8_t> trd = FormatTrdos(geometry, label);
  MemoryStream out;
  if (to == ImageFormat::Trd) {
    out.Write(trd.data(), trd.size());
  } else if (to == ImageFormat::Scl) {
    const std::vector<uint8_t> scl = WriteScl({});
    out.Write(scl.data(), scl.size());
  } else {
    Disk disk;
    DiskFromTrd(trd.data(), trd.size(), &disk);
    MemoryStream body;
    AppendDiskBody(disk, body);  // 80 cylinders at most: every track has its place
    const FdiWriteStatus status = SaveThroughCore(body.Data(), body.Size(), out);
    if (status != FdiWriteStatus::Ok) {
      Complain(console, options.Out, FdiWriteStatusText(status));
      return kExitBad;
    }
  }
  return WriteOutput(console, options.Out, Describe(to, out).c_str(), out.Data(), out.Size());
}

}  // namespace varnok::fdi
