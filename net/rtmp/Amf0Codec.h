#pragma once
// AMF0, the older of the two value encodings of stored and sent objects: values of the
// script VM written as and read from AMF0 (shared-object files, byte arrays and data
// streams of object encoding 0, connection payloads), names with a 16-bit length, and
// the record-tag framing the files use.
//
// The bytes come from outside (saved files, servers), so the reader trusts no count: a
// length or a strict array's count must fit in the bytes that remain before anything is
// made for it (an ECMA array's count is only its length, which its members need not
// fill), a reference must lie inside the object table, nesting ends at the AMF3 coders'
// depth limit, and a marker the reader does not know is an error.
// Every failure is a script error raised through the toplevel; the caller decides what
// a failed decode means. A value marked as switching to AMF3 (0x11) is read with the
// AMF3 reader over the same bytes.
//
// Objects are entered in the object table before their members, on both sides, so a
// member that refers back to an enclosing object is written and read as a reference.
// Coders live on the native stack for one operation; the collector finds their tables
// through the stack scan.

#include <cstdint>
#include <vector>

#include "base/vmpi/VMList.h"
#include "vm/builtins/bytes/DataInput.h"
#include "vm/builtins/bytes/DataOutput.h"
#include "vm/core/Atom.h"

namespace Quenvar {
class Amf3TraitsInfo;
class ArrayObject;
class HeapAtomHashtable;
class ScriptObject;
class String;
class Toplevel;
}  // namespace Quenvar

namespace net {

namespace amf0 {
enum Marker : uint8_t {
    kNumber = 0,
    kBoolean = 1,
    kString = 2,
    kObject = 3,
    kMovieClip = 4,
    kNull = 5,
    kUndefined = 6,
    kReference = 7,
    kEcmaArray = 8,
    kObjectEnd = 9,
    kStrictArray = 10,
    kDate = 11,
    kLongString = 12,
    kUnsupported = 13,
    kRecordset = 14,
    kXmlDocument = 15,
    kTypedObject = 16,
    kSwitchToAmf3 = 17,
};
}  // namespace amf0

// Bytes in memory as a data output: what the coders write lands in `bytes`.
class ByteVectorOutput final : public Quenvar::DataOutput {
public:
    explicit ByteVectorOutput(Quenvar::Toplevel* toplevel) : m_toplevel(toplevel) {}
    Quenvar::Toplevel* toplevel() const override { return m_toplevel; }
    void write(const void* buffer, uint32_t count) override;

    // The record-tag header: a 16-bit word of code << 6 | length, where length 63 means a
    // 32-bit length follows (the long form). `beginTag` reserves the long form's six
    // bytes and answers where they start; `endTag` fills them with the bytes after them.
    size_t beginTag();
    void endTag(size_t start, uint16_t code);
    // Big-endian values written at an offset already written.
    void patchU16(size_t offset, uint16_t value);
    void patchU32(size_t offset, uint32_t value);

    std::vector<uint8_t> bytes;

private:
    Quenvar::Toplevel* const m_toplevel;
};

// Bytes in memory as a data input; reading past the end is EOFError 2030.
class ByteSpanInput final : public Quenvar::DataInput {
public:
    ByteSpanInput(Quenvar::Toplevel* toplevel, const uint8_t* bytes, size_t length)
        : m_toplevel(toplevel), m_bytes(bytes), m_length(length) {}
    Quenvar::Toplevel* toplevel() const override { return m_toplevel; }
    uint32_t available() override;
    void read(void* buffer, uint32_t count) override;

    size_t position() const { return m_position; }
    // Reading stops at `end` (no further than the bytes).
    void setEnd(size_t end) { m_length = end < m_length ? end : m_length; }
    size_t end() const { return m_length; }

    // The record-tag header: the code, its body length in `length`.
    uint16_t readTagHeader(uint32_t& length);

private:
    Quenvar::Toplevel* const m_toplevel;
    const uint8_t* m_bytes;
    size_t m_length;
    size_t m_position = 0;
};

class Amf0Writer {
public:
    // With `strictArrays`, an Array without holes whose enumerable non-function
    // properties all have index names is written as a strict array.
    Amf0Writer(Quenvar::Toplevel* toplevel, Quenvar::DataOutput& output, bool strictArrays = false);
    Amf0Writer(const Amf0Writer&) = delete;
    Amf0Writer& operator=(const Amf0Writer&) = delete;

    // Functions are written as undefined, values that are neither primitives nor
    // objects (namespaces) as unsupported; a string over 65535 UTF-8 bytes as a long
    // string; an Array as an ECMA array of its enumerable properties (or strict, above);
    // a Date with the local zone's offset at its time; an instance of a class with a
    // registered alias as a typed object, any other object as an object, both with the
    // sealed properties of its class and then its dynamic ones. Every object, Dates
    // too, takes a reference index.
    void writeValue(Quenvar::Atom value);
    // A 16-bit length and the UTF-8 bytes; RangeError 2006 past 65535 bytes.
    void writeName(Quenvar::String* name);
    // A name and its value.
    void writeNamedValue(Quenvar::String* name, Quenvar::Atom value);

private:
    bool writeReference(Quenvar::Atom object);
    void writeSealedProperties(Quenvar::ScriptObject* object, Quenvar::Amf3TraitsInfo* info);
    void writeProperties(Quenvar::ScriptObject* object);
    bool writesAsStrictArray(Quenvar::ArrayObject* array);
    Quenvar::Amf3TraitsInfo* typeInfo(Quenvar::ScriptObject* object);
    static bool isFunction(Quenvar::Atom value);

    Quenvar::Toplevel* const m_toplevel;
    Quenvar::DataOutput& m_output;
    const bool m_strictArrays;
    Quenvar::HeapAtomHashtable* m_objectTable;
    // The sealed properties and alias of each class met, by its instance type.
    Quenvar::HeapAtomHashtable* m_typeTable;
    Zunder::GCList<Quenvar::Amf3TraitsInfo> m_typeInfos;
    uint32_t m_objectCount = 0;
    uint32_t m_depth = 0;
};

class Amf0Reader {
public:
    Amf0Reader(Quenvar::Toplevel* toplevel, Quenvar::DataInput& input);
    Amf0Reader(const Amf0Reader&) = delete;
    Amf0Reader& operator=(const Amf0Reader&) = delete;

    // Movie clips (read past), unsupported values and recordsets are undefined; a typed
    // object is an instance of the class registered under its alias (Object when none),
    // a property its class refuses being reported on the console and left out.
    Quenvar::Atom readValue();
    // The value after its marker; object-end (9) is an error here.
    Quenvar::Atom readValueOf(uint8_t marker);
    Quenvar::String* readName();

private:
    Quenvar::Atom readProperties(Quenvar::Atom object);
    // The bytes that remain must hold `count` (EOFError 2030 when not).
    void checkCount(uint32_t count);
    Quenvar::String* readUtf8(uint32_t length);
    void remember(Quenvar::Atom object);

    Quenvar::Toplevel* const m_toplevel;
    Quenvar::DataInput& m_input;
    Zunder::AtomList m_objects;
    uint32_t m_depth = 0;
};

}  // namespace net
