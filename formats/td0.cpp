/*
 * Turns a Teledisk image into a Disk and describes what was read. ReadTd0 checks the signature and
 * header, unpacks the rest when the image is packed, and hands the plain records to ReadBody,
 * which walks comment, tracks and sectors and uses DecodeData for the sector contents. Checksum
 * mismatches become warning bits and counts in the Td0ReadReport, while structural failures end
 * the read with a status. The second half adapts this to the common format interface: ReadTd0Row
 * runs ReadTd0, then has DescribeTd0 and Td0FormatReport turn the report into notes, losses, text
 * lines and JSON. Those two need a whole header but not a finished read, so a partly read disk is
 * described as well.
 */
#include "formats/td0.h"

#include <cstring>

#include "bytes/byte_stream.h"
#include "bytes/endian.h"
#include "bytes/text.h"
#include "formats/conversion.h"
#include "formats/rows.h"
#include "formats/td0_lzss.h"
#include "track/crc.h"

namespace varnok {
namespace {

constexpr size_t kHeaderSize = 12;
// Two bytes of checksum, two of text length, then six of date and time; the text follows.
constexpr size_t kCommentHeaderSize = 10;
constexpr size_t kTrackHeaderSize = 4;
constexpr size_t kSectorHeaderSize = 6;
// Stands where a track record has its sector count, so a track record can't announce 255 sectors.
constexpr uint8_t kEndOfImage = 0xFF;
// Size codes with any of these bits set have no data block in the image:
// Teledisk records such IDs (found on copy-protected tracks) without data.
constexpr uint8_t kNoBlockSizeBits = 0xF8;

// The crc argument lets a sum run on over separate pieces: the comment's check feeds the result
// for its header into the sum of its text. Track records and sectors store just the low byte of
// the result, the header and the comment all 16 bits.
uint16_t Crc(const uint8_t* p, size_t n, uint16_t crc = 0) { return CrcTeledisk(p, n, crc); }

// Needs kHeaderSize readable bytes and a signature already checked, since the first letter's case
// alone decides Packed. The stored sum at offset 10 covers the ten bytes before it.
Td0Header DecodeHeader(const uint8_t* p) {
  Td0Header h;
  h.Packed = p[0] == 't';
  h.Sequence = p[2];
  h.CheckSequence = p[3];
  h.Version = p[4];
  h.DataRate = p[5];
  h.DriveType = p[6];
  h.Stepping = p[7];
  h.DosAllocation = p[8];
  h.Sides = p[9];
  h.Crc = LoadU16(p + 10);
  return h;
}

// A track recorded in single density (FM): the header says so of the whole
// disk, a track record's head byte of its own track.
bool SingleDensity(const Td0Header& h, uint8_t head_byte) {
  return (h.DataRate & 0x80) != 0 || (head_byte & 0x80) != 0;
}

// kbit/s of the header's data rate; 0 for a code it does not define.
uint16_t DataRate(const Td0Header& h) {
  // The top bit of the code is the single density flag and is masked off first: 0x82 gives index
  // 2, so 500 kbit/s in FM. Codes 3 to 127 give 0, which the report shows as a bare code.
  constexpr uint16_t kRates[3] = {250, 300, 500};
  return (h.DataRate & 0x7F) < 3 ? kRates[h.DataRate & 0x7F] : 0;
}

// Both letters must have the same case; "Td" or "tD" is refused.
bool HasSignature(const uint8_t* p, size_t size) {
  return size >= 2 && ((p[0] == 'T' && p[1] == 'D') || (p[0] == 't' && p[1] == 'd'));
}

// Decodes one sector's data block (after its encoding byte) into out, which
// must come out exactly full. Sets *spare when bytes of the block are left.
Td0ReadStatus DecodeData(uint8_t encoding, const uint8_t* block, size_t length, uint8_t* out,
                         size_t size, bool* spare) {
  // In each encoding below, filled stays at or under size, so size - filled can't wrap. Each check
  // comes before its copy, so a bad block fails without writing past out.
  ByteView in(block, length);
  size_t filled = 0;
  switch (encoding) {
    case 0:  // the bytes as they are
      if (length < size) return Td0ReadStatus::BadSectorData;
      std::memcpy(out, block, size);
      // The copy bypasses the view, so the view is moved by hand; otherwise the spare check at the
      // end would count the whole block as left over.
      in.Seek(size);
      filled = size;
      break;
    case 1:  // (count, two-byte pattern) entries
      // Stops as soon as the sector is full, leaving further entries unread for *spare to report.
      // An entry with count 256 and pattern E5 E5 fills 512 bytes; one with count 0 adds nothing
      // but still uses up four bytes, so the loop ends when the block does.
      while (filled < size) {
        const uint8_t* p = in.Take(4);
        if (p == nullptr) return Td0ReadStatus::BadSectorData;
        const size_t bytes = size_t{LoadU16(p)} * 2;
        if (bytes > size - filled) return Td0ReadStatus::BadSectorData;
        for (size_t i = 0; i < bytes; i += 2) {
          out[filled + i] = p[2];
          out[filled + i + 1] = p[3];
        }
        filled += bytes;
      }
      break;
    case 2:  // literal runs (0, n, n bytes) and repeated blocks (k, r, 2k bytes r times)
      // For a 256-byte sector, the bytes 1, 128, E5, E5 are enough: k = 1 makes a two-byte block,
      // repeated 128 times. An entry that adds nothing (n or r of 0) still consumes input, so the
      // loop can't run forever.
      while (filled < size) {
        const uint8_t* p = in.Take(2);
        if (p == nullptr) return Td0ReadStatus::BadSectorData;
        if (p[0] == 0) {
          const size_t n = p[1];
          const uint8_t* bytes = in.Take(n);
          if (bytes == nullptr || n > size - filled) return Td0ReadStatus::BadSectorData;
          std::memcpy(out + filled, bytes, n);
          filled += n;
        } else {
          const size_t n = size_t{p[0]} * 2;
          const size_t repeat = p[1];
          const uint8_t* bytes = in.Take(n);
          // The product is at most 510 * 255 = 130050, so it can't overflow.
          if (bytes == nullptr || n * repeat > size - filled) return Td0ReadStatus::BadSectorData;
          for (size_t r = 0; r < repeat; ++r, filled += n) std::memcpy(out + filled, bytes, n);
        }
      }
      break;
    default:
      return Td0ReadStatus::BadEncoding;
  }
  *spare = in.Remaining() != 0;
  return Td0ReadStatus::Ok;
}

// The comment lines, NUL-separated in the image, each ended by '\n'.
std::string CommentText(const uint8_t* p, size_t n) {
  while (n > 0 && p[n - 1] == 0) --n;
  std::string text(reinterpret_cast<const char*>(p), n);
  for (char& c : text) {
    if (c == '\0') c = '\n';
  }
  if (!text.empty()) text += '\n';
  return text;
}

// Reads the records after the header.
Td0ReadStatus ReadBody(const uint8_t* body, size_t size, const Td0ReadOptions& options, Disk* disk,
                       Td0ReadReport& r) {
  ByteView in(body, size);
  // The top bit of Stepping says that a comment block precedes the first track; the stepping mode
  // itself is in the lower bits.
  if ((r.Header.Stepping & 0x80) != 0) {
    const uint8_t* ch = in.Take(kCommentHeaderSize);
    if (ch == nullptr) return Td0ReadStatus::TruncatedComment;
    const uint16_t length = LoadU16(ch + 2);
    const uint8_t* text = in.Take(length);
    if (text == nullptr) return Td0ReadStatus::TruncatedComment;
    r.HasComment = true;
    // The year is stored from 1900 and the month from 0, so the bytes 95, 0 mean January 1995. The
    // values are not range-checked.
    r.Date = Td0Date{static_cast<uint16_t>(1900 + ch[4]),
                     static_cast<uint8_t>(ch[5] + 1),
                     ch[6],
                     ch[7],
                     ch[8],
                     ch[9]};
    r.Comment = CommentText(text, length);
    // The comment is the disk's description: its lines joined by '\n' (FDI
    // text ends at its first zero byte, so the separators cannot stay), the
    // padding and the last line's end left off. A wrong checksum only warns:
    // the text is still what the image carries.
    disk->Description.assign(r.Comment.begin(),
                             r.Comment.end() - (r.Comment.empty() ? 0 : 1));
    // The sum skips its own two bytes: it covers the length and date fields, eight bytes, and
    // continues through the text as stored, with its zeros, not as converted by CommentText.
    if (Crc(text, length, Crc(ch + 2, kCommentHeaderSize - 2)) != LoadU16(ch)) {
      r.Warnings |= kTd0CommentCrc;
    }
  }
  r.Position = in.Position();

  // A starting value that track records can raise but not lower: a record with head 1 on an image
  // declared one-sided makes the disk two-sided.
  uint32_t heads = r.Header.Sides == 1 ? 1 : 2;
  uint32_t cylinders = 0;
  size_t data_total = 0;
  for (;;) {
    // Position is set at the start of each record, so after a failure it tells where the record
    // that couldn't be read begins.
    r.Position = in.Position();
    // Running out exactly between tracks is just a warning, and the disk counts as read. Running
    // out inside a track's records is one of the Truncated failures.
    if (in.Remaining() == 0) {
      r.Warnings |= kTd0NoEndRecord;
      break;
    }
    // Peeks without consuming, because the same byte is the sector count if this is a track
    // record. The check above makes sure there is a byte to look at.
    if (body[in.Position()] == kEndOfImage) {
      // The end record is a whole track header, of which only the count matters.
      in.Skip(kTrackHeaderSize);
      r.Position = in.Position() < size ? in.Position() : size;
      r.TrailingBytes = in.Remaining();
      // A packed stream's last byte is padded, and the padding may unpack to
      // a few bytes more.
      if (r.TrailingBytes != 0 && !r.Header.Packed) r.Warnings |= kTd0TrailingBytes;
      break;
    }
    const uint8_t* th = in.Take(kTrackHeaderSize);
    if (th == nullptr) return Td0ReadStatus::TruncatedTrackHeader;
    Td0TrackReport track;
    track.SectorCount = th[0];
    track.Cylinder = th[1];
    // Kept with its top bit, which marks single density for this track; Td0FormatReport masks the
    // bit off for the head number and passes the raw byte to SingleDensity.
    track.Head = th[2];
    // The fourth byte holds the low half of the sum over the first three. A mismatch doesn't stop
    // the read: the count, cylinder and head are used as they stand.
    track.CrcOk = (Crc(th, 3) & 0xFF) == th[3];
    if (!track.CrcOk) {
      r.Warnings |= kTd0TrackCrc;
      ++r.BadTrackCrcs;
    }
    const auto head = static_cast<uint16_t>(th[2] & 0x7F);
    // The largest cylinder number seen plus one, not the number of tracks: records for cylinders 0
    // and 39 give 40. The disk is updated per track rather than at the end, so its dimensions
    // already cover the tracks read when a later record fails.
    cylinders = th[1] + 1u > cylinders ? th[1] + 1u : cylinders;
    heads = head + 1u > heads ? head + 1u : heads;
    disk->Cylinders = static_cast<uint16_t>(cylinders);
    disk->Heads = static_cast<uint16_t>(heads);
    Track& t = AddTrack(*disk, th[1], head);
    t.Encoding = SingleDensity(r.Header, th[2]) ? TrackEncoding::Fm : TrackEncoding::Mfm;
    t.DataRate = DataRate(r.Header);
    r.Tracks.push_back(track);

    // A failure inside this loop returns before AddSector, so the disk keeps the track and the
    // sectors completed before the bad one.
    for (unsigned i = 0; i < track.SectorCount; ++i) {
      r.Position = in.Position();
      const uint8_t* sh = in.Take(kSectorHeaderSize);
      if (sh == nullptr) return Td0ReadStatus::TruncatedSectorHeader;
      Sector s;
      s.Cylinder = sh[0];
      s.Head = sh[1];
      s.Number = sh[2];
      s.SizeCode = sh[3];
      s.SourceFlags = sh[4];
      // True for codes from 8 up. Code 2 is an ordinary size, while 247 (0xF7) has high bits set
      // and is taken to have no data block, whatever the flags say.
      const bool odd_size = (s.SizeCode & kNoBlockSizeBits) != 0;
      // A CRC error of a sector that had no data field on the disk (an ID
      // alone, or one of an odd size code) can only be its ID's.
      const bool no_field = (sh[4] & kTd0FlagNoData) != 0 || odd_size;
      const uint8_t crc_mark = no_field ? kMarkIdCrcError : kMarkCrcError;
      // A flag byte with both the CRC error and the no-data flag gives kMarkIdCrcError and
      // kMarkNoData; with the CRC error flag alone, on an ordinary size code, it gives
      // kMarkCrcError. The skipped flag has no mark here; it is counted below instead.
      s.Marks = static_cast<uint8_t>(((sh[4] & kTd0FlagCrcError) ? crc_mark : 0) |
                                     ((sh[4] & kTd0FlagDeleted) ? kMarkDeleted : 0) |
                                     ((sh[4] & kTd0FlagNoData) ? kMarkNoData : 0) |
                                     ((sh[4] & kTd0FlagNoId) ? kMarkNoId : 0));
      // Decides whether a data block follows in the stream. A wrong answer would make the next
      // sector header be read from the middle of data, or data from a header.
      const bool has_data = (sh[4] & (kTd0FlagSkipped | kTd0FlagNoData)) == 0 && !odd_size;
      s.Size = StandardSectorSize(s.SizeCode);
      if (!has_data) {
        // An odd size code takes precedence over the skipped flag, so a sector with both is
        // counted once, under OddSizeSectors. A sector with just the no-data flag adds to neither
        // count.
        if (odd_size) {
          s.Marks |= kMarkNoData;
          ++r.OddSizeSectors;
        } else if ((sh[4] & kTd0FlagSkipped) != 0) {
          ++r.SkippedSectors;
        }
        AddSector(*disk, s);
        continue;
      }
      // Two bytes of block length and one of encoding. A raw 512-byte sector has length 513, of
      // which 512 bytes remain to be taken as payload.
      const uint8_t* dh = in.Take(3);
      if (dh == nullptr) return Td0ReadStatus::TruncatedSectorData;
      const uint16_t block = LoadU16(dh);  // counts the encoding byte
      // Must come before the subtraction below: 0 - 1u would wrap to a huge length.
      if (block == 0) return Td0ReadStatus::BadSectorData;
      const uint8_t* payload = in.Take(block - 1u);
      if (payload == nullptr) return Td0ReadStatus::TruncatedSectorData;
      // Limits the total of the decoded sectors, since a few bytes of repeats can stand for a
      // whole sector. data_total doesn't exceed the limit, so the subtraction can't wrap, and the
      // check precedes the allocation.
      if (s.Size > options.MaxDecodedSize - data_total) return Td0ReadStatus::DecodedTooLarge;
      data_total += s.Size;
      // The data is decoded into a block obtained for the disk, not left pointing into the input:
      // for a packed image, body is a local vector of ReadTd0 and is gone when that returns.
      uint8_t* data = OwnBlock(*disk, s.Size);
      bool spare = false;
      const Td0ReadStatus st = DecodeData(dh[2], payload, block - 1u, data, s.Size, &spare);
      if (st != Td0ReadStatus::Ok) return st;
      if (spare) r.Warnings |= kTd0LongBlock;
      s.Data = data;
      // Computed over the decoded bytes, so it can be checked only after DecodeData succeeds. On a
      // mismatch the sector is still added with its data and gets no extra mark; the counts in the
      // report and in the current track record it.
      if ((Crc(data, s.Size) & 0xFF) != sh[5]) {
        r.Warnings |= kTd0SectorCrc;
        ++r.BadSectorCrcs;
        ++r.Tracks.back().BadSectorCrcs;
      }
      AddSector(*disk, s);
    }
  }
  return Td0ReadStatus::Ok;
}

}  // namespace

const char* Td0ReadStatusText(Td0ReadStatus status) {
  switch (status) {
    case Td0ReadStatus::Ok:
      return "ok";
    case Td0ReadStatus::NotTd0:
      return "not a Teledisk image (no \"TD\" or \"td\" signature)";
    case Td0ReadStatus::TruncatedHeader:
      return "the image ends inside its 12-byte header";
    case Td0ReadStatus::OldCompression:
      return "packed by a Teledisk before 2.0, whose compression is not supported";
    case Td0ReadStatus::DecodedTooLarge:
      return "the image unpacks to more than the size limit";
    case Td0ReadStatus::TruncatedComment:
      return "the image ends inside its comment block";
    case Td0ReadStatus::TruncatedTrackHeader:
      return "the image ends inside a track record";
    case Td0ReadStatus::TruncatedSectorHeader:
      return "the image ends inside a sector record";
    case Td0ReadStatus::TruncatedSectorData:
      return "the image ends inside a sector's data";
    case Td0ReadStatus::BadEncoding:
      return "a sector's data has an unknown encoding";
    case Td0ReadStatus::BadSectorData:
      return "a sector's encoded data does not fill the sector exactly";
  }
  return "unknown failure";
}

const char* Td0WarningText(Td0Warning warning) {
  switch (warning) {
    case kTd0HeaderCrc:
      return "the header's checksum does not match";
    case kTd0CommentCrc:
      return "the comment's checksum does not match";
    case kTd0TrackCrc:
      return "a track record's checksum does not match";
    case kTd0SectorCrc:
      return "a sector's data does not match its checksum";
    case kTd0NoEndRecord:
      return "the image ends without its end record";
    case kTd0TrailingBytes:
      return "bytes follow the end record";
    case kTd0LongBlock:
      return "a sector's data block is longer than its data";
  }
  return "unknown warning";
}

// Gives a sureness from 0 to 100. The signature alone is worth 20, because two letters may start
// other files; a matching header checksum gives 100. With a wrong checksum, plausible rate,
// stepping and side values still give 60, since ReadTd0 reads such an image with a warning.
int IdentifyTd0(const uint8_t* bytes, size_t size) {
  if (!HasSignature(bytes, size)) return 0;
  if (size < kHeaderSize) return 20;
  if (Crc(bytes, 10) == LoadU16(bytes + 10)) return 100;
  const bool plausible = (bytes[5] & 0x7F) <= 2 && (bytes[7] & 0x7F) <= 2 && bytes[9] <= 2;
  return plausible ? 60 : 20;
}

Td0ReadStatus ReadTd0(const uint8_t* image, size_t size, const Td0ReadOptions& options, Disk* disk,
                      Td0ReadReport* report) {
  *disk = Disk();
  // Takes the place of a report the caller didn't ask for, so the code below can write to r
  // without testing for null. Disk and report are both reset before the first check, so a failed
  // call leaves nothing from an earlier image in them.
  Td0ReadReport scratch;
  Td0ReadReport& r = report != nullptr ? *report : scratch;
  r = Td0ReadReport();
  if (!HasSignature(image, size)) return Td0ReadStatus::NotTd0;
  if (size < kHeaderSize) return Td0ReadStatus::TruncatedHeader;
  r.Header = DecodeHeader(image);
  if (Crc(image, 10) != r.Header.Crc) r.Warnings |= kTd0HeaderCrc;
  disk->Heads = r.Header.Sides == 1 ? 1 : 2;
  if (!r.Header.Packed) {
    // Without packing this is the stored size after the header; for a packed image it is the size
    // after unpacking, set even when UnpackTd0 fails.
    r.DecodedSize = size - kHeaderSize;
    return ReadBody(image + kHeaderSize, size - kHeaderSize, options, disk, r);
  }
  std::vector<uint8_t> body;
  const Td0ReadStatus unpacked =
      UnpackTd0(image + kHeaderSize, size - kHeaderSize, options.MaxDecodedSize, &body);
  r.DecodedSize = body.size();
  if (unpacked != Td0ReadStatus::Ok) return unpacked;
  // Version holds the major number in its high four bits, so 0x15 is 1.5 and falls under the 0x20
  // test below. A parsing failure there is reported as old compression; DecodedTooLarge is let
  // through, as it speaks of the size limit and not of records that make no sense.
  const Td0ReadStatus status = ReadBody(body.data(), body.size(), options, disk, r);
  // Teledisk 1.x packed differently; its images do not parse as 2.x output.
  if (status != Td0ReadStatus::Ok && status != Td0ReadStatus::DecodedTooLarge &&
      r.Header.Version < 0x20) {
    return Td0ReadStatus::OldCompression;
  }
  return status;
}

}  // namespace varnok

