/*
 * Settles which format a file has and puts the answer into words. The name and the content are
 * looked up separately, so that a caller can show both when they disagree. The rest builds phrases
 * from the format table, so a format added there appears in the messages too.
 */
#include "report/image_format.h"

#include <cstring>

#include "report/text.h"

namespace varnok::report {

std::string ExtensionOf(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  // A dot counts only after the last slash of either kind: "disks.old/game" has no extension,
  // "disks.old/game.trd" has "trd".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot + 1);
}

const ImageFormat* FormatOfName(const std::string& path) {
  return FormatByExtension(ExtensionOf(path));
}

IdentifiedImage IdentifyImage(const std::string& path, const uint8_t* data, size_t size) {
  IdentifiedImage image;
  const std::string extension = ExtensionOf(path);
  image.Named = FormatByExtension(extension);
  image.Format = BestFormat(extension, data, size);
  return image;
}

const char* NameOf(const ImageFormat* format) {
  return format != nullptr ? format->Name : "unknown";
}

// The letters are upper case, so the name must be too. The test for an empty name matters because
// strchr would find the terminating zero.
std::string ImageNoun(const std::string& name) {
  // Letters whose names start with a vowel sound: "an FDI", "an SCL".
  const bool an = !name.empty() && std::strchr("AEFHILMNORSX", name[0]) != nullptr;
  return std::string(an ? "an " : "a ") + name + " image";
}

std::string FormatNames(const char* last_joiner, bool lower_case) {
  std::string names;
  const FormatTable table = ImageFormats();
  for (size_t i = 0; i < table.Count; ++i) {
    // The last joiner goes before the final name only; a table of one gets none.
    if (i != 0) names += i + 1 == table.Count ? last_joiner : ", ";
    names += lower_case ? ToLower(table.First[i].Name) : table.First[i].Name;
  }
  return names;
}

std::string ReadFailure(const ImageFormat& format, FormatStatus status,
                        const std::string& problem) {
  if (status == FormatStatus::BadOption || status == FormatStatus::DoesNotFit) return problem;
  const std::string not_one = "not " + ImageNoun(format.Name);
  // Said once where the problem says it already.
  if (problem.compare(0, not_one.size(), not_one) == 0) return problem;
  return not_one + ": " + problem;
}

std::string NameNote(const IdentifiedImage& image) {
  return std::string("the name says ") + NameOf(image.Named);
}

}  // namespace varnok::report
