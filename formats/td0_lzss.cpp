#include "formats/td0_lzss.h"

#include <algorithm>

namespace varnok {
namespace {

constexpr unsigned kWindowMask = kTd0Window - 1;
constexpr unsigned kNodes = 2 * kTd0Symbols - 1;  // leaves and inner nodes of the tree
constexpr unsigned kRoot = kNodes - 1;
constexpr uint16_t kRescaleAt = 0x8000;  // the root's count at which all counts are halved

// The prefix code of a distance's high six bits: for every value of the
// next eight input bits, the six bits they start with and the code's length.
// Codes are canonical: 1 value of 3 bits, 3 of 4, 8 of 5, 12 of 6, 24 of 7
// and 16 of 8, in ascending order of the value.
struct DistanceCode {
  uint8_t High[256];
  uint8_t Length[256];
};

constexpr DistanceCode MakeDistanceCode() {
  DistanceCode table{};
  const unsigned counts[9] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
  unsigned code = 0;
  unsigned high = 0;
  for (unsigned length = 3; length <= 8; ++length) {
    for (unsigned i = 0; i < counts[length]; ++i, ++code, ++high) {
      const unsigned shift = 8 - length;
      for (unsigned b = code << shift; b < (code + 1) << shift; ++b) {
        table.High[b] = static_cast<uint8_t>(high);
        table.Length[b] = static_cast<uint8_t>(length);
      }
    }
    code <<= 1;
  }
  return table;
}

constexpr DistanceCode kDistanceCode = MakeDistanceCode();

// The input as bits, high bit of each byte first.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // False when the input has no bit left.
  bool Bit(unsigned* bit) {
    if (left_ == 0) {
      if (pos_ == size_) return false;
      byte_ = data_[pos_++];
      left_ = 8;
    }
    --left_;
    *bit = (byte_ >> left_) & 1u;
    return true;
  }

  bool Bits(unsigned count, unsigned* value) {
    unsigned v = 0;
    for (unsigned i = 0; i < count; ++i) {
      unsigned bit;
      if (!Bit(&bit)) return false;
      v = (v << 1) | bit;
    }
    *value = v;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  unsigned byte_ = 0;
  unsigned left_ = 0;
};

// The adaptive Huffman tree. Nodes are kept in ascending order of their
// counts; the two children of an inner node are neighbours, the left one at
// an even index. A count that passes its right neighbour's swaps its node
// with the last node of a smaller count, which keeps the order.
class Tree {
 public:
  Tree() {
    for (unsigned s = 0; s < kTd0Symbols; ++s) {
      count_[s] = 1;
      child_[s] = static_cast<uint16_t>(kNodes + s);
      up_[kNodes + s] = static_cast<uint16_t>(s);
    }
    for (unsigned n = kTd0Symbols, pair = 0; n < kNodes; ++n, pair += 2) {
      count_[n] = static_cast<uint16_t>(count_[pair] + count_[pair + 1]);
      child_[n] = static_cast<uint16_t>(pair);
      up_[pair] = up_[pair + 1] = static_cast<uint16_t>(n);
    }
    count_[kNodes] = 0xFFFF;  // stops the search for a node to swap with
    up_[kRoot] = 0;
  }

  // False when the input ends inside the symbol's code.
  bool Decode(BitReader& in, unsigned* symbol) {
    unsigned n = child_[kRoot];
    while (n < kNodes) {
      unsigned bit;
      if (!in.Bit(&bit)) return false;
      n = child_[n + bit];
    }
    *symbol = n - kNodes;
    Count(*symbol);
    return true;
  }

 private:
  // The subtree named by a child_ value now hangs below node at.
  void Attach(unsigned child, unsigned at) {
    up_[child] = static_cast<uint16_t>(at);
    if (child < kNodes) up_[child + 1] = static_cast<uint16_t>(at);
  }

