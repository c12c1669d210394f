#pragma once
// Variable-length unsigned integers and option records as the peer protocol writes them:
// seven bits a byte, most significant group first, bit 7 set on every byte but the last.
// An option is its length (the type's bytes plus the value's), its type and its value;
// a zero length is a bare marker. Also the ones'-complement checksum of packets.

#include <cstdint>

#include "net/p2p/support/DataBuffer.h"

namespace net::p2p {

constexpr uint32_t kMaxVluLength = 10;

// Writes the encoding when `output` is given (room for kMaxVluLength bytes) and gives
// its length either way.
uint32_t writeVLU(uint64_t value, uint8_t* output);

// The bytes consumed, or 0 when `bytes` is null, already at `limit`, or ends (at the
// limit) before a byte with bit 7 clear. A null limit scans without bound. A value wider
// than 64 bits reads as all ones, its bytes still consumed. `value` is set only on
// success.
uint32_t readVLU(const uint8_t* bytes, uint64_t& value, const uint8_t* limit);
// The same, with `value` set whatever the outcome (0 on failure).
uint32_t readVLUValue(const uint8_t* bytes, uint64_t* value, const uint8_t* limit);

// Reads an option's length and accepts it only when that many bytes follow before
// `limit`; gives the bytes of the length consumed, 0 on failure (also for a missing
// limit or one before `bytes`).
uint32_t readOptionLength(const uint8_t* bytes, uint64_t& length, const uint8_t* limit);

bool appendVLU(uint64_t value, DataBuffer* buffer);
// Appends one option record; on failure the buffer is cut back to its length before.
bool appendOption(uint64_t type, const void* value, uint32_t valueLength, DataBuffer* buffer);

// Big-endian 16-bit words summed, a final odd byte added as the low-order byte, folded
// twice and complemented.
uint16_t internetChecksum(const void* bytes, uint32_t length);

}  // namespace net::p2p