// --- The table's row ----------------------------------------------------------

namespace varnok {
namespace {

// Several reasons share one general status here, so ReadTd0Row also puts the exact text in
// Problem. The return after the switch covers a value outside the enumeration.
FormatStatus StatusOf(Td0ReadStatus status) {
  switch (status) {
    case Td0ReadStatus::Ok:
      return FormatStatus::Ok;
    case Td0ReadStatus::NotTd0:
      return FormatStatus::NotThisFormat;
    case Td0ReadStatus::TruncatedHeader:
    case Td0ReadStatus::TruncatedComment:
    case Td0ReadStatus::TruncatedTrackHeader:
    case Td0ReadStatus::TruncatedSectorHeader:
    case Td0ReadStatus::TruncatedSectorData:
      return FormatStatus::Truncated;
    case Td0ReadStatus::DecodedTooLarge:
      return FormatStatus::TooLarge;
    case Td0ReadStatus::OldCompression:
    case Td0ReadStatus::BadEncoding:
    case Td0ReadStatus::BadSectorData:
      return FormatStatus::Damaged;
  }
  return FormatStatus::Damaged;
}

// "track 38:1 ID 164,66,247,247": where a sector lies and what its ID says.
std::string SectorPlace(const Track& t, const Sector& s) {
  return "track " + std::to_string(t.Cylinder) + ":" + std::to_string(t.Head) + " ID " +
         std::to_string(s.Cylinder) + "," + std::to_string(s.Head) + "," +
         std::to_string(s.Number) + "," + std::to_string(s.SizeCode);
}

// Pads to two digits: 7 gives "07". Larger values keep all their digits.
std::string Two(unsigned n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// One hex digit on each side of the dot: 0x21 is "2.1". A low digit above 9 comes out as two
// decimal digits.
std::string Td0Version(uint8_t v) { return std::to_string(v >> 4) + "." + std::to_string(v & 15); }

const char* Td0Stepping(uint8_t stepping) {
  // The top bit is the comment flag, not part of the mode, so it is masked off.
  switch (stepping & 0x7F) {
    case 0:
      return "single-step";
    case 1:
      return "double-step";
    case 2:
      return "even tracks only";
  }
  return "unknown stepping";
}

// The separator differs by use: a space in the report's line and in the note on the date, 'T' in
// the JSON.
std::string DateText(const Td0Date& d, char between) {
  return std::to_string(d.Year) + "-" + Two(d.Month) + "-" + Two(d.Day) + between + Two(d.Hour) +
         ":" + Two(d.Minute) + ":" + Two(d.Second);
}

// The comment's lines, without the last line's end.
std::vector<std::string> CommentLines(const std::string& comment) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final '\n' adds no empty line, but empty lines within the text are kept: "A\n\nB\n" gives
  // "A", "", "B". An empty comment gives no lines, which Td0FormatReport handles on its own.
  while (start < comment.size()) {
    size_t end = comment.find('\n', start);
    if (end == std::string::npos) end = comment.size();
    lines.push_back(comment.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// "all match", or which do not and where.
std::string ChecksumsText(const Td0ReadReport& r) {
  std::vector<std::string> wrong;
  if ((r.Warnings & kTd0HeaderCrc) != 0) wrong.push_back("the header's");
  if ((r.Warnings & kTd0CommentCrc) != 0) wrong.push_back("the comment's");
  std::vector<std::string> records, sectors;
  for (const Td0TrackReport& t : r.Tracks) {
    const std::string place = PlaceText(t.Cylinder, t.Head & 0x7F);
    if (!t.CrcOk) records.push_back(place);
    // One place per track, however many of its sectors are wrong. The count in the message comes
    // from BadSectorCrcs, so three bad sectors on one track read as three sectors with a single
    // place.
    if (t.BadSectorCrcs != 0) sectors.push_back(place);
  }
  if (!records.empty()) {
    wrong.push_back(Counted(records.size(), "track record's", "track records'") + " (" +
                    PlacesText(records) + ")");
  }
  if (r.BadSectorCrcs != 0) {
    wrong.push_back(Counted(r.BadSectorCrcs, "sector's data", "sectors' data") + " (on " +
                    PlacesText(sectors) + ")");
  }
  if (wrong.empty()) return "all match";
  std::string text = "WRONG: ";
  for (size_t i = 0; i < wrong.size(); ++i) text += (i != 0 ? "; " : "") + wrong[i];
  return text + " (a warning: the data is read as the image holds it)";
}

// The header, comment, recording and checksums, as lines and as facts.
FormatReport Td0FormatReport(const Td0ReadReport& r) {
  FormatReport report;
  report.Name = "td0";
  report.SourceFlags = true;
  const Td0Header& h = r.Header;
  // disk_text is true just for text that comes from the image, the comment's lines, and false for
  // wording made here.
  const auto line = [&report](std::string label, std::string text, bool disk_text = false) {
    report.Lines.push_back(ReportLine{std::move(label), std::move(text), disk_text});
  };
  line("teledisk", "version " + Td0Version(h.Version) + ", " +
                       (h.Packed ? "advanced compression (\"td\")" : "not packed (\"TD\")"));
  if (!r.HasComment) {
    line("comment", "none");
  } else {
    const std::vector<std::string> lines = CommentLines(r.Comment);
    // A comment block may be present with no text; it still gets a line, unlike an image without a
    // block, which says "none".
    if (lines.empty()) line("comment", "", true);
    // Only the first line has the label; the rest leave it empty and so continue it.
    for (size_t i = 0; i < lines.size(); ++i) line(i == 0 ? "comment" : "", lines[i], true);
    line("made", DateText(r.Date, ' '));
  }
  const uint16_t kbps = DataRate(h);
  const std::string rate = kbps != 0 ? std::to_string(kbps) + " kbps"
                                     : "data rate code " + std::to_string(h.DataRate & 0x7F);
  line("recording", rate + ", " +
                        ((h.DataRate & 0x80) != 0 ? "single density (FM)" : "double density (MFM)") +
                        ", drive type " + std::to_string(h.DriveType) + ", " +
                        (h.Sides == 1 ? "1 side" : "2 sides") + ", " + Td0Stepping(h.Stepping) +
                        (h.DosAllocation != 0 ? ", unallocated sectors skipped" : ""));
  line("checksums", ChecksumsText(r));

  Fact& j = report.Json;
  j.AddBool("packed", h.Packed);
  j.AddString("version", Td0Version(h.Version));
  if (kbps != 0) {
    j.AddNumber("data_rate_kbps", kbps);
  } else {
    j.AddNull("data_rate_kbps");
  }
  j.AddBool("single_density", (h.DataRate & 0x80) != 0);
  j.AddNumber("drive_type", h.DriveType);
  j.AddNumber("sides", h.Sides == 1 ? 1 : 2);
  j.AddString("stepping", Td0Stepping(h.Stepping));
  j.AddBool("dos_allocation", h.DosAllocation != 0);
  if (r.HasComment) {
    std::string text = r.Comment;
    // Removes the line end that CommentText adds after the last line.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    j.AddDiskText("comment", text);
    j.AddString("date", DateText(r.Date, 'T'));
  } else {
    j.AddNull("comment");
    j.AddNull("date");
  }
  Fact& sums = j.AddObject("checksums");
  sums.AddBool("header_ok", (r.Warnings & kTd0HeaderCrc) == 0);
  if (r.HasComment) {
    // Null rather than true when there is no comment, as nothing was checked.
    sums.AddBool("comment_ok", (r.Warnings & kTd0CommentCrc) == 0);
  } else {
    sums.AddNull("comment_ok");
  }
  sums.AddNumber("bad_track_records", r.BadTrackCrcs);
  sums.AddNumber("bad_sector_data", r.BadSectorCrcs);
  Fact& warnings = j.AddArray("warnings");
  // Walks the flags from the lowest bit up to kTd0LongBlock. A new warning with a higher value
  // would be missed unless this bound is raised with it.
  for (uint32_t bit = 1; bit <= kTd0LongBlock; bit <<= 1) {
    if ((r.Warnings & bit) != 0) warnings.AddString("", Td0WarningText(static_cast<Td0Warning>(bit)));
  }
  j.AddNumber("skipped_sectors", r.SkippedSectors);
  Fact& tracks = j.AddArray("tracks");
  for (const Td0TrackReport& t : r.Tracks) {
    Fact& o = tracks.AddObject();
    o.AddNumber("cylinder", t.Cylinder);
    o.AddNumber("head", t.Head & 0x7F);
    // Combines the header's flag with this track's own, so it can be true while the disk-wide
    // value above is false.
    o.AddBool("single_density", SingleDensity(h, t.Head));
    o.AddBool("record_checksum_ok", t.CrcOk);
    o.AddNumber("bad_sector_checksums", t.BadSectorCrcs);
  }
  return report;
}

// The warnings as notes, and what the disk does not keep of the image. The
// checksums only warn: the data decoded is what the image holds.
void DescribeTd0(const Disk& disk, const Td0ReadReport& r, ReadDetails* details) {
  const auto note = [details](const char* kind, std::string text) {
    details->Notes.push_back({kind, std::move(text)});
  };
  if ((r.Warnings & kTd0HeaderCrc) != 0) note("header-checksum", Td0WarningText(kTd0HeaderCrc));
  if ((r.Warnings & kTd0CommentCrc) != 0) note("comment-checksum", Td0WarningText(kTd0CommentCrc));
  if (r.BadTrackCrcs != 0) {
    note("track-checksum", Counted(r.BadTrackCrcs, "track record's checksum does not match",
                                 "track records' checksums do not match"));
  }
  if (r.BadSectorCrcs != 0) {
    note("sector-checksum", Counted(r.BadSectorCrcs, "sector's data does not match its checksum",
                                  "sectors' data do not match their checksums"));
  }
  if ((r.Warnings & kTd0NoEndRecord) != 0) note("no-end-record", Td0WarningText(kTd0NoEndRecord));
  if ((r.Warnings & kTd0TrailingBytes) != 0) {
    note("trailing-bytes",
         Counted(r.TrailingBytes, "byte follows", "bytes follow") + " the end record");
  }
  if ((r.Warnings & kTd0LongBlock) != 0) note("long-data-block", Td0WarningText(kTd0LongBlock));

  size_t no_id = 0, duplicated = 0;
  std::vector<std::string> no_id_places, odd_size_places;
  // Works from the disk and not the report, since the marks and source flags are kept with the
  // sectors. Each track owns the run of Count entries in disk.Sectors that begins at First. After
  // a failed read this covers what was added before the failure.
  for (const Track& t : disk.Tracks) {
    for (size_t i = t.First; i < t.First + t.Count; ++i) {
      const Sector& s = disk.Sectors[i];
      if ((s.Marks & kMarkNoId) != 0) {
        ++no_id;
        no_id_places.push_back(SectorPlace(t, s));
      }
      if ((s.SourceFlags & kTd0FlagDuplicate) != 0) ++duplicated;
      if (StandardSectorSize(s.SizeCode) == 0) odd_size_places.push_back(SectorPlace(t, s));
    }
  }
  if (r.OddSizeSectors != 0) {
    note("odd-size-code",
         Counted(r.OddSizeSectors, "sector whose size code has", "sectors whose size codes have") +
             " any of bits 3-7 set, which Teledisk records without data, kept as " +
             (r.OddSizeSectors == 1 ? "an ID" : "IDs") +
             " without data: " + PlacesText(odd_size_places));
  }
  size_t single = 0;
  // Counts by the encoding ReadBody set, so a header with the single density flag makes every
  // track count here.
  for (const Track& t : disk.Tracks) single += t.Encoding == TrackEncoding::Fm ? 1 : 0;
  if (duplicated != 0) {
    note("duplicated-sector",
         Counted(duplicated, "sector was", "sectors were") + " found more than once on the track");
  }
  if (r.SkippedSectors != 0) {
    const std::string n = Counted(r.SkippedSectors, "sector", "sectors");
    note("not-read", n + " not read (unallocated in the DOS's map): the image holds no data");
    // Listed as a loss as well as a note: the note tells what the image lacks, the loss what a
    // written disk would contain in its place.
    details->Losses.push_back(n + " whose data the image does not hold would be written as zeros");
  }
  if (no_id != 0) {
    const std::string n = Counted(no_id, "sector", "sectors");
    note("no-id", n + " found without an ID field, kept: " + PlacesText(no_id_places));
  }
  if (single != 0) {
    note("single-density", Counted(single, "track", "tracks") + " in single density (FM)");
  }
  if (r.HasComment) {
    details->Unkept.push_back("the Teledisk image's date (" + DateText(r.Date, ' ') +
                              ") is left out: no other format keeps one");
  }
}

}  // namespace

int IdentifyTd0Row(const uint8_t* image, size_t size) {
  return ScoreOfSureness(IdentifyTd0(image, size));
}

// Reads with the default Td0ReadOptions; the caller's ReadOptions are not used. On failure the
// disk may still hold the tracks read so far, which Partial tells the caller.
FormatStatus ReadTd0Row(const uint8_t* image, size_t size, const ReadOptions&, Disk* disk,
                        ReadDetails* details) {
  *details = ReadDetails();
  if (size == 0) {
    details->Problem = "empty file";
    return FormatStatus::NotThisFormat;
  }
  Td0ReadReport r;
  const Td0ReadStatus status = ReadTd0(image, size, Td0ReadOptions(), disk, &r);
  // Without a whole header the report says nothing of the image.
  const bool header = status != Td0ReadStatus::NotTd0 && status != Td0ReadStatus::TruncatedHeader;
  // Done for failed reads too, so that the notes and the report are there for a partial disk.
  if (header) {
    DescribeTd0(*disk, r, details);
    details->Report = Td0FormatReport(r);
  }
  if (status == Td0ReadStatus::Ok) return FormatStatus::Ok;
  details->Problem = Td0ReadStatusText(status);
  // A file that ends early is a copy cut short, which its size says.
  if (status == Td0ReadStatus::TruncatedComment || status == Td0ReadStatus::TruncatedTrackHeader ||
      status == Td0ReadStatus::TruncatedSectorHeader ||
      status == Td0ReadStatus::TruncatedSectorData) {
    // The number is the size of the whole file as stored, not a position in the unpacked records.
    // A cut inside the header is left out, as its own text already says where the image ends.
    details->Problem = "cut short at byte " + WithThousands(size) + ": " + details->Problem;
  }
  // Reached only on failure: true when the header was whole, so that the disk and report have
  // something to show.
  details->Partial = header;
  return StatusOf(status);
}

}  // namespace varnok
