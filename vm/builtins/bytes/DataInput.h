#pragma once
// The reading half of a byte stream. Every primitive checks that its bytes are there
// before it consumes any, so a failed read leaves the position where it was (readUTF
// has consumed its two length bytes when the check of its text fails). Multi-byte
// values follow the stream's byte order.

#include <cstdint>

#include "vm/builtins/bytes/DataIOBase.h"
#include "vm/core/Atom.h"

namespace Quenvar {

class ByteArray;
class String;

class DataInput : public virtual DataIOBase {
public:
    // Bytes that can still be read.
    virtual uint32_t available() = 0;
    // Copies `count` bytes and advances; EOFError 2030 when fewer are available.
    virtual void read(void* buffer, uint32_t count) = 0;

    // EOFError 2030 when fewer than `count` bytes are available; else what is.
    uint32_t checkEOF(uint32_t count);

    bool readBoolean() { return readU8() != 0; }
    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    float readFloat();
    double readDouble();
    // UTF-8 text of `length` bytes, without a leading byte-order mark and up to the
    // first zero byte; every byte of the range is consumed.
    String* readUTFBytes(uint32_t length);
    // A 16-bit length, then that many bytes of text.
    String* readUTF();
    // `length` bytes (0: all that are available) into `target` at `offset`; the target
    // grows to take them and its position does not change.
    void readBytes(ByteArray& target, uint32_t offset, uint32_t length);
    // `length` bytes of text in the character set named `charSet`, decoded by the
    // toplevel; EOFError 2030 before anything is read when fewer are available.
    String* readMultiByte(uint32_t length, String* charSet);
    // One value in the stream's object encoding, decoded by the toplevel.
    Atom readObject();
};

}  // namespace Quenvar
