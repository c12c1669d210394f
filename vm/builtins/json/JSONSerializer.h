#pragma once
// The writer behind JSON.stringify. It walks a value graph depth first and writes the
// text into a JSONOutputBuffer: `toJSON` methods (found in the AS3 namespace, then the
// running code's public namespace, on the value's type and prototype chain, so
// primitives' prototypes count) and the replacer function are called on each value
// first; Arrays and the four Vector types are written as arrays; other objects as
// objects, with the readable, non-transient declared variables and getters of typed
// objects (from their type description) before their enumerable dynamic properties, or
// with exactly the names of a property list. Undefined, functions and namespaces write
// nothing (null inside arrays); numbers that are not finite write null.
//
// The arrays and objects on the path from the root to the value being written are the
// `levels`, kept on the heap rather than the native stack, so the depth costs no stack
// and any text parse accepts can be written back. Meeting the object of a level again is
// a cycle (TypeError 1129): the objects of the first `kScannedLevels` levels are compared
// where the levels keep them, and `visiting` holds exactly those of the deeper levels.
// An exception of script code the serializer calls (toJSON, the replacer, the stack
// check) is caught, kept, and rethrown unchanged once the serializer is done; one raised
// while a member is read passes through at once. Either way the output blocks are freed.
//
// Looking toJSON up is skipped for a value of a kind `knownWithoutToJSON`: a primitive,
// or a plain Object or Array (exactly those types) without an own toJSON, whose type
// and prototype were found to lead to no toJSON, along a chain of plain objects only,
// since script code last ran. Script code can run only in a call the serializer makes
// or while a member of an object that is not plain is read; either forgets the kinds.

#include <cstdint>
#include <vector>

#include "vm/builtins/json/JSONOutputBuffer.h"
#include "vm/core/Atom.h"

namespace Quenvar {

class ArrayObject;
class AvmCore;
class Exception;
class HeapAtomHashtable;
class Namespace;
class ScriptObject;
class String;
class Toplevel;
class Traits;
class VTable;

class JSONSerializer {
public:
    JSONSerializer(Toplevel* toplevel, Namespace* as3ns, ArrayObject* propertyList, ScriptObject* replacer,
                   String* gap);

    // The text of `value`, or null when it writes nothing.
    String* serialize(Atom value);

private:
    // kOpened: an array or object was opened as a new level; kClosed: a level has no
    // member left.
    enum Result { kWritten = 0, kNothing = 1, kCycle = 2, kPending = 3, kOpened = 4, kClosed = 5 };
    enum class Separator : uint8_t { kNone, kFirst, kLater };

    // An array or object being written. Its member sources come in order: the elements;
    // or the property list; or the declared variables, the declared accessors and then the
    // dynamic names. The collected values of the level at depth d live in
    // `m_levelValues`, at slot 3 d (the object) and 3 d + 1 and 3 d + 2 (its description's
    // variable and accessor lists), so this plain record holds no collected pointer.
    struct Level {
        enum Source : uint8_t { kElements, kPropertyList, kVariables, kAccessors, kDynamic };
        Source source;
        bool wroteMember;
        uint32_t next;    // the next element, list item or description member, or the name index
        uint32_t length;  // of the elements or the property list
    };
    static constexpr uint32_t kValuesPerLevel = 3;

    Result writeTree(Atom value, Atom key, Atom holder);
    Result writeValue(Atom value, Atom key, Atom holder, Separator separator, bool writeKey);
    bool checkStackCaught();
    Result openObject(ScriptObject* object);
    Result openArray(ScriptObject* arrayLike, uint32_t length);
    Result writeNextMember(Level& level);
    void memberWritten(Level& level, Result result);
    Atom nextTraitsMember(Atom list, uint32_t& next);
    Result writeNextOwnProperty(Level& level, ScriptObject* object, Separator separator);
    Result writeDynamicName(ScriptObject* object, Atom name, Separator separator);
    bool isTransient(Atom member);

    // Enters a level: the cycle check, and the level pushed.
    bool enter(ScriptObject* object, Level::Source source, uint32_t length);
    static constexpr size_t kScannedLevels = 32;
    bool isVisiting(Atom object) const;
    Atom levelValue(uint32_t slot) const;
    void closeLevel();
    // The first slot of the innermost level's values in `m_levelValues`.
    uint32_t innermostValuesSlot() const { return uint32_t(kValuesPerLevel * (m_levels.size() - 1)); }

    // Calls `function` with the receiver and arguments inside a catch frame; false with
    // the exception kept when it throws.
    bool callCaught(Atom function, Atom receiver, Atom* args, int argc, Atom& result);
    Atom findToJSON(Atom value);
    bool isPlain(const ScriptObject* object) const;
    // The kind of value whose lookup takes no script code and depends on the kind
    // alone: its type, and the start of the prototype chain the lookup goes on to.
    // False for any other value. `known` tells whether the kind is a known one.
    bool lookupKind(Atom value, VTable* vtable, uintptr_t (&kind)[2], bool& known);
    bool knownWithoutToJSON(const uintptr_t (&kind)[2]) const;
    void forgetKindsWithoutToJSON() {
        m_kindsWithoutToJSONCount = 0;
        m_primitiveTagsWithoutToJSON = 0;
    }
    String* keyString(Atom key);

    void write(const char* text);
    void write(String* text);
    void writeQuoted(String* text);
    // Texts up to this length may be written in place.
    static constexpr int32_t kShortText = 256;
    bool writeShortQuoted(String* text);
    void writeUnits(String* text, bool escape);
    void writeEscape(uint8_t byte);
    void writeInteger(int64_t value);
    void writeNumber(double value);
    void writeIndent(size_t depth);
    void writeSeparator(Separator separator);
    void writePrefixPart(Separator separator, Atom key, bool writeKey);

    Toplevel* const m_toplevel;
    AvmCore* const m_core;
    Namespace* const m_as3ns;
    ArrayObject* const m_propertyList;
    ScriptObject* const m_replacer;
    String* const m_gap;
    HeapAtomHashtable* m_visiting;
    ArrayObject* m_levelValues = nullptr;
    String* m_toJSONName;
    Traits* const m_objectTraits;
    Traits* const m_arrayTraits;
    // Identities only, never followed: the kinds (type and chain start) known to have no
    // toJSON. Their objects are reachable from the value being written, which no code
    // but script code changes.
    static constexpr uint32_t kKindsWithoutToJSON = 8;
    uintptr_t m_kindsWithoutToJSON[kKindsWithoutToJSON][2] = {};
    uint32_t m_kindsWithoutToJSONCount = 0;
    // A primitive's kind follows from its atom tag: bit `tag` is set while the kind of
    // that tag is among the known ones.
    uint32_t m_primitiveTagsWithoutToJSON = 0;
    Exception* m_pendingException = nullptr;
    std::vector<Level> m_levels;
    JSONOutputBuffer m_output;
};

}  // namespace Quenvar
