/*
 * Encodes and decodes the seven-bit length format and builds option records from it. The format
 * itself lives in writeVLU and readVLU, and the other length functions go through them, adding
 * null, bounds or failure rules. Zero consumed bytes can stand for failure because a successful
 * read takes at least one.
 */
#include "net/p2p/support/Vlu.h"

namespace net::p2p {

uint32_t writeVLU(uint64_t value, uint8_t* output) {
    uint8_t groups[kMaxVluLength];
    uint32_t count = 0;
    // Groups come out lowest first and are written in reverse: 300 gives 0x2c, then 2, and goes
    // out as 0x82 0x2c. The do loop makes zero take one byte.
    do {
        groups[count++] = value & 0x7f;
        value >>= 7;
    } while (value);
    if (output) {
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t byte = groups[count - 1 - i];
            output[i] = i + 1 < count ? byte | 0x80 : byte;
        }
    }
    return count;
}

uint32_t readVLU(const uint8_t* bytes, uint64_t& value, const uint8_t* limit) {
    if (!bytes) return 0;
    uint64_t result = 0;
    bool overflow = false;
    const uint8_t* cursor = bytes;
    for (;;) {
        if (limit && cursor >= limit) return 0;
        uint8_t byte = *cursor++;
        // Tested before the shift, which would push any of the top seven bits out.
        if (result >> 57) overflow = true;
        result = (result << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) break;
    }
    value = overflow ? UINT64_MAX : result;
    return static_cast<uint32_t>(cursor - bytes);
}

uint32_t readVLUValue(const uint8_t* bytes, uint64_t* value, const uint8_t* limit) {
    uint64_t read = 0;
    uint32_t consumed = readVLU(bytes, read, limit);
    if (value) *value = consumed ? read : 0;
    return consumed;
}

uint32_t readOptionLength(const uint8_t* bytes, uint64_t& length, const uint8_t* limit) {
    if (!bytes || !limit || limit < bytes) return 0;
    uint64_t read = 0;
    uint32_t consumed = readVLU(bytes, read, limit);
    if (!consumed) return 0;
    // Comparing with the bytes left avoids adding an unchecked 64-bit length to a pointer.
    if (read > static_cast<uint64_t>(limit - (bytes + consumed))) return 0;
    length = read;
    return consumed;
}

bool appendVLU(uint64_t value, DataBuffer* buffer) {
    if (!buffer) return false;
    uint8_t encoded[kMaxVluLength];
    return buffer->append(encoded, writeVLU(value, encoded));
}

bool appendOption(uint64_t type, const void* value, uint32_t valueLength, DataBuffer* buffer) {
    if (!buffer || (valueLength && !value)) return false;
    uint32_t before = buffer->length();
    // The null output only measures: type 200 takes two bytes, so a 3-byte value gives 5.
    uint64_t recordLength = static_cast<uint64_t>(valueLength) + writeVLU(type, nullptr);
    if (appendVLU(recordLength, buffer) && appendVLU(type, buffer) &&
        (!valueLength || buffer->append(value, valueLength)))
        return true;
    buffer->setLength(before);
    return false;
}

uint16_t internetChecksum(const void* bytes, uint32_t length) {
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    uint32_t sum = 0;
    uint32_t i = 0;
    for (; i + 1 < length; i += 2) sum += (static_cast<uint32_t>(data[i]) << 8) | data[i + 1];
    if (i < length) sum += data[i];
    // The first fold can carry again: 0x1ffff becomes 0x10000, and the second fold brings that
    // carry down to give 1.
    sum = (sum >> 16) + (sum & 0xffff);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}

}  // namespace net::p2p
