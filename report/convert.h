// One image into another format: what comes out, what the conversion says
// on the way (notes), what it would lose (check's verdict of damage when it
// counts, what the read and the write leave out) or why nothing comes out.
// convert and the web page both take their verdict and its texts from here:
// a conversion with losses is made only with the person's consent (convert's
// --lossy, the page's question); notes are said, never refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes/byte_stream.h"
#include "formats/format.h"
#include "report/image_format.h"

namespace varnok::report {

struct ConvertRequest {
  std::string Name;  // the input's name, breaking ties between formats
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  const ImageFormat* To = nullptr;
  // Whether an image check calls bad is itself a loss (Damage), as among
  // many images converted at once.
  bool JudgeDamage = false;
  std::string Label;  // of a disk made from an archive's files; empty: the default
};

enum class ConvertStage {
  Written,     // Bytes hold the output
  NotAnImage,  // the input is no image of a known format
  Unread,      // the input's read failed: Problem
  Unwritten,   // the output's write failed: Problem
};

struct ConvertedImage {
  ConvertStage Stage = ConvertStage::NotAnImage;
  IdentifiedImage Image;
  std::string Problem;  // why nothing came out, for people
  // JudgeDamage and check calls the image bad: its problem; else empty.
  std::string Damage;
  bool Archive = false;  // the disk was made from an archive's files
  // The name says another format than the bytes: "read as TRD, though the
  // name says FDI"; else empty.
  std::string Doubt;
  std::vector<std::string> ReadNotes;  // what the read says of the input worth saying
  // What the read leaves out, an FDI's bytes after its last data among them.
  std::vector<std::string> ReadLosses;
  std::vector<std::string> WriteNotes;   // said, not refused
  std::vector<std::string> WriteLosses;  // what the output does not keep
  MemoryStream Bytes;

  // Every loss in one list, the damage first as a sentence of its own.
  std::vector<std::string> Losses() const;
  // Every note in one list, in the order convert says them: the doubt, the
  // read's notes, the write's.
  std::vector<std::string> Notes() const;
  // Whether the output is made only with the person's consent: it comes out,
  // and loses something.
  bool NeedsConsent() const;
};

ConvertedImage ConvertImage(const ConvertRequest& request);

}  // namespace varnok::report
