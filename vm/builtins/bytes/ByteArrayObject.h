#pragma once
// The script object of a ByteArray: a dynamic-less script object that embeds one
// ByteArray and gives script its natives. Reads take their bytes from the position on
// and raise EOFError 2030 when fewer remain; writes at the position grow the length
// and first give a copy-on-write array its private copy. Multi-byte values follow the
// array's byte order.
//
// Index names (integer atoms 0 .. 2^32 - 1 and strings that are array indices, through
// the multiname forms only as plain public names) address single bytes: a read below
// the length answers 0-255 and undefined past it; a write stores the low 8 bits of the
// value as an int and grows the length to include the index. Other names are ordinary
// properties.
//
// It is the byte array that domain memory uses: a domain subscribes to its embedded
// array and is told the storage and length after every change of either.

#include <cstdint>

#include "vm/builtins/bytes/ByteArray.h"
#include "vm/runtime/DomainEnv.h"

namespace Quenvar {

class ByteArrayObject : public DomainMemoryByteArray {
public:
    ByteArrayObject(VTable* vtable, ScriptObject* delegate);
    // A new empty instance of the builtin class, as `new ByteArray()` makes it.
    static ByteArrayObject* create(Toplevel* toplevel);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    size_t bytesUsed() const override;

    ByteArray& byteArray() { return m_byteArray; }

    bool addSubscriber(DomainEnv* env) override { return m_byteArray.addSubscriber(env); }
    bool removeSubscriber(DomainEnv* env) override { return m_byteArray.removeSubscriber(env); }
    void notifySubscribers() override { m_byteArray.notifySubscribers(); }

    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool hasAtomProperty(Atom name) override;
    Atom getMultinameProperty(const Multiname* name) override;
    void setMultinameProperty(const Multiname* name, Atom value) override;
    bool hasMultinameProperty(const Multiname* name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool hasUintProperty(uint32_t index) override;

    // ----- natives
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    String* readMultiByte(uint32_t length, String* charSet);
    String* readUTF();
    String* readUTFBytes(uint32_t length);
    uint32_t get_bytesAvailable();
    Atom readObject();
    void writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    void writeMultiByte(String* value, String* charSet);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    void writeObject(Atom value);
    uint32_t get_objectEncoding() const { return m_byteArray.objectEncoding; }
    // ArgumentError 2008 naming "objectEncoding" for anything but 0 and 3.
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    // TypeError 2007 for null, ArgumentError 2008 naming "type" for an unknown name.
    void set_endian(String* type);
    uint32_t get_length() const { return m_byteArray.length(); }
    void set_length(uint32_t value) { m_byteArray.setLengthFromScript(value); }
    uint32_t get_position() const { return m_byteArray.position(); }
    void set_position(uint32_t offset) { m_byteArray.setPosition(offset); }
    void clear();
    void _compress(String* algorithm);
    void _uncompress(String* algorithm);
    String* _toString();
    int32_t atomicCompareAndSwapIntAt(int32_t byteIndex, int32_t expectedValue, int32_t newValue) {
        return m_byteArray.atomicCompareAndSwapIntAt(byteIndex, expectedValue, newValue);
    }
    int32_t atomicCompareAndSwapLength(int32_t expectedLength, int32_t newLength) {
        return m_byteArray.atomicCompareAndSwapLength(expectedLength, newLength);
    }
    bool get_shareable() const { return m_byteArray.isShareable(); }
    void set_shareable(bool newValue) { m_byteArray.setShareable(newValue); }

private:
    // EOFError 2030 unless `count` bytes remain from the position.
    void checkReadable(uint32_t count);
    ByteArray::CompressionAlgorithm algorithmNamed(String* algorithm);
    // The index a name addresses, or false for any other name.
    bool indexOf(Atom name, uint32_t& index) const;
    bool indexOf(const Multiname* name, uint32_t& index) const;

    ByteArray m_byteArray;
    // gcTrace names m_byteArray's collected members.
};

}  // namespace Quenvar
