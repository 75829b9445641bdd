// LZMA in the "alone" layout firmware decompressors take: a properties byte (lc 3, lp 0, pb 2),
// the dictionary size, the uncompressed size as 8 bytes, then the stream (ours without an end
// marker: the size says where it ends). Both directions go through liblzma.
#pragma once

#include "tool/firmware/Bytes.h"

#include <string>

namespace sim::firmware {

constexpr size_t LzmaHeaderBytes = 13;

// The data, or a FormatError saying what was wrong with the stream. At most `limit` bytes come
// out; the header's size must be given (not all ones), within the limit, and met exactly.
Bytes LzmaDecompress(const uint8_t* data, size_t size, size_t limit);

// The data compressed, with its real size in the header.
Bytes LzmaCompress(const Bytes& data);

} // namespace sim::firmware
