// The FDI file of a disk handed to a file in pieces of a fixed size, so that
// a save never makes a block of the whole file's size: a fresh block that
// large costs more in page faults than passing the data through a small
// buffer that stays in the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bytes/byte_stream.h"
#include "disk/disk.h"
#include "formats/fdi.h"

namespace varnok {

class FdiFileSource final : public ByteSource {
 public:
  static constexpr size_t kPieceSize = 65536;

  // Where the data handed so far ends.
  struct Cursor {
    size_t Track = 0;   // into the file's order of tracks: the one whose data comes next
    size_t Sector = 0;  // within that track
    size_t Offset = 0;  // bytes of that sector already handed
  };

  // The disk must outlive the source and stay as it is. The first piece
  // holds all headers, and is larger than piece_size when they are.
  explicit FdiFileSource(const Disk& disk, size_t piece_size = kPieceSize);

  // Lays out the headers and checks every limit of the format first: Ok, or
  // the status WriteFdi gives the disk, before any piece is handed; after
  // any other, Next hands nothing. May throw std::bad_alloc.
  FdiWriteStatus Start();

  // Once Start gave Ok: the bytes WriteFdi would append for the disk, in
  // pieces of at most the piece size (the first: of the headers' size
  // at least), then an empty piece.
  ByteView Next() override;

  // The file's size in bytes, once Start gave Ok.
  uint64_t Size() const { return size_; }

 private:
  FdiWriteStatus Layout();

  const Disk& disk_;
  const size_t piece_size_;
  FdiLayout layout_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffer_size_ = 0;
  size_t header_size_ = 0;  // in the buffer until the first piece is handed
  uint64_t size_ = 0;
  bool first_ = true;
  Cursor at_;
};

}  // namespace varnok
