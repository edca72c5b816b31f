// Teledisk's "advanced compression": LZSS over a 4 KiB window (preset to
// spaces, matches of 3-60 bytes) whose literals and match lengths are coded
// with an adaptive Huffman tree over 314 symbols, and whose match distances
// carry their high six bits in a fixed prefix code of 3-8 bits and their low
// six bits as they are. Bits are read from each byte's high end first. The
// stream holds no length: it ends with its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/td0.h"

namespace varnok {

// Window and symbol counts of the coder, shared with encoders in the tests.
constexpr unsigned kTd0Window = 4096;
constexpr unsigned kTd0MinMatch = 3;
constexpr unsigned kTd0MaxMatch = 60;
constexpr unsigned kTd0Symbols = 256 + kTd0MaxMatch - kTd0MinMatch + 1;  // literals, then lengths

// Decodes the packed bytes into *out (cleared first) until the input runs
// out: a symbol the remaining bits cannot complete ends the stream, as the
// encoder's last byte is padded. Ok, or DecodedTooLarge as soon as the output
// would pass limit bytes (out then holds the first limit bytes at most).
// Every symbol takes at least one input bit, so the work is bounded by the
// input and the limit.
Td0ReadStatus UnpackTd0(const uint8_t* packed, size_t size, size_t limit,
                        std::vector<uint8_t>* out);

}  // namespace varnok
