/*
 * Converts one image in memory by reading it into a Disk and writing that disk in the requested
 * format. ConvertImage moves through the stages in order and returns at the first that fails, with
 * Stage and Problem saying where and why. Losses and notes gather along the way in separate lists
 * for the read and the write, which Losses, Notes and NeedsConsent later combine for the caller.
 */
#include "report/convert.h"

#include "bytes/text.h"
#include "formats/trd.h"
#include "report/check.h"
#include "report/fdi_inspect.h"
#include "trdos/volume.h"

namespace varnok::report {

std::vector<std::string> ConvertedImage::Losses() const {
  std::vector<std::string> all;
  if (!Damage.empty()) all.push_back("it is damaged (" + Damage + "); converted as far as it reads");
  all.insert(all.end(), ReadLosses.begin(), ReadLosses.end());
  all.insert(all.end(), WriteLosses.begin(), WriteLosses.end());
  return all;
}

std::vector<std::string> ConvertedImage::Notes() const {
  std::vector<std::string> all;
  if (!Doubt.empty()) all.push_back(Doubt);
  all.insert(all.end(), ReadNotes.begin(), ReadNotes.end());
  all.insert(all.end(), WriteNotes.begin(), WriteNotes.end());
  return all;
}

bool ConvertedImage::NeedsConsent() const {
  // Notes do not count, and neither do losses of a conversion that produced no output, since there
  // is nothing to consent to.
  return Stage == ConvertStage::Written &&
         (!Damage.empty() || !ReadLosses.empty() || !WriteLosses.empty());
}

ConvertedImage ConvertImage(const ConvertRequest& request) {
  ConvertedImage c;
  c.Image = IdentifyImage(request.Name, request.Data, request.Size);
  const ImageFormat* from = c.Image.Format;
  if (from == nullptr) {
    c.Stage = ConvertStage::NotAnImage;
    c.Problem = "not " + ImageNoun(FormatNames(" or "));
    return c;
  }
  if (c.Image.Disagree()) {
    c.Doubt = std::string("read as ") + from->Name + ", though " + NameNote(c.Image);
  }
  // Damage found here does not stop the conversion. The strict judgement gets a disk of its own,
  // and the read below, without Strict, supplies the disk that is converted.
  if (request.JudgeDamage) {
    Disk scratch;
    std::string problem;
    if (JudgeImage(from, request.Data, request.Size, &scratch, &problem) != FormatStatus::Ok) {
      c.Damage = problem;
    }
  }
  ReadOptions read;
  read.Label = request.Label;
  Disk disk;
  ReadDetails details;
  const FormatStatus status = from->Read(request.Data, request.Size, read, &disk, &details);
  if (status != FormatStatus::Ok) {
    c.Stage = ConvertStage::Unread;
    c.Problem = ReadFailure(*from, status, details.Problem);
    return c;
  }
  c.Archive = details.Archive.has_value();
  // Of the read's notes, only a TRD's size that gives another geometry bears
  // on what comes out; the others are info's.
  for (FormatNote& note : details.Notes) {
    if (note.Kind == kTrdGeometryNote) c.ReadNotes.push_back(std::move(note.Text));
  }
  // This assignment replaces the whole list, so it has to come before the cut-off files and
  // trailing bytes are appended.
  c.ReadLosses = std::move(details.Losses);
  // Zeros stand for the sectors a short image lacks: free space, but not
  // the data of a file the image's end cuts off.
  const std::string cut = FilesCutOffByTheImage(disk);
  if (!cut.empty()) c.ReadLosses.push_back(cut);
  if (details.Fdi) {
    const uint64_t trailing = FdiTrailingBytes(*details.Fdi, request.Size);
    if (trailing != 0) {
      c.ReadLosses.push_back(Counted(trailing, "byte", "bytes") +
                             " after the image's last data would be left out");
    }
  }
  const ImageFormat* to = request.To;
  // Set ahead of the write so that both failure returns below carry it; only a finished write
  // changes it to Written.
  c.Stage = ConvertStage::Unwritten;
  if (to == nullptr || to->Write == nullptr) {
    c.Problem = std::string("cannot be written: there is no writer of ") + NameOf(to);
    return c;
  }
  WriteDetails written;
  if (to->Write(disk, c.Bytes, &written) != FormatStatus::Ok) {
    c.Problem = std::string("cannot be written as ") + to->Name + ": " + written.Problem;
    // A failed write may already have put bytes into the stream, so it is emptied to keep partial
    // output from being taken for a result.
    c.Bytes = MemoryStream();
    return c;
  }
  c.WriteNotes = std::move(written.Notes);
  // What the read lists as unkept joins the write's notes, after the writer's own, and so is said
  // but does not call for consent.
  c.WriteNotes.insert(c.WriteNotes.end(), details.Unkept.begin(), details.Unkept.end());
  c.WriteLosses = std::move(written.Losses);
  c.Stage = ConvertStage::Written;
  return c;
}

}  // namespace varnok::report
