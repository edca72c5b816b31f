// What info shows of an image: everything gathered from its bytes into one
// record, then written as info's text or its JSON. The tool and the page
// both write what this gives, so that they never disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "disk/disk.h"
#include "formats/format.h"
#include "report/digest.h"
#include "report/fdi_inspect.h"
#include "report/format_info.h"
#include "report/image_format.h"
#include "trdos/volume.h"

namespace varnok::report {

struct InfoReport {
  InfoReport() = default;
  // The volume looks at Layout, and the report at the bytes: gathered in
  // place, never copied.
  InfoReport(const InfoReport&) = delete;
  InfoReport& operator=(const InfoReport&) = delete;

  std::string Path;
  std::string Error;  // why the file is no image that info can show
  IdentifiedImage Image;
  size_t FileSize = 0;
  bool Good = true;  // the verdict that check gives, and its reason when bad
  std::string BadReason;
  Disk Layout;  // the disk as its format reads it, past problems where it can
  ReadDetails Details;
  // The read's notes and what the format adds; an FDI's own anomalies are
  // made afresh from the image each time they are shown (see EachAnomaly).
  std::vector<Anomaly> Anomalies;
  const uint8_t* Data = nullptr;  // the file's bytes
  size_t Size = 0;

  // FDI: what the plug-in makes of it.
  FdiReadStatus PluginStatus = FdiReadStatus::Ok;
  size_t PluginSectors = 0;

  FileDigests Digests;  // of the whole file

  bool IsTrdos = false;
  std::string NotTrdos;
  TrdosVolume Volume;
  TrdosCatalogue Trdos;
  std::vector<TrdosProblem> TrdosProblems;

  FormatInfo Format;  // TD0 and UDI: what their formats record besides the disk
};

// Fills the report from the bytes of the file named path (which it points
// into: they must outlive it). False, with the reason in Error, when the file
// is no image info can show; what is known of it is filled all the same.
bool GatherInfo(const std::string& path, const uint8_t* data, size_t size, InfoReport* report);

// info's text; verbose lists every anomaly on a line of its own.
std::string InfoText(const InfoReport& report, bool verbose);

// Takes the JSON in parts, so that a large report is never held whole.
using TextSink = std::function<void(const std::string&)>;

// info --json, handed to the sink in parts, ending with a newline.
void InfoJson(const InfoReport& report, const TextSink& sink);

// info --json of a file it cannot show: its name, what is known of it (when
// it was read) and the error.
std::string InfoErrorJson(const InfoReport& report, bool read);

// "16 x 256, sectors 1-16" and the like: a track's sectors as info lists them.
std::string TrackLayout(const Disk& disk, const Track& track, bool capped = false);

}  // namespace varnok::report
