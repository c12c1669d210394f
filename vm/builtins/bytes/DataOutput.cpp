/*
 * Encodes values into bytes and passes them to the concrete stream's write(), the single call
 * through which the methods here produce output. Lengths are checked before the first write(), so
 * a refused string or range leaves no partial output. Character sets and objects are encoded by
 * the toplevel, which gets this stream to write to.
 */
#include "vm/builtins/bytes/DataOutput.h"

#include <algorithm>
#include <cstring>

#include "vm/builtins/bytes/ByteArray.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

void DataOutput::writeU16(uint16_t value) {
    if (swapsBytes()) value = __builtin_bswap16(value);
    write(&value, 2);
}

void DataOutput::writeU32(uint32_t value) {
    if (swapsBytes()) value = __builtin_bswap32(value);
    write(&value, 4);
}

void DataOutput::writeFloat(double value) {
    const float single = float(value);
    uint32_t bits;
    std::memcpy(&bits, &single, 4);
    writeU32(bits);
}

void DataOutput::writeDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    if (swapsBytes()) bits = __builtin_bswap64(bits);
    write(&bits, 8);
}

void DataOutput::writeUTF(String* value) {
    Utf8StringHolder utf8(value);
    // The limit counts encoded bytes, not characters: 30000 characters of three bytes each make
    // 90000 and are refused. Without it the cast below would turn 65536 into a length of 0.
    if (uint32_t(utf8.length) > kMaxUTFLength) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    writeU16(uint16_t(utf8.length));
    write(utf8.data, uint32_t(utf8.length));
}

void DataOutput::writeUTFBytes(String* value) {
    Utf8StringHolder utf8(value);
    write(utf8.data, uint32_t(utf8.length));
}

void DataOutput::writeBytes(ByteArray& source, uint32_t offset, uint32_t length) {
    const uint32_t sourceLength = source.length();
    // Clamping keeps `room` from wrapping below zero: with 10 source bytes and offset 12, length 0
    // writes nothing and length 1 raises the error.
    const uint32_t start = std::min(offset, sourceLength);
    const uint32_t room = sourceLength - start;
    const uint32_t count = length ? length : room;
    if (count > room) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    if (count) write(source.readableArray() + start, count);
}

void DataOutput::writeMultiByte(String* value, String* charSet) {
    Toplevel* owner = toplevel();
    owner->writeMultiByte(owner->charsetIdForName(charSet), value, *this);
}

void DataOutput::writeObject(Atom value) {
    toplevel()->writeObject(objectEncoding, *this, value);
}

}  // namespace Quenvar
