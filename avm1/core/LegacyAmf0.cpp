/*
 * Turns legacy script values into AMF0 bytes and back. The writer picks a marker by the kind of
 * value and recurses through writeMembers; the reader is given a marker and recurses through
 * readMembers. Both number objects by their place in m_objects, so both must enter them in the
 * same order, before their contents, or references would point at the wrong object. Nested calls
 * share one depth counter, which DepthGuard raises and lowers.
 */
#include "avm1/core/LegacyAmf0.h"

#include <algorithm>
#include <cstdlib>

#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/core/SharedObjectData.h"
#include "base/memory/SystemAlloc.h"
#include "net/rtmp/Amf0Codec.h"
#include "vm/builtins/amf/Amf3Format.h"
#include "vm/builtins/bytes/DataInput.h"
#include "vm/builtins/bytes/DataOutput.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace avm1 {

namespace amf0 = net::amf0;
namespace ErrorId = Quenvar::ErrorId;

namespace {

constexpr uint32_t kLargestShortString = 0xFFFF;
// A reference index is 16 bits wide, so indexes run from 0 to 65535: the checks let in the 65536th
// object but not the next.
constexpr uint32_t kLargestReference = 0xFFFF;

// The members a writer keeps: not holes, not hidden, not declining serialisation.
bool isWrittenMember(ScriptMember* member) {
    if (member->isHole() || (member->getFlags() & kMemberDontEnum)) return false;
    const ScriptObject* object = objectOf(member->value.get());
    return !object || acceptsSerialisation(object);
}

std::string nameText(ScriptRuntime* runtime, ScriptMember* member) {
    ScriptAtom name;
    name.setName(member->name());
    return textOfAtom(runtime, name);
}

// A numeric array index as text ("0", "12"), else -1.
int64_t indexOfName(const std::string& name) {
    // Ten digits at most keep the number within 64 bits, and a leading zero is refused so that
    // "07" stays an ordinary name while "0" is an index.
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return -1;
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
    return std::strtoll(name.c_str(), nullptr, 10);
}

// Holds one level of nesting for as long as it lives, on a counter that belongs to the writer or
// reader. The limit is tested before the increment, so a refused level is not counted.
class DepthGuard {
public:
    DepthGuard(Quenvar::Toplevel* toplevel, uint32_t& depth) : m_depth(depth) {
        if (m_depth >= Quenvar::amf3::kMaxNestingDepth) toplevel->throwError(ErrorId::StackOverflow);
        ++m_depth;
    }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    uint32_t& m_depth;
};

}  // namespace

std::string textOfAtom(ScriptRuntime* runtime, ScriptAtom value) {
    char* converted = runtime->atomToCString(value);
    std::string text = converted ? converted : "";
    Zunder::systemFree(converted);
    return text;
}

// ----- writer

LegacyAmf0Writer::LegacyAmf0Writer(ScriptRuntime* runtime, Quenvar::Toplevel* toplevel,
                                   Quenvar::DataOutput& output, bool strictArrays)
    : m_runtime(runtime), m_toplevel(toplevel), m_output(output), m_strictArrays(strictArrays) {}

// The null entry holds the array's index without naming an object. On a fresh writer the array
// takes 0, so the first object among the values takes 1.
void LegacyAmf0Writer::writeStrictArray(const ScriptAtom* values, uint32_t count) {
    if (m_objects.size() > kLargestReference) m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
    DepthGuard guard(m_toplevel, m_depth);
    enter(nullptr);
    m_output.writeU8(amf0::kStrictArray);
    m_output.writeU32(count);
    for (uint32_t i = 0; i < count; ++i) writeValue(values[i]);
}

void LegacyAmf0Writer::enter(ScriptObject* object) {
    m_objects.push_back(object);
}

void LegacyAmf0Writer::writeName(const std::string& name) {
    // Tested before the cast below, which would turn a length of 65536 into 0 and put the reader
    // out of step with the bytes.
    if (name.size() > kLargestShortString) m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
    m_output.writeU16(uint16_t(name.size()));
    m_output.write(name.data(), uint32_t(name.size()));
}

