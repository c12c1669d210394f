/*
 * Builds the typed reads on the two calls a concrete stream supplies, available() and read().
 * Fixed-size values leave the end-of-data check to read(), while reads with a caller's length
 * compare it with available() before they allocate or grow anything. Character sets and objects
 * are decoded by the toplevel, which is handed this stream as its source.
 */
#include "vm/builtins/bytes/DataInput.h"

#include <cstdlib>
#include <cstring>

#include "vm/builtins/bytes/ByteArray.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

uint32_t DataInput::checkEOF(uint32_t count) {
    const uint32_t bytes = available();
    if (bytes < count) toplevel()->throwEOFError(ErrorId::EndOfFileEncountered);
    return bytes;
}

uint8_t DataInput::readU8() {
    uint8_t value;
    read(&value, 1);
    return value;
}

uint16_t DataInput::readU16() {
    uint16_t value;
    read(&value, 2);
    // For the bytes 01 02 the host loads 0x0201; a big-endian stream swaps that to 0x0102.
    return swapsBytes() ? __builtin_bswap16(value) : value;
}

uint32_t DataInput::readU32() {
    uint32_t value;
    read(&value, 4);
    return swapsBytes() ? __builtin_bswap32(value) : value;
}

float DataInput::readFloat() {
    const uint32_t bits = readU32();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

double DataInput::readDouble() {
    uint64_t bits;
    read(&bits, 8);
    if (swapsBytes()) bits = __builtin_bswap64(bits);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// The bytes go through a zero-terminated copy, so text after a zero byte is consumed
// but is not part of the string.
String* DataInput::readUTFBytes(uint32_t length) {
    // Comes before the allocation, so an oversized length from a script ends as EOFError and not
    // as a huge malloc.
    checkEOF(length);
    if (length >= 0xFFFFFFFEu) toplevel()->throwMemoryError(ErrorId::OutOfMemory);
    auto* bytes = static_cast<uint8_t*>(std::malloc(size_t(length) + 1));
    if (!bytes) toplevel()->throwMemoryError(ErrorId::OutOfMemory);
    struct Freed {
        uint8_t* bytes;
        ~Freed() { std::free(bytes); }
    } freed{bytes};
    read(bytes, length);
    bytes[length] = 0;
    const uint8_t* text = bytes;
    // The mark is skipped after it was read, so it counts towards `length`: EF BB BF 41 with
    // length 4 gives "A".
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) text += 3;
    const size_t textLength = std::strlen(reinterpret_cast<const char*>(text));
    return toplevel()->core()->newStringUTF8(text, int32_t(textLength));
}

String* DataInput::readUTF() {
    return readUTFBytes(readU16());
}

void DataInput::readBytes(ByteArray& target, uint32_t offset, uint32_t length) {
    const uint32_t bytes = available();
    const uint32_t count = length ? length : bytes;
    if (count > bytes) toplevel()->throwEOFError(ErrorId::EndOfFileEncountered);
    // Added in 64 bits, since in 32 bits offset 0xFFFFFFFF plus 2 would wrap to 1 and pass the
    // check.
    const uint64_t end = uint64_t(offset) + count;
    if (end > UINT32_MAX) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    if (end >= target.length()) target.setLength(uint32_t(end));
    // The pointer is taken after the growth, which may move the storage.
    if (count) read(target.writableArray() + offset, count);
}

String* DataInput::readMultiByte(uint32_t length, String* charSet) {
    checkEOF(length);
    Toplevel* owner = toplevel();
    return owner->readMultiByte(owner->charsetIdForName(charSet), length, *this);
}

Atom DataInput::readObject() {
    return toplevel()->readObject(objectEncoding, *this);
}

}  // namespace Quenvar
