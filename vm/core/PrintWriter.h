#pragma once
// The VM's formatter. A writer sends its text to a collected stream when one is set,
// else to a plain sink, else nowhere: a writer with neither accepts every call and
// writes nothing. The writer itself is a plain record embedded in its owner; it must
// live in memory the collector scans (the stack, a root such as the core, or a
// collected object), since it holds the stream without a counted reference.
//
// Every operation returns the writer so calls chain.

#include <cstddef>
#include <cstdint>

#include "vm/core/Atom.h"

namespace Quenvar {

class AvmCore;
class GCOutputStream;
class MethodInfo;
class Multiname;
class NamespaceSet;
class ObjectPrinter;
class OutputStream;
class Printable;
class Traits;

class PrintWriter {
public:
    PrintWriter() = default;
    explicit PrintWriter(OutputStream* sink) : m_sink(sink) {}
    PrintWriter(AvmCore* core, OutputStream* sink) : m_sink(sink), m_core(core) {}
    PrintWriter(const PrintWriter&) = delete;
    PrintWriter& operator=(const PrintWriter&) = delete;

    // Sets the stream and clears the sink. When the writer lives inside a collected
    // object, that object sees the store through its write barrier.
    void setStream(GCOutputStream* stream);
    void setCore(AvmCore* core) { m_core = core; }
    void setSink(OutputStream* sink) { m_sink = sink; }
    GCOutputStream* stream() const { return m_stream; }
    OutputStream* sink() const { return m_sink; }
    AvmCore* core() const { return m_core; }

    // ----- bytes and characters
    PrintWriter& writeCString(const char* text);
    PrintWriter& writeBytes(const char* bytes, size_t length);
    // Nothing for 0.
    PrintWriter& writeChar(char byte);
    // Code points from 128 up as UTF-8.
    PrintWriter& writeUnicodeChar(uint32_t codePoint);
    // Unit by unit through writeUnicodeChar.
    PrintWriter& writeChars16(const char16_t* units, size_t count);

    // ----- numbers
    PrintWriter& writeInt(int32_t value) { return writeInt64(value); }
    PrintWriter& writeUint(uint32_t value) { return writeUint64(value); }
    PrintWriter& writeInt64(int64_t value);
    PrintWriter& writeUint64(uint64_t value);
    // Lower-case radix 16 without leading zeros.
    PrintWriter& writeHex(uint64_t value);
    // One upper-case digit of the low 4 bits.
    PrintWriter& writeHexNibble(uint32_t value);
    // 2, 4 and 16 upper-case digits with leading zeros.
    PrintWriter& writeHexByte(uint8_t value);
    PrintWriter& writeHexWord(uint16_t value);
    PrintWriter& writeHex64(uint64_t value);
    // The VM's number text: the shortest form with 15 significant digits.
    PrintWriter& writeDouble(double value);

    // ----- script values
    // "(null)" for a null string.
    PrintWriter& writeString(const String* string);
    // Strings between double quotes; null forms as "null".
    PrintWriter& writeAtom(Atom atom);
    // The object's debug form through the core's object printer; "null" for null.
    PrintWriter& writeObject(ScriptObject* object);
    // The URI; "null" for null.
    PrintWriter& writeNamespace(const Namespace* ns);
    // "{", the members ("public" for a public one, else the URI) separated by ",", "}";
    // "null" for null.
    PrintWriter& writeNamespaceSet(const NamespaceSet* set);
    // The method's printable name and "()"; "?()" when it has no name or no core names
    // it; "null" for null.
    PrintWriter& writeMethod(MethodInfo* method);
    // The type's printed form; "*" for null, the any type.
    PrintWriter& writeTraits(const Traits* type);
    // The name in full form (namespaces and name); "null" for null.
    PrintWriter& writeMultiname(const Multiname* name);
    // Whatever the object prints itself as; "null" for null.
    PrintWriter& writePrintable(const Printable* object);

    // Copies the template; "%1", "%2" and "%3" stand for the arguments (nothing for a
    // null one); a '%' before any other character writes neither, and a '%' at the end
    // ends the output.
    PrintWriter& format(const char* text, const String* a1 = nullptr, const String* a2 = nullptr,
                        const String* a3 = nullptr);

private:
    ObjectPrinter* printerFor(const void* value) const;
    PrintWriter& writeDigits(uint64_t value, int32_t radix, bool isUnsigned);
    PrintWriter& writeFixedHex(uint64_t value, int digits);

    GCOutputStream* m_stream = nullptr;
    OutputStream* m_sink = nullptr;
    AvmCore* m_core = nullptr;
};

}  // namespace Quenvar