void LegacyAmf0Writer::writeText(ScriptAtom value) {
    const std::string text = textOfAtom(m_runtime, value);
    if (text.size() > kLargestShortString) {
        m_output.writeU8(amf0::kLongString);
        m_output.writeU32(uint32_t(text.size()));
    } else {
        m_output.writeU8(amf0::kString);
        m_output.writeU16(uint16_t(text.size()));
    }
    m_output.write(text.data(), uint32_t(text.size()));
}

void LegacyAmf0Writer::writeMembers(ScriptObject* object) {
    for (uint32_t i = 0; i < object->memberCount(); ++i) {
        ScriptMember* member = object->memberAt(i);
        if (!isWrittenMember(member)) continue;
        writeName(nameText(m_runtime, member));
        writeValue(member->value.get());
    }
    // An empty name and the object-end marker close the list; the reader looks at the marker after
    // reading a name, so the empty name has to be there.
    m_output.writeU16(0);
    m_output.writeU8(amf0::kObjectEnd);
}

void LegacyAmf0Writer::writeValue(ScriptAtom value) {
    value = value.unboxed();
    switch (value.kind()) {
        case kNullKind:
            m_output.writeU8(amf0::kNull);
            return;
        case kBooleanKind:
            m_output.writeU8(amf0::kBoolean);
            m_output.writeU8(value.booleanValue() ? 1 : 0);
            return;
        case kIntegerKind:
        case kNumberKind:
            m_output.writeU8(amf0::kNumber);
            m_output.writeDouble(value.kind() == kIntegerKind ? double(value.intValue())
                                                              : value.numberValue());
            return;
        case kStringKind:
        case kNameKind:
            writeText(value);
            return;
        case kObjectKind:
            break;
        default:
            m_output.writeU8(amf0::kUndefined);
            return;
    }
    ScriptObject* object = objectOf(value);
    // Returns before enter, so a declined object takes no index; the reader enters nothing for
    // undefined either, which keeps both tables aligned.
    if (!acceptsSerialisation(object)) {
        m_output.writeU8(amf0::kUndefined);
        return;
    }
    // An object entered before goes out as its position in the table: the third one entered is
    // written as reference 2. This covers shared objects as well as cycles.
    const auto known = std::find(m_objects.begin(), m_objects.end(), object);
    if (known != m_objects.end()) {
        m_output.writeU8(amf0::kReference);
        m_output.writeU16(uint16_t(known - m_objects.begin()));
        return;
    }
    // Past the last index a reference can name, a cycle could not be written.
    if (m_objects.size() > kLargestReference) m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
    DepthGuard guard(m_toplevel, m_depth);
    enter(object);
    // The strict form follows length, not the member list: names other than indexes are left out,
    // and a negative length counts as 0.
    if (object->kind == kArrayObjectKind && m_strictArrays) {
        const int32_t length = std::max(
            0, m_runtime->atomToInt(m_runtime->findMemberValue(object, m_runtime->interned().length)));
        m_output.writeU8(amf0::kStrictArray);
        m_output.writeU32(uint32_t(length));
        for (int32_t i = 0; i < length; ++i)
            writeValue(m_runtime->findMemberValue(object, m_runtime->nameOf(std::to_string(i).c_str())));
        return;
    }
    // The count written is the array's length, not the number of pairs: length 10 with two written
    // members gives 10 followed by two pairs. The end marker closes the list, not the count.
    if (object->kind == kArrayObjectKind) {
        m_output.writeU8(amf0::kEcmaArray);
        m_output.writeU32(uint32_t(std::max(
            0, m_runtime->atomToInt(m_runtime->findMemberValue(object, m_runtime->interned().length)))));
    } else {
        m_output.writeU8(amf0::kObject);
    }
    writeMembers(object);
}

// ----- reader

LegacyAmf0Reader::LegacyAmf0Reader(ScriptRuntime* runtime, Quenvar::Toplevel* toplevel,
                                   Quenvar::DataInput& input)
    : m_runtime(runtime), m_toplevel(toplevel), m_input(input) {}

// What the writer entered without writing must be entered here at the same point, or later
// references would name the wrong objects.
void LegacyAmf0Reader::enter(ScriptObject* object) {
    m_objects.push_back(object);
}

std::string LegacyAmf0Reader::readName() {
    const uint16_t length = m_input.readU16();
    m_input.checkEOF(length);
    std::string name(length, '\0');
    m_input.read(name.data(), length);
    return name;
}

