#include "vm/core/Utf8Conv.h"

#include <algorithm>
#include <cstring>

#include "base/text/TextEncoding.h"

namespace Quenvar {

namespace {

bool isContinuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// The value of a lead byte and `continuations` continuation bytes, or -1 when one of
// them is not a continuation byte.
int64_t sequenceValue(const uint8_t* bytes, int continuations, uint32_t leadMask) {
    uint32_t value = bytes[0] & leadMask;
    for (int i = 1; i <= continuations; ++i) {
        if (!isContinuation(bytes[i])) return -1;
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    return value;
}

}  // namespace

Utf8Conv::Step Utf8Conv::decodeStep(const uint8_t* bytes, int32_t count, bool strict) {
    const uint8_t lead = bytes[0];
    if (lead < 0x80) return {Unit::kNarrow, 1, lead};
    if (lead >= 0xC0 && lead <= 0xDF && count >= 2) {
        const int64_t value = sequenceValue(bytes, 1, 0x1F);
        if (value >= 0x80) return {value <= 0xFE ? Unit::kNarrow : Unit::kWide, 2, uint32_t(value)};
    } else if (lead >= 0xE0 && lead <= 0xEF && count >= 3) {
        const int64_t value = sequenceValue(bytes, 2, 0x0F);
        if (value >= 0x800) return {Unit::kWide, 3, uint32_t(value)};
    } else if (lead >= 0xF0) {
        if (strict && ((lead & 0x08) || count < 4)) return {Unit::kInvalid, 0, 0};
        if (count >= 4 && !(lead & 0x08)) {
            const int64_t value = sequenceValue(bytes, 3, 0x07);
            if (value >= 0x10000 && value <= 0x10FFFF) return {Unit::kPair, 4, uint32_t(value)};
        }
    }
    if (strict) return {Unit::kInvalid, 0, 0};
    return {Unit::kNarrow, 1, lead};
}

int32_t Utf8Conv::fromUtf16(const char16_t* units, int32_t count, uint8_t* destination, int32_t capacity) {
    int32_t written = 0;
    for (int32_t i = 0; i < count;) {
        // A unit below 0x80 is its own byte.
        if (units[i] < 0x80) {
            if (destination) {
                if (written == capacity) return -1;
                destination[written] = uint8_t(units[i]);
            }
            ++written;
            ++i;
            continue;
        }
        const uint32_t next = i + 1 < count ? units[i + 1] : 0;
        char bytes[4];
        const int size = Zunder::encodeUtf8Char(units[i], next, bytes, bytes + sizeof bytes);
        if (destination) {
            if (size > capacity - written) return -1;
            std::memcpy(destination + written, bytes, size_t(size));
        }
        written += size;
        // Only a surrogate pair takes four bytes.
        i += size == 4 ? 2 : 1;
    }
    return written;
}

int32_t Utf8Conv::toUtf16(const uint8_t* bytes, int32_t count, char16_t* destination, int32_t capacity,
                          bool strict) {
    int32_t written = 0;
    for (int32_t at = 0; at < count;) {
        const int32_t ascii = asciiRunLength(bytes + at, count - at);
        if (destination) {
            const int32_t fits = std::min(ascii, capacity - written);
            for (int32_t i = 0; i < fits; ++i) destination[written + i] = bytes[at + i];
            if (fits < ascii) return -1;
        }
        written += ascii;
        at += ascii;
        if (at == count) break;
        const Step step = decodeStep(bytes + at, count - at, strict);
        if (step.unit == Unit::kInvalid) return -1;
        at += step.bytes;
        const int32_t size = step.unit == Unit::kPair ? 2 : 1;
        if (destination) {
            if (size > capacity - written) return -1;
            if (step.unit == Unit::kPair) {
                const uint32_t offset = step.value - 0x10000;
                destination[written] = char16_t(0xD800 | ((offset >> 10) & 0x3FF));
                destination[written + 1] = char16_t(0xDC00 | (offset & 0x3FF));
            } else {
                destination[written] = char16_t(step.value);
            }
        }
        written += size;
    }
    return written;
}

int Utf8Conv::decodeChar(const uint8_t* bytes, int32_t count, uint32_t& value, bool allowLong) {
    static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    if (count < 1) return 0;
    const uint8_t lead = bytes[0];
    int length;
    uint32_t leadMask;
    if (lead < 0x80) {
        value = lead;
        return 1;
    } else if (lead < 0xC0) {
        return 0;
    } else if (lead < 0xE0) {
        length = 2, leadMask = 0x1F;
    } else if (lead < 0xF0) {
        length = 3, leadMask = 0x0F;
    } else if (!allowLong) {
        return 0;
    } else if (lead < 0xF8) {
        length = 4, leadMask = 0x07;
    } else if (lead < 0xFC) {
        length = 5, leadMask = 0x03;
    } else {
        length = 6, leadMask = 0x01;
    }
    if (count < length) return 0;
    const int64_t decoded = sequenceValue(bytes, length - 1, leadMask);
    if (decoded < kMinimum[length]) return 0;
    value = uint32_t(decoded);
    return length;
}

int Utf8Conv::encodeChar(uint32_t value, uint8_t* destination) {
    if (value < 0x80) {
        destination[0] = uint8_t(value);
        return 1;
    }
    static constexpr uint32_t kLimits[] = {0x800, 0x10000, 0x200000, 0x4000000, 0x80000000};
    static constexpr uint8_t kLeads[] = {0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    for (int continuations = 1; continuations <= 5; ++continuations) {
        if (value >= kLimits[continuations - 1]) continue;
        destination[0] = uint8_t(kLeads[continuations - 1] | (value >> (6 * continuations)));
        for (int i = continuations; i >= 1; --i) {
            destination[i] = uint8_t(0x80 | (value & 0x3F));
            value >>= 6;
        }
        return continuations + 1;
    }
    return 0;
}

}  // namespace Quenvar
