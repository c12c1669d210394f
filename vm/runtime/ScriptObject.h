#pragma once
// The base of every object script code can see.
//
// Layout: the C++ vtable, the reference-count word, the VTable of the object's type
// (through which its Traits, toplevel and core are reached) and the delegate (the
// prototype, a counted reference, may be null): 32 bytes. The subclass's fields follow,
// then the slots at the byte offsets the type's slot entries give, then, for types with
// a dynamic-property table, the table at the type's table offset: the 16-byte
// AtomHashtable itself, or for dictionary types (type flag 0x10) a pointer to a separate
// HeapAtomHashtable made on first use. The collector allocates the object with the
// type's total size.
//
// Property keys are normalised before use: a string that is a canonical decimal index
// below 2^28 becomes the integer atom of that value, any other string stays an interned
// string; uint indexes below 2^28 are integer atoms and larger ones their interned
// decimal string. So "5" and 5 name one property, "05" another, and every key compares
// as one word.
//
// Tables of script objects keep not-enumerable marks in bit 0 of their keys, which only
// strings and integers can afford: dictionary types, whose keys may be any value,
// override the atom forms and keep no marks.
//
// Every error is raised through the toplevel of the object's VTable and never returns.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCMemoryObserver.h"
#include "base/memory/RCObject.h"
#include "vm/abc/VTable.h"
#include "vm/core/Atom.h"
#include "vm/core/AtomHashtable.h"

namespace Quenvar {

class ArrayObject;
class AvmCore;
class ClassClosure;
class CodeContext;
class HeapAtomHashtable;
class MethodClosure;
class MethodEnv;
class Multiname;
class PrintWriter;
class String;
class Toplevel;
class Traits;
class VTable;

// What a heap visitor is handed of an object's contents: the collector's memory
// observer's lists and blocks, and dynamic-property tables.
class ContentsVisitor : public Zunder::GCMemoryObserver {
public:
    virtual void visitTable(const AtomHashtable& table) = 0;

    // The observer attached to the collector, when it visits script objects' contents.
    static ContentsVisitor* attachedTo(Zunder::GC* gc);
};

class ScriptObject : public Zunder::RCObject {
public:
    static constexpr uint32_t kAllocFlags = Zunder::kGCZero | Zunder::kGCContainsPointers |
                                            Zunder::kGCFinalize | Zunder::kGCReferenceCounted |
                                            Zunder::kGCExactlyTraced;
    // Indexes from here up are names, not integer keys.
    static constexpr uint32_t kFirstNameIndex = uint32_t(1) << 28;

    // `extra` bytes follow the C++ object: the type's total size minus sizeof the class.
    static void* operator new(size_t size, Zunder::GC* gc, size_t extra);
    static void operator delete(void* object) { Zunder::GC::gcOf(object)->free(object); }
    static void operator delete(void* object, Zunder::GC* gc, size_t /*extra*/) { gc->free(object); }

    ScriptObject(VTable* vtable, ScriptObject* delegate);
    // A dynamic, non-dictionary type gets its table at once, with room for `capacity`
    // atoms (nothing changes for 0).
    ScriptObject(VTable* vtable, ScriptObject* delegate, uint32_t capacity);

