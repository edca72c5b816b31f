#include "disk/fdi_reader.h"

namespace varnok {

const char* FdiReadStatusText(FdiReadStatus) { return "not implemented"; }

FdiSignature CheckFdiSignature(ByteView&) { return {}; }

FdiReadStatus ConvertFdiTracks(MemoryStream&, ByteView&) { return FdiReadStatus::NotFdi; }

FdiReadStatus LoadDiskChunk(const uint8_t*, size_t, MemoryStream&) { return FdiReadStatus::NotFdi; }

}  // namespace varnok