  void Count(unsigned symbol) {
    if (count_[kRoot] == kRescaleAt) Rescale();
    unsigned n = up_[kNodes + symbol];
    do {
      const uint16_t c = ++count_[n];
      if (c > count_[n + 1]) {
        unsigned m = n + 1;
        while (c > count_[m + 1]) ++m;
        count_[n] = count_[m];
        count_[m] = c;
        const unsigned a = child_[n];
        const unsigned b = child_[m];
        Attach(a, m);
        Attach(b, n);
        child_[m] = static_cast<uint16_t>(a);
        child_[n] = static_cast<uint16_t>(b);
        n = m;
      }
      n = up_[n];
    } while (n != 0);
  }

  // Halves every leaf's count (rounding up) and builds the inner nodes anew:
  // each joins the next two nodes in order and goes in after the last node
  // whose count is not above its own.
  void Rescale() {
    unsigned leaves = 0;
    for (unsigned n = 0; n < kNodes; ++n) {
      if (child_[n] >= kNodes) {
        count_[leaves] = static_cast<uint16_t>((count_[n] + 1) / 2);
        child_[leaves] = child_[n];
        ++leaves;
      }
    }
    for (unsigned n = kTd0Symbols, pair = 0; n < kNodes; ++n, pair += 2) {
      const auto c = static_cast<uint16_t>(count_[pair] + count_[pair + 1]);
      unsigned at = n;
      while (c < count_[at - 1]) --at;
      std::copy_backward(count_ + at, count_ + n, count_ + n + 1);
      std::copy_backward(child_ + at, child_ + n, child_ + n + 1);
      count_[at] = c;
      child_[at] = static_cast<uint16_t>(pair);
    }
    for (unsigned n = 0; n < kNodes; ++n) Attach(child_[n], n);
  }

  uint16_t count_[kNodes + 1];
  uint16_t child_[kNodes];             // left child, or kNodes + symbol at a leaf
  uint16_t up_[kNodes + kTd0Symbols];  // parent of a node; [kNodes + s]: the node of s
};

// A match's distance back from the byte before the write position: the
// prefix-coded high bits, then the six low bits.
bool DecodeDistance(BitReader& in, unsigned* distance) {
  unsigned first;
  if (!in.Bits(8, &first)) return false;
  const unsigned length = kDistanceCode.Length[first];
  unsigned rest;
  if (!in.Bits(length - 2, &rest)) return false;
  const unsigned low = ((first << (length - 2)) | rest) & 0x3Fu;
  *distance = (unsigned{kDistanceCode.High[first]} << 6) | low;
  return true;
}

}  // namespace

Td0ReadStatus UnpackTd0(const uint8_t* packed, size_t size, size_t limit,
                        std::vector<uint8_t>* out) {
  out->clear();
  // Images pack to a third or so of their size; the vector grows beyond.
  out->reserve(std::min(limit, size / 2 * 5 + 64));
  std::vector<uint8_t> window(kTd0Window, ' ');
  unsigned at = kTd0Window - kTd0MaxMatch;
  Tree tree;
  BitReader in(packed, size);
  for (;;) {
    unsigned symbol;
    if (!tree.Decode(in, &symbol)) break;
    if (symbol < 256) {
      if (out->size() == limit) return Td0ReadStatus::DecodedTooLarge;
      out->push_back(static_cast<uint8_t>(symbol));
      window[at] = static_cast<uint8_t>(symbol);
      at = (at + 1) & kWindowMask;
      continue;
    }
    unsigned distance;
    if (!DecodeDistance(in, &distance)) break;
    const unsigned length = symbol - 256 + kTd0MinMatch;
    if (length > limit - out->size()) return Td0ReadStatus::DecodedTooLarge;
    unsigned from = (at - distance - 1) & kWindowMask;
    for (unsigned i = 0; i < length; ++i) {
      const uint8_t b = window[from];
      from = (from + 1) & kWindowMask;
      out->push_back(b);
      window[at] = b;
      at = (at + 1) & kWindowMask;
    }
  }
  return Td0ReadStatus::Ok;
}

}  // namespace varnok