    // ----- the forty operations, in slot order
    ~ScriptObject() override;                                                // 0, 1
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;                    // 2
    virtual Atom toAtom() const { return objectToAtom(this); }               // 3
    virtual size_t bytesUsed() const;                                        // 4
    virtual void visitContents(ContentsVisitor& visitor);                    // 5
    virtual Atom getDescendants(const Multiname* name);                      // 6
    virtual Atom callProperty(const Multiname* name, int argc, Atom* argv);  // 7
    virtual Atom getAtomProperty(Atom name);                                 // 8
    virtual void setAtomProperty(Atom name, Atom value);                     // 9
    virtual bool deleteAtomProperty(Atom name);                              // 10
    virtual bool hasAtomProperty(Atom name);                                 // 11
    virtual bool getAtomPropertyIsEnumerable(Atom name);                     // 12
    virtual void setAtomPropertyIsEnumerable(Atom name, bool enumerable);    // 13
    virtual Atom getMultinameProperty(const Multiname* name);                // 14
    virtual void setMultinameProperty(const Multiname* name, Atom value);    // 15
    virtual bool deleteMultinameProperty(const Multiname* name);             // 16
    virtual bool hasMultinameProperty(const Multiname* name);                // 17
    virtual Atom getUintProperty(uint32_t index);                            // 18
    virtual void setUintProperty(uint32_t index, Atom value);                // 19
    virtual bool delUintProperty(uint32_t index);                            // 20
    virtual bool hasUintProperty(uint32_t index);                            // 21
    virtual Atom defaultValue();                                             // 22
    virtual String* toString();                                              // 23
    // argv[0] is the receiver; argv[1..argc] the arguments.
    virtual Atom call(int argc, Atom* argv);                      // 24
    virtual Atom construct(int argc, Atom* argv);                 // 25
    virtual Atom nextName(int index);                             // 26
    virtual Atom nextValue(int index);                            // 27
    virtual int nextNameIndex(int index);                         // 28
    virtual Atom applyTypeArgs(int argc, Atom* argv);             // 29
    virtual MethodClosure* asMethodClosure() { return nullptr; }  // 30
    virtual String* toObjectString();                             // 31
    virtual CodeContext* getCodeContext() { return nullptr; }     // 32
    virtual ArrayObject* asArray() { return nullptr; }            // 33
    virtual uint32_t getLengthProperty();                         // 34
    virtual void setLengthProperty(uint32_t length);              // 35
    virtual ClassClosure* asClassClosure() { return nullptr; }    // 36
    virtual void printDebug(PrintWriter& writer);                 // 37
    virtual MethodEnv* getCallMethodEnv() { return nullptr; }     // 38
    // The own dynamic table only; `value` is set when the key is there.
    virtual bool findDynamicProperty(Atom key, Atom& value);  // 39

    // ----- slots
    Atom getSlotAtom(uint32_t slot);
    ScriptObject* getSlotObject(uint32_t slot);
    // Coerces `value` to the slot's storage kind and declared type; TypeError 1034 when
    // a namespace or object slot cannot take it.
    void setSlotAtom(uint32_t slot, Atom value);

    // ----- errors
    [[noreturn]] void throwCannotInstantiate();
    [[noreturn]] void throwCantCreateProperty(Atom name);

    // The dynamic-property table, made on first use. Only for types that have one.
    AtomHashtable* getTable();
    // Makes a dynamic table not made yet (of a type with one kept in the object) with
    // room to grow in place up to `atoms` atoms; otherwise does nothing.
    void makeTableWithRoom(uint32_t atoms);
    bool hasDynamicTable() const;

    // Not an attribute, no runtime name, a name, and a public namespace (or a set that
    // holds one).
    static bool isPublicSimpleName(const Multiname* name);

    // ----- the type and its world
    VTable* vtable() const { return m_vtable; }
    Traits* traits() const { return m_vtable->traits(); }
    Toplevel* toplevel() const { return m_vtable->toplevel(); }
    AvmCore* core() const;
    ScriptObject* getDelegate() const { return m_delegate; }
    void setDelegate(ScriptObject* delegate) { m_delegate = delegate; }
    void prefetchForDestruction() const override;

protected:
    // `name` normalised to a key (see above).
    Atom normalizeName(Atom name);
    // The first object from `start` up the delegate chain whose own table holds `key`.
    static bool findInChain(ScriptObject* start, Atom key, Atom& value);

private:
    [[noreturn]] void throwPropertyNotFound(Atom name);
    void* slotAddress(uint32_t offset) { return reinterpret_cast<char*>(this) + offset; }

    Zunder::GCMember<VTable> m_vtable;
    Zunder::RCMember<ScriptObject> m_delegate;
    // gcTrace names m_vtable, m_delegate, the pointer slots and the dynamic table.
};
static_assert(sizeof(ScriptObject) == 32);

}  // namespace Quenvar
