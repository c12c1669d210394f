/*
 * Turns numbers, strings and script values into text for the writer's stream or sink. The value
 * methods reduce to writeCString and writeBytes, the two places that choose the destination.
 * Types, multinames and printables are handed the writer and print themselves, while script
 * objects go through the core's ObjectPrinter. Null values come out as fixed text instead of being
 * dereferenced.
 */
#include "vm/core/PrintWriter.h"

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/conversion/MathUtils.h"
#include "vm/core/AvmCore.h"
#include "vm/core/GCOutputStream.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/ObjectPrinter.h"
#include "vm/core/OutputStream.h"
#include "vm/core/Printable.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Conv.h"
#include "vm/methods/MethodInfo.h"

namespace Quenvar {

void PrintWriter::setStream(GCOutputStream* stream) {
    // A null stream needs no barrier, and it leaves the writer silent because the sink is cleared
    // below as well.
    if (stream) Zunder::GC::gcOf(stream)->writeBarrierOnContaining(this);
    m_stream = stream;
    m_sink = nullptr;
}

PrintWriter& PrintWriter::writeCString(const char* text) {
    // The stream wins when both are set, since setSink leaves m_stream alone.
    if (m_stream)
        m_stream->write(text);
    else if (m_sink)
        m_sink->write(text);
    return *this;
}

PrintWriter& PrintWriter::writeBytes(const char* bytes, size_t length) {
    if (m_stream)
        m_stream->write(bytes, length);
    else if (m_sink)
        m_sink->write(bytes, length);
    return *this;
}

PrintWriter& PrintWriter::writeChar(char byte) {
    if (byte != 0) writeBytes(&byte, 1);
    return *this;
}

PrintWriter& PrintWriter::writeUnicodeChar(uint32_t codePoint) {
    if (codePoint < 128) return writeChar(char(codePoint));
    uint8_t bytes[6];
    // Code points below 128 have already gone out as single bytes; U+00E9, for example, becomes
    // the two bytes C3 A9.
    const int count = Utf8Conv::encodeChar(codePoint, bytes);
    return writeBytes(reinterpret_cast<const char*>(bytes), size_t(count));
}

PrintWriter& PrintWriter::writeChars16(const char16_t* units, size_t count) {
    for (size_t i = 0; i < count; ++i) writeUnicodeChar(units[i]);
    return *this;
}

// The value travels as 64 raw bits and isUnsigned decides how they are read: all ones is -1 from
// writeInt64 but 18446744073709551615 from writeUint64.
PrintWriter& PrintWriter::writeDigits(uint64_t value, int32_t radix, bool isUnsigned) {
    NumberChars chars;
    MathUtils::integerToRadixString(int64_t(value), radix, isUnsigned, chars);
    return writeBytes(chars.data(), size_t(chars.length()));
}

PrintWriter& PrintWriter::writeInt64(int64_t value) {
    if (value == 0) return writeChar('0');
    if (value == 1) return writeChar('1');
    return writeDigits(uint64_t(value), 10, false);
}

PrintWriter& PrintWriter::writeUint64(uint64_t value) {
    if (value == 0) return writeChar('0');
    if (value == 1) return writeChar('1');
    return writeDigits(value, 10, true);
}

PrintWriter& PrintWriter::writeHex(uint64_t value) {
    return writeDigits(value, 16, true);
}

PrintWriter& PrintWriter::writeHexNibble(uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return writeChar(kDigits[value & 15]);
}

// Starts at the highest requested digit and steps down 4 bits at a time, with writeHexNibble
// masking off the rest. For 0x2F and 4 digits the shifts are 12, 8, 4 and 0, giving 002F. Bits
// above the requested width are not printed.
PrintWriter& PrintWriter::writeFixedHex(uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) writeHexNibble(uint32_t(value >> shift));
    return *this;
}

PrintWriter& PrintWriter::writeHexByte(uint8_t value) {
    return writeFixedHex(value, 2);
}
PrintWriter& PrintWriter::writeHexWord(uint16_t value) {
    return writeFixedHex(value, 4);
}
PrintWriter& PrintWriter::writeHex64(uint64_t value) {
    return writeFixedHex(value, 16);
}

PrintWriter& PrintWriter::writeDouble(double value) {
    NumberChars chars;
    MathUtils::formatDouble(value, MathUtils::DTOSTR_NORMAL, 15, false, chars);
    return writeBytes(chars.data(), size_t(chars.length()));
}

