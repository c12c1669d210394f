#pragma once
// AMF0 for legacy values, as shared-object files keep them: the writer and reader the
// legacy runtime's shared objects use for their members.
//
// The bytes come from outside (saved files), so the reader trusts no count: a length
// must fit in what remains, a strict array's count in the bytes left (each element takes
// one at least), a reference must lie inside the object table, nesting ends at
// kMaxNestingDepth, and a marker the reader does not keep (a date, a switch to AMF3, an
// unknown one) is an error. Every failure is a script error raised through the
// toplevel; the caller decides what a failed decode means.
//
// Objects are entered in the object table before their members, on both sides, so a
// member that refers back to an enclosing object is written and read as a reference.
// Objects that decline serialisation (functions, clips' objects) are written as
// undefined; members hidden from enumeration are left out.

#include <cstdint>
#include <string>
#include <vector>

#include "base/legacy/ScriptAtom.h"

namespace Quenvar {
class DataInput;
class DataOutput;
class Toplevel;
}  // namespace Quenvar

namespace avm1 {

class ScriptObject;
class ScriptRuntime;

class LegacyAmf0Writer {
public:
    // With `strictArrays` an array goes as its elements 0 to length - 1 (a strict array),
    // as remoting packets carry arrays; otherwise as its members (an ECMA array).
    LegacyAmf0Writer(ScriptRuntime* runtime, Quenvar::Toplevel* toplevel, Quenvar::DataOutput& output,
                     bool strictArrays = false);

    // The object takes the next reference index without being written.
    void enter(ScriptObject* object);
    // A 16-bit length and the bytes; RangeError past 65535 bytes.
    void writeName(const std::string& name);
    void writeValue(ScriptAtom value);
    // The values as one strict array, which takes a reference index as an array would.
    void writeStrictArray(const ScriptAtom* values, uint32_t count);

private:
    void writeMembers(ScriptObject* object);
    void writeText(ScriptAtom value);

    ScriptRuntime* const m_runtime;
    Quenvar::Toplevel* const m_toplevel;
    Quenvar::DataOutput& m_output;
    std::vector<const ScriptObject*> m_objects;
    uint32_t m_depth = 0;
    const bool m_strictArrays;
};

class LegacyAmf0Reader {
public:
    LegacyAmf0Reader(ScriptRuntime* runtime, Quenvar::Toplevel* toplevel, Quenvar::DataInput& input);

    void enter(ScriptObject* object);
    std::string readName();
    // The value after its marker; object-end (9) is an error here.
    ScriptAtom readValueOf(uint8_t marker);

private:
    void readMembers(ScriptObject* object);
    ScriptAtom textValue(const std::string& text);

    ScriptRuntime* const m_runtime;
    Quenvar::Toplevel* const m_toplevel;
    Quenvar::DataInput& m_input;
    std::vector<ScriptObject*> m_objects;
    uint32_t m_depth = 0;
};

// The text of a member name or string value as the runtime converts it.
std::string textOfAtom(ScriptRuntime* runtime, ScriptAtom value);

}  // namespace avm1
