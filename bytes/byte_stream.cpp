#include "bytes/byte_stream.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "bytes/endian.h"

namespace varnok {

size_t ByteView::Read(void* dst, size_t n) {
  const size_t got = n < Remaining() ? n : Remaining();
  if (got != 0) std::memcpy(dst, data_ + pos_, got);
  pos_ += got;
  return got;
}

MemoryStream::~MemoryStream() { std::free(data_); }

MemoryStream::MemoryStream(MemoryStream&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_), pos_(other.pos_) {
  other.data_ = nullptr;
  other.size_ = other.capacity_ = other.pos_ = 0;
}

MemoryStream& MemoryStream::operator=(MemoryStream&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    pos_ = other.pos_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = other.pos_ = 0;
  }
  return *this;
}

void MemoryStream::Reserve(size_t capacity) {
  if (capacity <= capacity_) return;
  void* p = std::realloc(data_, capacity);
  if (p == nullptr) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(p);
  capacity_ = capacity;
}

void MemoryStream::Grow(size_t needed) {
  if (needed <= capacity_) return;
  size_t next = capacity_ < 256 ? 256 : capacity_;
  while (next < needed) next = next > SIZE_MAX / 2 ? needed : next * 2;
  Reserve(next);
}

size_t MemoryStream::Read(void* dst, size_t n) {
  const size_t remaining = pos_ < size_ ? size_ - pos_ : 0;
  const size_t got = n < remaining ? n : remaining;
  if (got != 0) std::memcpy(dst, data_ + pos_, got);
  pos_ += got;
  return got;
}

void MemoryStream::Write(const void* src, size_t n) {
  if (n == 0) return;
  if (pos_ > SIZE_MAX - n) throw std::bad_alloc();
  const size_t end = pos_ + n;
  Grow(end);
  if (pos_ > size_) std::memset(data_ + size_, 0, pos_ - size_);
  std::memcpy(data_ + pos_, src, n);
  pos_ = end;
  if (end > size_) size_ = end;
}

void MemoryStream::WriteU16(uint16_t v) {
  uint8_t b[2];
  StoreU16(b, v);
  Write(b, 2);
}

void MemoryStream::WriteU32(uint32_t v) {
  uint8_t b[4];
  StoreU32(b, v);
  Write(b, 4);
}

uint8_t* MemoryStream::Append(size_t n) {
  if (size_ > SIZE_MAX - n) throw std::bad_alloc();
  Grow(size_ + n);
  uint8_t* p = data_ + size_;
  size_ += n;
  pos_ = size_;
  return p;
}

size_t MemoryStream::CopyFrom(ByteView& src, size_t n) {
  const size_t got = n < src.Remaining() ? n : src.Remaining();
  if (got != 0) src.Read(Append(got), got);
  return got;
}

uint8_t* MemoryStream::Release() {
  if (size_ == 0) return nullptr;
  if (capacity_ != size_) {
    // Shrinking never fails in practice; keep the larger block if it does.
    if (void* p = std::realloc(data_, size_)) data_ = static_cast<uint8_t*>(p);
  }
  uint8_t* block = data_;
  data_ = nullptr;
  size_ = capacity_ = pos_ = 0;
  return block;
}

}  // namespace varnok
