// Shared by the fuzz targets: a check that stops the run with a message, and a
// reader that turns fuzz input into choices for generated test buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Aborts with the failed condition, so that libFuzzer and the replay both
// report the input as a finding.
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

namespace varnok::fuzz {

// Consumes fuzz input front to back; once it runs dry every read gives 0.
class Choices {
 public:
  Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Empty() const { return pos_ >= size_; }
  size_t Remaining() const { return size_ - pos_; }

  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
  uint32_t U32() { return U16() | static_cast<uint32_t>(U16()) << 16; }

  // Up to n bytes of the input itself, as many as remain.
  const uint8_t* Bytes(size_t n, size_t* got) {
    *got = n < Remaining() ? n : Remaining();
    const uint8_t* p = data_ + pos_;
    pos_ += *got;
    return p;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// An exactly sized heap copy, so that the sanitizer sees any read past its end
// (a std::vector may hold spare capacity behind its last byte).
class ExactBuffer {
 public:
  ExactBuffer(const uint8_t* data, size_t size)
      : data_(static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size))), size_(size) {
    if (data_ == nullptr) std::abort();
    if (size != 0) std::memcpy(data_, data, size);
  }
  ~ExactBuffer() { std::free(data_); }
  ExactBuffer(const ExactBuffer&) = delete;
  ExactBuffer& operator=(const ExactBuffer&) = delete;

  const uint8_t* Data() const { return size_ == 0 ? nullptr : data_; }
  size_t Size() const { return size_; }

 private:
  uint8_t* data_;
  size_t size_;
};

}  // namespace varnok::fuzz
