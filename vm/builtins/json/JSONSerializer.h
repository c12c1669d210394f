#pragma once
// The writer behind JSON.stringify. It walks a value graph depth first and writes UTF-8
// text into a JSONOutputBuffer: `toJSON` methods (found in the AS3 namespace, then the
// running code's public namespace, on the value's type and prototype chain, so
// primitives' prototypes count) and the replacer function are called on each value
// first; Arrays and the four Vector types are written as arrays; other objects as
// objects, with the readable, non-transient declared variables and getters of typed
// objects (from their type description) before their enumerable dynamic properties, or
// with exactly the names of a property list. Undefined, functions and namespaces write
// nothing (null inside arrays); numbers that are not finite write null.
//
// `visiting` holds exactly the objects on the path from the root to the value being
// written; meeting one of them again is a cycle (TypeError 1129). An exception of
// script code the serializer calls (toJSON, the replacer, the stack check) is caught,
// kept, and rethrown unchanged once the serializer is done; one raised while a member is
// read passes through at once. Either way the output blocks are freed.

#include <cstdint>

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

class JSONSerializer {
public:
    JSONSerializer(Toplevel* toplevel, Namespace* as3ns, ArrayObject* propertyList, ScriptObject* replacer,
                   String* gap);

    // The text of `value`, or null when it writes nothing.
    String* serialize(Atom value);

private:
    enum Result { kWritten = 0, kNothing = 1, kCycle = 2, kPending = 3 };

    // The separators of one object or array level.
    struct Prefixes {
        String* first;
        String* later;
        String* closing;
    };

    Result serializeProperty(Atom value, Atom key, Atom holder, String* prefix, bool writeKey);
    Result serializeObject(ScriptObject* object);
    Result serializeArray(ScriptObject* arrayLike, uint32_t length);
    // Reads each readable, non-transient public member of a description list and writes it.
    Result writeTraitsMembers(Atom list, ScriptObject* object, String*& prefix, const Prefixes& prefixes);
    Result writeDynamicName(ScriptObject* object, Atom name, String*& prefix, const Prefixes& prefixes);
    bool isTransient(Atom member);

    // Enters a level: the cycle check, the indentation and the separators.
    bool enter(ScriptObject* object, Prefixes& prefixes, String*& savedIndent);
    void leave(ScriptObject* object, String* savedIndent);

    // Calls `function` with the receiver and arguments inside a catch frame; false with
    // the exception kept when it throws.
    bool callCaught(Atom function, Atom receiver, Atom* args, int argc, Atom& result);
    Atom findToJSON(Atom value);
    String* keyString(Atom key);

    void write(const char* text);
    void write(String* text);
    void writeQuoted(String* text);
    void writeNumber(double value);
    void writePrefixPart(String* prefix, Atom key, bool writeKey);

    Toplevel* const m_toplevel;
    AvmCore* const m_core;
    Namespace* const m_as3ns;
    ArrayObject* const m_propertyList;
    ScriptObject* const m_replacer;
    String* const m_gap;
    String* m_indent;
    HeapAtomHashtable* m_visiting;
    String* m_toJSONName;
    Exception* m_pendingException = nullptr;
    JSONOutputBuffer m_output;
};

}  // namespace Quenvar
