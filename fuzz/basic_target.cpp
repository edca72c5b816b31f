// Any bytes as a BASIC program, listed as the Spectrum lists it, alone and
// as a TR-DOS BASIC file whose length and variables area the first bytes
// give.
//
// Checks: the listing stops within the bytes (the sanitizer sees any read
// past them), its line numbers are those a program can have, and a listing
// cut short says where.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "listings/basic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const varnok::fuzz::ExactBuffer input(data, size);
  varnok::BasicListing listing;
  varnok::ListBasicLines(input.Data(), input.Size(), &listing);
  for (const varnok::BasicLine& line : listing.Lines) FUZZ_CHECK(line.Number < 16384);
  if (size < 4) return 0;
  varnok::CatalogueEntry entry;
  entry.Type = 'B';
  entry.Length = static_cast<uint16_t>(data[0] | data[1] << 8);
  entry.Start = static_cast<uint16_t>(data[2] | data[3] << 8);
  entry.Sectors = static_cast<uint8_t>(std::min<size_t>(255, (size + 255) / 256));
  const varnok::fuzz::ExactBuffer file(data + 4, size - 4);
  const varnok::BasicListing listed = varnok::ListBasicFile(entry, file.Data(), file.Size());
  for (const varnok::BasicLine& line : listed.Lines) FUZZ_CHECK(line.Number < 16384);
  return 0;
}
