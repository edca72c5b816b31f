// Teledisk images for the tests, built from a description: the records with
// their checksums, each sector's data in a chosen encoding, and for "td"
// images a packer of its own (LZSS with an adaptive Huffman tree, as the
// format describes it), written apart from the reader's unpacker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varnok {
namespace test {

using Bytes = std::vector<uint8_t>;

// CRC-16, polynomial 0xA097, preset 0, bit by bit.
inline uint16_t Td0Crc(const uint8_t* p, size_t n, uint16_t crc = 0) {
  for (size_t i = 0; i < n; ++i) {
    crc = static_cast<uint16_t>(crc ^ (p[i] << 8));
    for (int b = 0; b < 8; ++b) {
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0xA097 : crc << 1);
    }
  }
  return crc;
}

inline uint16_t Td0Crc(const Bytes& b) { return Td0Crc(b.data(), b.size()); }

struct Td0SectorDesc {
  uint8_t Cylinder = 0;
  uint8_t Head = 0;
  uint8_t Number = 1;
  uint8_t SizeCode = 1;
  uint8_t Flags = 0;
  uint8_t Encoding = 0;  // 0 raw, 1 two-byte patterns, 2 runs; with data only
  Bytes Data;  // 128 << SizeCode bytes unless Flags has 0x10 or 0x20 or SizeCode is above 7
  bool BadCrc = false;   // store a wrong checksum
};

struct Td0TrackDesc {
  uint8_t Cylinder = 0;
  uint8_t Head = 0;  // as stored: bit 7 single density
  std::vector<Td0SectorDesc> Sectors;
  bool BadCrc = false;
};

struct Td0ImageDesc {
  bool Packed = false;
  uint8_t Version = 0x21;
  uint8_t DataRate = 0;
  uint8_t DriveType = 3;
  uint8_t Stepping = 0;  // bit 7 set by a comment
  uint8_t Sides = 2;
  bool BadHeaderCrc = false;
  bool HasComment = false;
  uint8_t Date[6] = {98, 9, 18, 21, 55, 20};  // years since 1900, month from 0, ...
  std::string Comment;                        // lines separated by '\0'
  bool BadCommentCrc = false;
  std::vector<Td0TrackDesc> Tracks;
  bool EndRecord = true;
};

inline void PutU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Encoding 1: runs of one repeated byte pair.
inline Bytes EncodePatterns(const Bytes& d) {
  Bytes out;
  for (size_t i = 0; i < d.size();) {
    size_t n = 1;
    while (i + 2 * n + 1 < d.size() && d[i + 2 * n] == d[i] && d[i + 2 * n + 1] == d[i + 1] &&
           n < 0xFFFF) {
      ++n;
    }
    PutU16(out, static_cast<uint16_t>(n));
    out.push_back(d[i]);
    out.push_back(d[i + 1]);
    i += 2 * n;
  }
  return out;
}

// Encoding 2: byte pairs repeated at least twice as (1, count, pair), the
// rest in literal runs of up to 255 bytes.
inline Bytes EncodeRuns(const Bytes& d) {
  Bytes out;
  Bytes literal;
  const auto flush = [&] {
    if (literal.empty()) return;
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(literal.size()));
    out.insert(out.end(), literal.begin(), literal.end());
    literal.clear();
  };
  for (size_t i = 0; i < d.size();) {
    size_t n = 1;
    while (i + 2 * n + 1 < d.size() && d[i + 2 * n] == d[i] && d[i + 2 * n + 1] == d[i + 1] &&
           n < 255) {
      ++n;
    }
    if (n >= 2 && i + 1 < d.size()) {
      flush();
      out.push_back(1);
      out.push_back(static_cast<uint8_t>(n));
      out.push_back(d[i]);
      out.push_back(d[i + 1]);
      i += 2 * n;
    } else {
      literal.push_back(d[i++]);
      if (literal.size() == 255) flush();
    }
  }
  flush();
  return out;
}

// The data block of a sector: its size (counting the encoding byte), the
// encoding and the encoded bytes.
inline Bytes DataBlock(uint8_t encoding, const Bytes& encoded) {
  Bytes out;
  PutU16(out, static_cast<uint16_t>(encoded.size() + 1));
  out.push_back(encoding);
  out.insert(out.end(), encoded.begin(), encoded.end());
  return out;
}

