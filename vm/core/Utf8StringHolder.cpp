#include "vm/core/Utf8StringHolder.h"

#include <algorithm>
#include <cstring>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/text/TextEncoding.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Conv.h"

namespace Quenvar {

namespace {

const char kEmptyText[1] = {0};

char* allocText(String* string, int64_t length) {
    if (length + 1 >= (int64_t(1) << 31)) Zunder::GCHeap::signalObjectTooLarge();
    char* copy = static_cast<char*>(Zunder::GC::gcOf(string)->alloc(size_t(length) + 1, 0));
    copy[length] = 0;
    return copy;
}

}  // namespace

Utf8StringHolder::Utf8StringHolder(String* string) : data(kEmptyText), length(0) {
    if (!string || string->isEmpty()) return;
    const int32_t units = string->length();
    if (string->is8Bit()) {
        const uint8_t* bytes = string->chars8();
        int64_t highBytes = 0;
        if (!string->isSevenBit()) {
            for (int32_t i = 0; i < units; ++i) highBytes += bytes[i] >= 0x80;
        }
        char* copy = allocText(string, units + highBytes);
        if (highBytes == 0) {
            string->setSevenBit();
            std::memcpy(copy, bytes, size_t(units));
        } else {
            char* out = copy;
            for (int32_t i = 0; i < units; ++i) {
                const uint8_t byte = bytes[i];
                if (byte < 0x80) {
                    *out++ = char(byte);
                } else {
                    *out++ = char(0xC0 | (byte >> 6));
                    *out++ = char(0x80 | (byte & 0x3F));
                }
            }
        }
        data = copy;
        length = int32_t(units + highBytes);
        return;
    }
    const int32_t needed = std::max(Utf8Conv::fromUtf16(string->chars16(), units, nullptr, 0), 0);
    char* copy = allocText(string, needed);
    Utf8Conv::fromUtf16(string->chars16(), units, reinterpret_cast<uint8_t*>(copy), needed);
    data = copy;
    length = needed;
}

Utf8StringHolder::~Utf8StringHolder() {
    if (data != kEmptyText) Zunder::GC::gcOf(data)->free(const_cast<char*>(data));
}

Utf8StringIndexHolder::Utf8StringIndexHolder(String* string)
    : Utf8StringHolder(string), isAscii(length == (string ? string->length() : 0)) {}

// The length of the sequence a lead byte starts, from its low six bits; the holder's
// own text has no stray continuation bytes.
// A four-byte sequence is a character beyond the Basic Multilingual Plane: a surrogate
// pair, two units of the string. Every shorter sequence is one unit.
int32_t Utf8StringIndexHolder::unitsOfSequence(int32_t sequenceLength) {
    return sequenceLength == 4 ? 2 : 1;
}

int32_t Utf8StringIndexHolder::sequenceLengthAt(int32_t offset) const {
    const uint8_t byte = uint8_t(data[offset]);
    return byte < 0x80 ? 1 : Zunder::utf8SequenceLength(uint8_t(0xC0 | (byte & 0x3F)));
}

// An index inside a surrogate pair maps to the offset after the pair's sequence: a
// match never starts inside a character.
int32_t Utf8StringIndexHolder::toUtf8Index(int32_t index) {
    if (index < 1 || index >= length || isAscii) return index;
    int32_t at = 0, offset = 0;
    if (lastUtf16Index <= index) at = lastUtf16Index, offset = lastUtf8Offset;
    while (at < index && offset < length) {
        const int32_t sequence = sequenceLengthAt(offset);
        offset += sequence;
        at += unitsOfSequence(sequence);
    }
    if (offset > length) offset = length;
    lastUtf16Index = at;
    lastUtf8Offset = offset;
    return offset;
}

int32_t Utf8StringIndexHolder::toUtf16Index(int32_t offset) {
    if (offset < 1 || isAscii) return offset;
    int32_t at = 0, reached = 0;
    if (lastUtf8Offset <= offset) at = lastUtf16Index, reached = lastUtf8Offset;
    while (reached < offset && reached < length) {
        const int32_t sequence = sequenceLengthAt(reached);
        reached += sequence;
        at += unitsOfSequence(sequence);
    }
    if (reached > length) reached = length;
    // The pair reached, not the one asked for: an offset inside a sequence must not
    // leave a cache that later walks start from mid-sequence.
    lastUtf16Index = at;
    lastUtf8Offset = reached;
    return at;
}

std::string utf8Copy(String* string) {
    const Utf8StringHolder holder(string);
    return std::string(holder.data, size_t(holder.length));
}

}  // namespace Quenvar
