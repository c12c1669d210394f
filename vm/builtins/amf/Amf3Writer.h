#pragma once
// The writing half of AMF3: turns a script value graph into AMF3 bytes. The writer is
// itself a data output with its own byte order (big-endian until a writeExternal sets
// its ObjectOutput's endian), whose bytes a subclass forwards to the stream it wraps.
//
// References: strings (interned, the empty string never), objects and types each get
// the index their table had when they were added; a value met again goes out as that
// index. Objects are added before their members are written, so cycles and shared
// subobjects become references. The tables live as long as the writer, so consecutive
// values of one writer share them.
//
// A writer lives on the native stack for one operation; the collector finds its
// tables through the stack scan. An error leaves the tables as they were; the writer
// is not used afterwards.

#include <cstdint>

#include "base/vmpi/VMList.h"
#include "vm/builtins/bytes/DataOutput.h"
#include "vm/core/Atom.h"

namespace Quenvar {

class Amf3TraitsInfo;
class ArrayObject;
class DictionaryObject;
class HeapAtomHashtable;
class ScriptObject;
class String;
class Toplevel;
class Traits;

class Amf3Writer : public DataOutput {
public:
    explicit Amf3Writer(Toplevel* toplevel);
    ~Amf3Writer() override;
    Amf3Writer(const Amf3Writer&) = delete;
    Amf3Writer& operator=(const Amf3Writer&) = delete;

    Toplevel* toplevel() const override { return m_toplevel; }

    void writeValue(Atom value);
    // The string form: 01 for the empty string, a reference or the inline UTF-8 bytes.
    void writeString(String* value);
    // RangeError 2006 for 2^29 or more.
    void writeU29(uint32_t value);

    // The name in string form, then the value; TypeError 2007 naming "name" for null.
    virtual void writeDynamicProperty(String* name, Atom value);
    // The binding's hook: true when it wrote the value itself.
    virtual bool writeCustom(Atom /*value*/) { return false; }

    // What an instance of the type carries: its class's alias, whether it is dynamic or
    // externalizable, and its sealed property names. ArgumentError 2004 for an
    // externalizable class without an alias.
    static Amf3TraitsInfo* describeType(Toplevel* toplevel, Traits* type);

private:
    bool writeReference(HeapAtomHashtable* table, uint32_t& count, Atom key);
    void writeUtf8(String* text);
    void writeObjectValue(ScriptObject* object);
    void writeArray(ArrayObject* array);
    void writeDictionary(DictionaryObject* dictionary);
    template <class Vector>
    void writeNumericVector(uint8_t marker, Vector* vector);
    void writeObjectVector(ScriptObject* vector);
    void writeObject(ScriptObject* object);
    Amf3TraitsInfo* traitsFor(ScriptObject* object, bool& isNew);
    void writeTraits(Amf3TraitsInfo* info);
    void writeExternal(ScriptObject* object);
    void writeDynamicProperties(ScriptObject* object);
    bool isFunction(Atom value) const;

    Toplevel* const m_toplevel;
    HeapAtomHashtable* m_stringTable;
    HeapAtomHashtable* m_traitsTable;
    HeapAtomHashtable* m_objectTable;
    uint32_t m_stringCount = 0;
    uint32_t m_objectCount = 0;
    Zunder::GCList<Amf3TraitsInfo> m_traitsInfos;
    uint32_t m_depth = 0;
};

}  // namespace Quenvar