PrintWriter& PrintWriter::writeString(const String* string) {
    if (!string) return writeCString("(null)");
    const int32_t length = string->length();
    // Seven-bit text is already valid UTF-8, so it goes out in one write. Other 8-bit strings hold
    // units up to 255, and those from 128 up take two bytes each, so they are converted one by
    // one.
    if (string->is8Bit() && string->isSevenBit()) {
        writeBytes(reinterpret_cast<const char*>(string->chars8()), size_t(length));
    } else if (string->is8Bit()) {
        const uint8_t* units = string->chars8();
        for (int32_t i = 0; i < length; ++i) writeUnicodeChar(units[i]);
    } else {
        writeChars16(string->chars16(), size_t(length));
    }
    // A growing sink allocates, and a reap pins only what the stack points at, not the
    // characters: used here, the string stays reachable while they are read.
    asm volatile("" : : "r"(string) : "memory");
    return *this;
}

// A writer without a core of its own prints through the core of the value's collector.
ObjectPrinter* PrintWriter::printerFor(const void* value) const {
    AvmCore* core = m_core ? m_core : AvmCore::coreOf(Zunder::GC::gcOf(value));
    // Null when no core is found or the core has no printer installed; writeObject then writes
    // nothing.
    return core ? core->objectPrinter : nullptr;
}

PrintWriter& PrintWriter::writeObject(ScriptObject* object) {
    if (!object) return writeCString("null");
    if (ObjectPrinter* printer = printerFor(object)) printer->printObject(*this, object);
    return *this;
}

PrintWriter& PrintWriter::writeNamespace(const Namespace* ns) {
    if (!ns) return writeCString("null");
    return writeString(ns->getURI());
}

PrintWriter& PrintWriter::writeMethod(MethodInfo* method) {
    if (!method) return writeCString("null");
    AvmCore* core = m_core ? m_core : AvmCore::coreOf(Zunder::GC::gcOf(method));
    String* name = core ? method->getMethodName() : nullptr;
    if (!name) return writeCString("?()");
    return writeString(name).writeCString("()");
}

namespace {

// The object's own printed form, or `nullText` for null.
template <class Printed>
PrintWriter& printOr(PrintWriter& writer, const Printed* object, const char* nullText) {
    if (!object) return writer.writeCString(nullText);
    object->print(writer);
    return writer;
}

}  // namespace

PrintWriter& PrintWriter::writeTraits(const Traits* type) {
    return printOr(*this, type, "*");
}
PrintWriter& PrintWriter::writeMultiname(const Multiname* name) {
    return printOr(*this, name, "null");
}
PrintWriter& PrintWriter::writePrintable(const Printable* object) {
    return printOr(*this, object, "null");
}

PrintWriter& PrintWriter::writeNamespaceSet(const NamespaceSet* set) {
    if (!set) return writeCString("null");
    writeChar('{');
    for (uint32_t i = 0; i < set->count(); ++i) {
        if (i > 0) writeChar(',');
        const Namespace* member = set->nsAt(i);
        // A public namespace has an empty URI, so without this branch it would leave nothing
        // between the commas. A set of a public member, one with URI a and a null one prints as
        // {public,a,null}.
        if (member && member->isPublic())
            writeCString("public");
        else
            writeNamespace(member);
    }
    return writeChar('}');
}

PrintWriter& PrintWriter::writeAtom(Atom atom) {
    // Tested before the tag because a null atom can still be of string kind, and would otherwise
    // print as (null) inside quotes.
    if (isNullAtom(atom)) return writeCString("null");
    switch (atomKind(atom)) {
        case kAtomTagObject:
            return writeObject(atomObject(atom));
        case kAtomTagString:
            writeChar('"');
            writeString(atomString(atom));
            return writeChar('"');
        case kAtomTagNamespace:
            return writeNamespace(atomNamespace(atom));
        case kAtomTagUndefined:
            return writeCString("undefined");
        case kAtomTagBoolean:
            return writeCString(atomBoolean(atom) ? "true" : "false");
        case kAtomTagInteger:
            return writeInt64(atomInteger(atom));
        // Any tag not listed above is read as a double, so a new atom kind needs its own case.
        default:
            return writeDouble(atomDouble(atom));
    }
}

PrintWriter& PrintWriter::format(const char* text, const String* a1, const String* a2, const String* a3) {
    for (const char* at = text; *at; ++at) {
        if (*at != '%') {
            writeChar(*at);
            continue;
        }
        // Steps onto the selector, so the loop's own increment then moves past it. With x as a1,
        // the template a%1b%%c gives axbc: the second % of the pair is consumed as an unknown
        // selector.
        const char selector = *++at;
        // Without this stop the loop's increment would step over the terminator and read past the
        // template.
        if (selector == 0) break;
        const String* argument = selector == '1' ? a1 : selector == '2' ? a2 : selector == '3' ? a3 : nullptr;
        // The argument is written directly and not scanned as a template, so a % inside it is
        // printed as it stands.
        if (argument) writeString(argument);
    }
    return *this;
}

}  // namespace Quenvar
