#pragma once
// The writing half of a byte stream. A write that raises an error writes nothing.
// Multi-byte values follow the stream's byte order.

#include <cstdint>

#include "vm/builtins/bytes/DataIOBase.h"
#include "vm/core/Atom.h"

namespace Quenvar {

class ByteArray;
class String;

class DataOutput : public virtual DataIOBase {
public:
    static constexpr uint32_t kMaxUTFLength = 65535;

    // Appends `count` bytes at the stream's position.
    virtual void write(const void* buffer, uint32_t count) = 0;

    void writeBoolean(bool value) { writeU8(value ? 1 : 0); }
    void writeU8(uint8_t value) { write(&value, 1); }
    void writeU16(uint16_t value);
    void writeU32(uint32_t value);
    // Narrowed to the nearest single.
    void writeFloat(double value);
    void writeDouble(double value);
    // A 16-bit length, then the UTF-8 bytes; RangeError 2006 when they are more than
    // 65535.
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    // `length` bytes of `source` from `offset` (0: all from there); RangeError 2006 when
    // the source has fewer. The source's position is neither used nor changed.
    void writeBytes(ByteArray& source, uint32_t offset, uint32_t length);
    // The text in the character set named `charSet`, encoded by the toplevel.
    void writeMultiByte(String* value, String* charSet);
    // One value in the stream's object encoding, encoded by the toplevel.
    void writeObject(Atom value);
};

}  // namespace Quenvar