ScriptAtom LegacyAmf0Reader::textValue(const std::string& text) {
    ScriptAtom value = ScriptAtom::undefined();
    value.setCString(m_runtime->strings(), text.c_str(), m_runtime->getEffectiveSwfVersion());
    return value;
}

// Reads pairs until the end marker and works out an array's length from its highest index: members
// "0" and "4" give 5. With no index among the names the length is left alone.
void LegacyAmf0Reader::readMembers(ScriptObject* object) {
    int64_t length = -1;
    for (;;) {
        const std::string name = readName();
        const uint8_t marker = m_input.readU8();
        if (marker == amf0::kObjectEnd) {
            if (!name.empty()) m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
            break;
        }
        // The value is read even for an empty name, which has no member to go to: its bytes must
        // be passed over and its objects must take their indexes.
        const ScriptAtom value = readValueOf(marker);
        if (name.empty()) continue;
        object->setMember(m_runtime->nameOf(name.c_str()), value, 0);
        length = std::max(length, indexOfName(name));
    }
    // Written after the loop, so that it overrides a length the data itself carried when an index
    // was read. An index can reach 9999999999, hence the cap at INT32_MAX.
    if (object->kind == kArrayObjectKind && length >= 0)
        object->setMember(
            m_runtime->interned().length,
            ScriptAtom::fromInt(Zunder::GC::gcOf(object), int32_t(std::min<int64_t>(length + 1, INT32_MAX))),
            kWriteIgnoresReadOnly);
}

ScriptAtom LegacyAmf0Reader::readValueOf(uint8_t marker) {
    Zunder::GC* gc = m_runtime->collector();
    switch (marker) {
        case amf0::kNumber: {
            ScriptAtom value;
            value.setNumber(gc, m_input.readDouble());
            return value;
        }
        case amf0::kBoolean: {
            ScriptAtom value;
            value.setBoolean(m_input.readU8() != 0);
            return value;
        }
        case amf0::kString:
        case amf0::kMovieClip:  // a clip's path, kept as its text
            return textValue(readName());
        case amf0::kLongString: {
            const uint32_t length = m_input.readU32();
            // Must come before the string is made: the length is a 32-bit number from the data and
            // would otherwise set the size of the allocation.
            m_input.checkEOF(length);
            std::string text(length, '\0');
            m_input.read(text.data(), length);
            return textValue(text);
        }
        case amf0::kNull:
            return ScriptAtom::null();
        case amf0::kUndefined:
        case amf0::kUnsupported:
        case amf0::kRecordset:
            return ScriptAtom::undefined();
        case amf0::kReference: {
            const uint16_t index = m_input.readU16();
            // An index may name an object still being filled, as in a cycle, so its members may
            // not all be there yet.
            if (index >= m_objects.size()) m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
            return m_objects[index]->atom();
        }
        case amf0::kTypedObject:
            readName();
            [[fallthrough]];
        case amf0::kObject:
        case amf0::kEcmaArray: {
            DepthGuard guard(m_toplevel, m_depth);
            if (marker == amf0::kEcmaArray) m_input.readU32();  // a count the members need not match
            ScriptObject* object =
                marker == amf0::kEcmaArray ? m_runtime->createArray(0) : m_runtime->createObject(0);
            enter(object);
            readMembers(object);
            return object->atom();
        }
        case amf0::kStrictArray: {
            DepthGuard guard(m_toplevel, m_depth);
            const uint32_t count = m_input.readU32();
            m_input.checkEOF(count);
            ScriptObject* array = m_runtime->createArray(0);
            enter(array);
            for (uint32_t i = 0; i < count; ++i) {
                const ScriptAtom element = readValueOf(m_input.readU8());
                array->setMember(m_runtime->nameOf(std::to_string(i).c_str()), element, 0);
            }
            array->setMember(m_runtime->interned().length,
                             ScriptAtom::fromInt(gc, int32_t(std::min<uint32_t>(count, INT32_MAX))),
                             kWriteIgnoresReadOnly);
            return array->atom();
        }
        default:
            m_toplevel->throwRangeError(ErrorId::IndexOutOfBounds);
    }
    return ScriptAtom::undefined();
}

}  // namespace avm1
