#pragma once
// The CRC-32 of PNG chunks (polynomial 0xEDB88320), shared by the PNG reader and
// writer. zlib's crc32 computes exactly this checksum, several bytes at a time.

#include <cstdint>

namespace codecs::png {

// Continues `crc` (0 to start) over `count` bytes.
uint32_t pngCrc(uint32_t crc, const uint8_t* bytes, uint64_t count);

}  // namespace codecs::png
