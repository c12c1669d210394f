#pragma once
// Script vectors: dense, typed, optionally fixed-length sequences. There are four element
// kinds, written once as TypedVectorObject over a kind descriptor:
//
//   kind     element    storage                 conversion on store      new elements
//   int      int32_t    DataList<int32_t>       ToInt32                  0
//   uint     uint32_t   DataList<uint32_t>      ToInt32, bits kept       0
//   Number   double     DataList<double>        ToNumber                 0.0
//   object   Atom       AtomList                coercion to the class's  null
//                                               element type
//
// The plain kinds keep unboxed values outside the collected heap, so the collector never
// scans them. `fixed` guards only what changes the length by one step (the `length`
// setter, push, unshift, pop, shift, insertAt, removeAt and a store at the length);
// element replacement, reversal, splicing and sorting work on a fixed vector.

#include <cstdint>

#include "base/vmpi/VMList.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class ClassClosure;
class IntVectorClass;
class UIntVectorClass;
class DoubleVectorClass;
class ObjectVectorClass;
class IntVectorObject;
class UIntVectorObject;
class DoubleVectorObject;
class ObjectVectorObject;

class VectorBaseObject : public ScriptObject {
public:
    // The longest a vector may be; a longer length is RangeError 1125 naming it.
    static constexpr uint32_t kMaxLength = Zunder::kListLengthLimit - 1;

    VectorBaseObject(VTable* vtable, ScriptObject* delegate);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool hasAtomProperty(Atom name) override;
    bool hasUintProperty(uint32_t index) override { return index < getLength(); }
    // A for-in loop visits the indexes 0 .. length - 1 in order.
    Atom nextName(int index) override;
    Atom nextValue(int index) override;
    int nextNameIndex(int index) override;
    uint32_t getLengthProperty() override { return getLength(); }
    void setLengthProperty(uint32_t length) override { setLength(length); }

    // ----- operations of its own
    virtual uint32_t getLength() const = 0;
    // RangeError 1126 on a fixed vector.
    virtual void setLength(uint32_t length) = 0;
    // A new empty vector of the same class, not fixed.
    virtual VectorBaseObject* newEmptyOfSameClass() = 0;

    // ----- natives shared by the four kinds
    uint32_t get_length() { return getLength(); }
    void set_length(uint32_t length) { setLength(length); }
    bool get_fixed() const { return m_fixed != 0; }
    void set_fixed(bool fixed) { m_fixed = fixed ? 1 : 0; }
    Atom _map(ScriptObject* callback, Atom thisObject);
    Atom _filter(ScriptObject* callback, Atom thisObject);

    ClassClosure* vectorClass() const;
    void setVectorClass(ClassClosure* vectorClass);
    bool isFixed() const { return m_fixed != 0; }

    // How a property name reads as an index.
    enum class IndexName { kValid, kInvalidNumber, kNotANumber };
    static IndexName getVectorIndex(Atom name, uint32_t& index);

    [[noreturn]] void throwIndexOutOfRange(uint32_t index);
    [[noreturn]] void throwSignedIndexOutOfRange(int32_t index);
    [[noreturn]] void throwFixed();
    // RangeError 1125 for a length the storage may not reach.
    void checkLengthAllowed(uint64_t length);

protected:
    void checkNotFixed() {
        if (m_fixed) throwFixed();
    }
    // Calls `callback` with (element, index, this) for each index below the length read
    // once; `sink` takes each result with its element.
    template <class Sink>
    void eachCallbackResult(ScriptObject* callback, Atom thisObject, Sink&& sink);
    // The first delegate's own dynamic property of the name; ReferenceError 1069 when
    // none has it. A vector's own table stays empty.
    Atom getAtomPropertyFromProtoChain(Atom name);
    [[noreturn]] void throwNotFound(Atom name);
    // Whether bit 2 of the running code's compatibility flags is set.
    bool strictIndexErrors() const;

    Zunder::RCMember<ScriptObject> m_vectorClass;
    uint8_t m_fixed = 0;
    uint8_t m_storageReady = 0;
    mutable uint8_t m_visitPending = 0;
};

// A kind descriptor: the element type, its storage, the final object and class types,
// the index type of removeAt and the builtin class id.
template <class ElementType, class ListType, class ObjectType, class ClassType, class RemoveIndexType,
          int ClassId>
