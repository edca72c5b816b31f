// Which format a file is: its content through the format table, its name's
// extension breaking ties, and whether the two disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/format.h"

namespace varnok::report {

// The extension of a path's last part, without the dot; empty when it has none.
std::string ExtensionOf(const std::string& path);

// The format a path's extension names, or null.
const ImageFormat* FormatOfName(const std::string& path);

struct IdentifiedImage {
  const ImageFormat* Format = nullptr;  // what the content says (see BestFormat); null: none
  const ImageFormat* Named = nullptr;   // what the name says, or null
  // The name names a format and the content says another.
  bool Disagree() const { return Named != nullptr && Format != nullptr && Format != Named; }
};

IdentifiedImage IdentifyImage(const std::string& path, const uint8_t* data, size_t size);

// The format's name, or "unknown" for null.
const char* NameOf(const ImageFormat* format);

// "an FDI image", "a TRD image": the article as the letters are read out.
std::string ImageNoun(const std::string& name);

// Every format's name in the table's order, "FDI, TRD or SCL"; lower case
// when asked.
std::string FormatNames(const char* last_joiner, bool lower_case = false);

// Why a read of the format failed, for people: "not a TRD image: ..." when
// the image is at fault, the problem alone for an option or a disk that
// does not fit.
std::string ReadFailure(const ImageFormat& format, FormatStatus status, const std::string& problem);

// "the name says TRD": what IdentifiedImage::Disagree finds, for people.
std::string NameNote(const IdentifiedImage& image);

}  // namespace varnok::report
