#include "disk/fdi_writer.h"

namespace varnok {

const char* FdiWriteStatusText(FdiWriteStatus) { return "not implemented"; }

FdiWriteStatus WriteFdiImage(MemoryStream&, ByteView&, uint32_t) { return FdiWriteStatus::TooManySectors; }

}  // namespace varnok