struct VectorKind {
    using Element = ElementType;
    using List = ListType;
    using Object = ObjectType;
    using Class = ClassType;
    using RemoveIndex = RemoveIndexType;
    static constexpr int kClassId = ClassId;
};
using IntVectorKind =
    VectorKind<int32_t, Zunder::DataList<int32_t>, IntVectorObject, IntVectorClass, int32_t, 12>;
using UIntVectorKind =
    VectorKind<uint32_t, Zunder::DataList<uint32_t>, UIntVectorObject, UIntVectorClass, uint32_t, 13>;
using DoubleVectorKind =
    VectorKind<double, Zunder::DataList<double>, DoubleVectorObject, DoubleVectorClass, int32_t, 14>;
using ObjectVectorKind =
    VectorKind<Atom, Zunder::AtomList, ObjectVectorObject, ObjectVectorClass, int32_t, 11>;

template <class Kind>
class TypedVectorObject : public VectorBaseObject {
public:
    using Element = typename Kind::Element;
    using List = typename Kind::List;
    using Object = typename Kind::Object;

    TypedVectorObject(VTable* vtable, ScriptObject* delegate);
    ~TypedVectorObject() override;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    size_t bytesUsed() const override;
    void visitContents(ContentsVisitor& visitor) override;
    // RangeError 1125 at or past the length.
    Atom getUintProperty(uint32_t index) override;
    // Replaces below the length, appends at it (unless fixed); RangeError 1125 otherwise.
    void setUintProperty(uint32_t index, Atom value) override;

    uint32_t getLength() const override { return m_list.length(); }
    void setLength(uint32_t length) override;
    VectorBaseObject* newEmptyOfSameClass() override { return newThisType(); }

    // ----- element access with native values
    Element getNativeIntProperty(int32_t index) {
        Element value;
        if (!m_list.tryGet(uint32_t(index), value)) throwSignedIndexOutOfRange(index);
        return value;
    }
    Element getNativeUintProperty(uint32_t index) {
        Element value;
        if (!m_list.tryGet(index, value)) throwIndexOutOfRange(index);
        return value;
    }
    // The value must already have the element type (coerced, for the object kind).
    void setNativeUintProperty(uint32_t index, Element value) {
        if (!m_list.trySet(index, value)) appendAt(index, value);
    }

    // The element type's conversion of a script value.
    Element convert(Atom value);
    Atom box(Element value);

    // ----- natives
    Object* newThisType();
    uint32_t push(const Atom* argv, uint32_t argc) { return insertArguments(m_list.length(), argv, argc); }
    uint32_t unshift(const Atom* argv, uint32_t argc) { return insertArguments(0, argv, argc); }
    Element pop();
    Element shift();
    void insertAt(int32_t index, Element element);
    Element removeAt(typename Kind::RemoveIndex index);
    void _reverse() { m_list.reverse(); }
    void _spliceHelper(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, Atom args,
                       uint32_t offset);

    // Inserts `count` elements of `source` (read through its index operations and
    // converted) at `insertPoint`.
    void spliceFromObject(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount,
                          ScriptObject* source, uint32_t offset);

    // The storage, for native code that fills a vector it has just made.
    List& list() { return m_list; }

private:
    // A store at or past the length: appends at the length unless fixed, else RangeError
    // 1125.
    void appendAt(uint32_t index, Element value);
    uint32_t insertArguments(uint32_t position, const Atom* argv, uint32_t argc);
    // What an empty vector's pop and shift answer.
    static Element emptyResult();

    Zunder::CollectedOwnerList<List> m_list;
};

extern template class TypedVectorObject<IntVectorKind>;
extern template class TypedVectorObject<UIntVectorKind>;
extern template class TypedVectorObject<DoubleVectorKind>;
extern template class TypedVectorObject<ObjectVectorKind>;

class IntVectorObject final : public TypedVectorObject<IntVectorKind> {
public:
    using TypedVectorObject::TypedVectorObject;
};
class UIntVectorObject final : public TypedVectorObject<UIntVectorKind> {
public:
    using TypedVectorObject::TypedVectorObject;
};
class DoubleVectorObject final : public TypedVectorObject<DoubleVectorKind> {
public:
    using TypedVectorObject::TypedVectorObject;
};
class ObjectVectorObject final : public TypedVectorObject<ObjectVectorKind> {
public:
    using TypedVectorObject::TypedVectorObject;
};

}  // namespace Quenvar
