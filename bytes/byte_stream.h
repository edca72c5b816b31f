// The byte streams every conversion works on: a read-only view over a
// caller's block and a growable memory stream. Numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnok {

// Read-only view over memory it neither copies nor frees. The position may
// stand beyond the end; reads there deliver nothing.
class ByteView {
 public:
  ByteView() = default;
  ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  size_t Position() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos; }
  size_t Remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }

  // Delivers as many of the n bytes as remain and says how many.
  size_t Read(void* dst, size_t n);

  // The next n bytes, consumed, or nullptr (position unchanged) when fewer
  // than n remain.
  const uint8_t* Take(size_t n) {
    if (n > Remaining()) return nullptr;
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }

  // Moves forward by n, saturating instead of wrapping.
  void Skip(size_t n) { pos_ = n > SIZE_MAX - pos_ ? SIZE_MAX : pos_ + n; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
};

// Growable stream over one malloc'd block, so that the finished block can be
// handed to the host as it stands (see Release). Growth failure throws
// std::bad_alloc; the entry points turn that into a false result.
class MemoryStream {
 public:
  MemoryStream() = default;
  ~MemoryStream();
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  MemoryStream(MemoryStream&& other) noexcept;
  MemoryStream& operator=(MemoryStream&& other) noexcept;

  const uint8_t* Data() const { return data_; }
  uint8_t* Data() { return data_; }
  size_t Size() const { return size_; }
  size_t Capacity() const { return capacity_; }
  size_t Position() const { return pos_; }
  // Beyond the end is allowed; a later write fills the gap with zeros.
  void Seek(size_t pos) { pos_ = pos; }

  size_t Read(void* dst, size_t n);
  // Writes all n bytes at the position, extending the stream as needed.
  void Write(const void* src, size_t n);
  void WriteU8(uint8_t v) { Write(&v, 1); }
  void WriteU16(uint16_t v);
  void WriteU32(uint32_t v);
  // Appends n uninitialised bytes at the end, moves the position past them
  // and returns where they start, for producers that fill them in place.
  uint8_t* Append(size_t n);
  // Copies up to n bytes from src's position onto this stream's end; says
  // how many arrived.
  size_t CopyFrom(ByteView& src, size_t n);

  void Reserve(size_t capacity);
  void Clear() { size_ = pos_ = 0; }
  // Drops the bytes from size on; the position stays within the stream.
  void Truncate(size_t size) {
    if (size < size_) size_ = size;
    if (pos_ > size_) pos_ = size_;
  }

  // Hands over the block, exactly Size() bytes long, to be freed with
  // std::free; the stream is left empty. Null for an empty stream.
  uint8_t* Release();

 private:
  void Grow(size_t needed);

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t pos_ = 0;
};

// Bytes handed over in pieces (the new content of a file): each call of
// Next gives the next piece, which stays valid until the following call,
// and an empty one when there is no more. Next must not throw.
class ByteSource {
 public:
  virtual ByteView Next() = 0;

 protected:
  ~ByteSource() = default;
};

}  // namespace varnok