inline Bytes Td0SectorRecord(const Td0SectorDesc& s) {
  Bytes out = {s.Cylinder, s.Head, s.Number, s.SizeCode, s.Flags, 0};
  uint8_t crc = static_cast<uint8_t>(Td0Crc(s.Data));
  if (s.BadCrc) crc = static_cast<uint8_t>(crc ^ 0x5A);
  out[5] = crc;
  // Size codes with any of bits 3-7 set have no data block, whatever the flags.
  if ((s.Flags & 0x30) != 0 || (s.SizeCode & 0xF8) != 0) return out;
  const Bytes encoded = s.Encoding == 1   ? EncodePatterns(s.Data)
                        : s.Encoding == 2 ? EncodeRuns(s.Data)
                                          : s.Data;
  const Bytes block = DataBlock(s.Encoding, encoded);
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

inline Bytes Td0TrackRecord(uint8_t count, uint8_t cylinder, uint8_t head, bool bad_crc = false) {
  Bytes out = {count, cylinder, head, 0};
  out[3] = static_cast<uint8_t>(Td0Crc(out.data(), 3) ^ (bad_crc ? 0x33 : 0));
  return out;
}

// Everything after the 12-byte header, before packing.
inline Bytes BuildTd0Body(const Td0ImageDesc& desc) {
  Bytes out;
  if (desc.HasComment) {
    Bytes block(10, 0);
    block[2] = static_cast<uint8_t>(desc.Comment.size());
    block[3] = static_cast<uint8_t>(desc.Comment.size() >> 8);
    for (int i = 0; i < 6; ++i) block[4 + i] = desc.Date[i];
    block.insert(block.end(), desc.Comment.begin(), desc.Comment.end());
    uint16_t crc = Td0Crc(block.data() + 2, block.size() - 2);
    if (desc.BadCommentCrc) crc ^= 1;
    block[0] = static_cast<uint8_t>(crc);
    block[1] = static_cast<uint8_t>(crc >> 8);
    out.insert(out.end(), block.begin(), block.end());
  }
  for (const Td0TrackDesc& t : desc.Tracks) {
    const Bytes th =
        Td0TrackRecord(static_cast<uint8_t>(t.Sectors.size()), t.Cylinder, t.Head, t.BadCrc);
    out.insert(out.end(), th.begin(), th.end());
    for (const Td0SectorDesc& s : t.Sectors) {
      const Bytes sr = Td0SectorRecord(s);
      out.insert(out.end(), sr.begin(), sr.end());
    }
  }
  if (desc.EndRecord) {
    const Bytes end = Td0TrackRecord(0xFF, 0, 0);
    out.insert(out.end(), end.begin(), end.end());
  }
  return out;
}

inline Bytes Td0Header(const Td0ImageDesc& desc) {
  Bytes h = {static_cast<uint8_t>(desc.Packed ? 't' : 'T'),
             static_cast<uint8_t>(desc.Packed ? 'd' : 'D'),
             0,
             0,
             desc.Version,
             desc.DataRate,
             desc.DriveType,
             static_cast<uint8_t>(desc.Stepping | (desc.HasComment ? 0x80 : 0)),
             0,
             desc.Sides};
  uint16_t crc = Td0Crc(h.data(), h.size());
  if (desc.BadHeaderCrc) crc ^= 0x100;
  PutU16(h, crc);
  return h;
}

// The packer. Its tree is a list of nodes kept in ascending order of their
// counts, where the children of a node are neighbours, the left one at an
// even position; the leaves start as the symbols in order.
class Td0Packer {
 public:
  static constexpr int kSymbols = 314;
  static constexpr int kNodes = 2 * kSymbols - 1;
  static constexpr int kRoot = kNodes - 1;

  Td0Packer() {
    for (int s = 0; s < kSymbols; ++s) {
      nodes_[s] = Node{1, -1 - s, 0};
      leaf_[s] = s;
    }
    for (int n = kSymbols, left = 0; n < kNodes; ++n, left += 2) {
      nodes_[n] = Node{nodes_[left].Count + nodes_[left + 1].Count, left, 0};
      nodes_[left].Parent = nodes_[left + 1].Parent = n;
    }
    nodes_[kRoot].Parent = -1;
  }

  // Packs the bytes: greedy longest matches of 3-60 bytes within 4 KiB
  // back, over a history that starts with 4,036 spaces.
  Bytes Pack(const Bytes& data) {
    const size_t prefix = 4096 - 60;
    Bytes history(prefix, ' ');
    history.insert(history.end(), data.begin(), data.end());
    std::vector<int64_t> head(1 << 16, -1);
    std::vector<int64_t> previous(history.size(), -1);
    const auto hash = [&](size_t p) {
      return ((history[p] << 8) ^ (history[p + 1] << 4) ^ history[p + 2]) & 0xFFFF;
    };
    const auto insert = [&](size_t p) {
      if (p + 2 >= history.size()) return;
      const int h = hash(p);
      previous[p] = head[h];
      head[h] = static_cast<int64_t>(p);
    };
    for (size_t p = 0; p < prefix; ++p) insert(p);
    for (size_t cur = prefix; cur < history.size();) {
      size_t best = 0;
      size_t best_from = 0;
      if (cur + 2 < history.size()) {
        int tries = 64;
        for (int64_t from = head[hash(cur)]; from >= 0 && tries-- > 0;
             from = previous[static_cast<size_t>(from)]) {
          const auto f = static_cast<size_t>(from);
          if (cur - f > 4096) break;
          size_t n = 0;
          while (n < 60 && cur + n < history.size() && history[f + n] == history[cur + n]) ++n;
          if (n > best) {
            best = n;
            best_from = f;
          }
        }
      }
      if (best >= 3) {
        PutSymbol(256 + static_cast<int>(best) - 3);
        PutDistance(static_cast<unsigned>(cur - best_from - 1));
      } else {
        best = 1;
        PutSymbol(history[cur]);
      }
      for (size_t i = 0; i < best; ++i) insert(cur + i);
      cur += best;
    }
    if (bits_ != 0) out_.push_back(static_cast<uint8_t>(byte_ << (8 - bits_)));
    return out_;
  }

  // The code of one symbol, then the tree counts it.
  void PutSymbol(int symbol) {
    std::vector<int> path;
    for (int n = leaf_[symbol]; n != kRoot; n = nodes_[n].Parent) path.push_back(n & 1);
    for (size_t i = path.size(); i-- > 0;) PutBit(path[i]);
    Count(symbol);
  }

  // The high six bits in the canonical code of 1, 3, 8, 12, 24 and 16
  // values of 3 to 8 bits, then the low six bits.
  void PutDistance(unsigned d) {
    const unsigned high = d >> 6;
    const int counts[] = {1, 3, 8, 12, 24, 16};
    unsigned code = 0;
    unsigned value = 0;
    for (int length = 3; length <= 8; ++length) {
      for (int i = 0; i < counts[length - 3]; ++i, ++code, ++value) {
        if (value == high) {
          for (int b = length - 1; b >= 0; --b) PutBit((code >> b) & 1);
          for (int b = 5; b >= 0; --b) PutBit((d >> b) & 1);
          return;
        }
      }
      code <<= 1;
    }
  }

 private:
  struct Node {
    int Count;
    int Child;  // left child's position, or -1 - symbol at a leaf
    int Parent;
  };

  void PutBit(unsigned bit) {
    byte_ = (byte_ << 1) | (bit & 1);
    if (++bits_ == 8) {
      out_.push_back(static_cast<uint8_t>(byte_));
      byte_ = 0;
      bits_ = 0;
    }
  }

  // Node at position p now holds what node has, and its children say so.
  void Place(int p, const Node& node) {
    nodes_[p].Count = node.Count;
    nodes_[p].Child = node.Child;
    if (node.Child < 0) {
      leaf_[-1 - node.Child] = p;
    } else {
      nodes_[node.Child].Parent = nodes_[node.Child + 1].Parent = p;
    }
  }

  void Count(int symbol) {
    if (nodes_[kRoot].Count == 0x8000) Rebuild();
    int n = leaf_[symbol];
    while (n != -1) {
      ++nodes_[n].Count;
      // The last position whose count is now below this node's.
      int m = n;
      while (m + 1 < kNodes && nodes_[m + 1].Count < nodes_[n].Count) ++m;
      if (m != n) {
        const Node a = nodes_[n];
        const Node b = nodes_[m];
        Place(n, b);
        Place(m, a);
        n = m;
      }
      n = nodes_[n].Parent;
    }
  }

  // Halved leaf counts (rounding up) in their order, then the inner nodes
  // anew: each joins the next unjoined pair and goes after every node whose
  // count is not above its own.
  void Rebuild() {
    std::vector<Node> list;
    for (int n = 0; n < kNodes; ++n) {
      if (nodes_[n].Child < 0) list.push_back(Node{(nodes_[n].Count + 1) / 2, nodes_[n].Child, 0});
    }
    for (int left = 0; static_cast<int>(list.size()) < kNodes; left += 2) {
      const Node joined{list[left].Count + list[left + 1].Count, left, 0};
      size_t at = list.size();
      while (at > 0 && list[at - 1].Count > joined.Count) --at;
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), joined);
    }
    for (int n = 0; n < kNodes; ++n) Place(n, list[n]);
    nodes_[kRoot].Parent = -1;
  }

  Node nodes_[kNodes];
  int leaf_[kSymbols];
  Bytes out_;
  unsigned byte_ = 0;
  int bits_ = 0;
};

inline Bytes PackTd0(const Bytes& data) { return Td0Packer().Pack(data); }

inline Bytes BuildTd0(const Td0ImageDesc& desc) {
  Bytes image = Td0Header(desc);
  const Bytes body = BuildTd0Body(desc);
  const Bytes stored = desc.Packed ? PackTd0(body) : body;
  image.insert(image.end(), stored.begin(), stored.end());
  return image;
}

}  // namespace test
}  // namespace varnok
