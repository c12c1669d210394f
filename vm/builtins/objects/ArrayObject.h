#pragma once
// A script Array instance: a script object with an explicit 32-bit `length` and its
// elements in one of three forms, told apart by `denseStart`:
//
// - dense (denseStart >= 0): the elements whose index lies in the window
//   [denseStart, denseStart + dense.length()) live in `dense`, entry k holding element
//   denseStart + k; the word 0 marks a hole. No index element lives in the
//   dynamic-property table, and `length` reaches at least the end of the window. Other
//   names live in the table as on any dynamic object.
// - sparse (denseStart == -1): `dense` is empty and every element lives in the table
//   under its index name (an integer atom below 2^28, else the interned decimal text).
//   An array never leaves the sparse form.
// - sealed (denseStart == -2): the type is not dynamic. There is no element storage:
//   every element store raises ReferenceError 1056 and setLength does nothing.
//
// `denseUsed` counts the non-empty entries of `dense`. The density rule keeps sparse
// use from costing memory: a dense part of n entries with u in use stays dense while
// n <= 32, or n < 2^31 and 4u + 4 >= n; an operation that would break it converts the
// array to the sparse form first. An index of 2^31 or more never joins the window.
//
// A value stored as the null word 0 is kept as the null object atom, so that a stored
// null is never taken for a hole.

#include <cstdint>

#include "base/vmpi/VMList.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class ArrayObject : public ScriptObject {
public:
    static constexpr int32_t kSparseForm = -1;
    static constexpr int32_t kSealedForm = -2;
    // A dense part of at most this many entries is always allowed.
    static constexpr uint64_t kAlwaysDenseEntries = 32;
    // Indexes from here up are never stored in the dense part.
    static constexpr uint32_t kFirstSparseOnlyIndex = uint32_t(1) << 31;
    static constexpr uint32_t kLargestIndex = 0xFFFFFFFF;

    // The object must be allocated with its type's total size (see ScriptObject).
    ArrayObject(VTable* vtable, ScriptObject* delegate, uint32_t capacity);
    // Starts dense with `count` values at indexes 0 .. count - 1.
    ArrayObject(VTable* vtable, ScriptObject* delegate, const Atom* values, uint32_t count);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    void prefetchForDestruction() const override;
    size_t bytesUsed() const override;
    void visitContents(ContentsVisitor& visitor) override;
    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    bool getAtomPropertyIsEnumerable(Atom name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    // Positions 1 .. dense.length() are the dense entries; the table's follow.
    Atom nextName(int index) override;
    Atom nextValue(int index) override;
    int nextNameIndex(int index) override;
    ArrayObject* asArray() override { return this; }
    // The type Array itself uses getLength and setLength; a subclass goes through its
    // `length` property, so an override of it is honoured.
    uint32_t getLengthProperty() override;
    void setLengthProperty(uint32_t length) override;
    void printDebug(PrintWriter& writer) override;
    bool findDynamicProperty(Atom key, Atom& value) override;

    // ----- operations of its own
    virtual uint32_t getLength() const { return m_length; }
    // Shrinking removes the elements at and above the new length.
    virtual void setLength(uint32_t newLength);
    // Replaces deleteCount elements at `start` by insertCount elements of `args` from
    // index `offset` on, working on whole dense lists. Answers the removed elements as a
    // new Array, or null when either array's form does not allow it.
    virtual ArrayObject* trySplice(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                                   ArrayObject* args, uint32_t offset);

    // ----- the fast paths of the generic natives: false when they decline, and the
    // caller then runs the element-by-element algorithm. A path that would break the
    // density rule converts this array to the sparse form before declining.
    // Whether this array is dense and its length is the one its `length` property gives.
    bool qualifiesForFastPath() { return isDense() && m_length == getLengthProperty(); }
    // Appends the elements of `source`.
    bool tryConcat(ArrayObject* source);
    bool tryReverse();
    bool tryShift(Atom& removed);
    // Inserts the elements of `source` in front of this array's.
    bool tryUnshift(ArrayObject* source);

    // ----- the instance natives (argv holds the rest arguments only)
    uint32_t get_length() { return getLength(); }
    void set_length(uint32_t newLength) { setLength(newLength); }
    uint32_t push(const Atom* argv, uint32_t argc);
    Atom pop();
    uint32_t unshift(const Atom* argv, uint32_t argc);
    // A negative index counts from the end; both are clamped to [0, length].
    void insertAt(int32_t index, Atom element);
    Atom removeAt(int32_t index);

    // ----- the forms
    bool isDense() const { return m_denseStart >= 0; }
    bool isSparse() const { return m_denseStart == kSparseForm; }
    bool isSealed() const { return m_denseStart == kSealedForm; }
    int32_t denseStart() const { return m_denseStart; }
    uint32_t denseUsed() const { return m_denseUsed; }
    uint32_t getDenseLength() const { return m_dense.length(); }
    // The element the dense part holds at `index`, or 0 for a hole and for an index
    // outside the window: for readers that take the other cases the usual way.
    Atom denseElement(uint32_t index) const {
        const uint32_t entry = index - uint32_t(m_denseStart);
        return isDense() && entry < m_dense.length() ? m_dense.get(entry) : 0;
    }
    uint32_t denseCapacity() const { return m_dense.capacity(); }
    // The dense list as a new collected block of atoms holding a reference to each
    // element (a hole becomes undefined); null for an empty list. For passing an Array's
    // contents as call arguments: the caller releases the `entries` references.
    Atom* copyDenseAtoms(uint32_t& entries) const;
    // Moves every element into the table; nothing happens outside the dense form.
    void convertToSparse();

    // Whether a dense part of `entries` entries with `used` of them in use may stay.
    static bool staysDense(uint64_t entries, uint64_t used) {
        return entries <= kAlwaysDenseEntries || (entries < kFirstSparseOnlyIndex && 4 * used + 4 >= entries);
    }

protected:
    // Stores one element whatever the index, keeping the form's rules; raises 1056 on
    // a sealed array. Every element store of the array ends here.
    void _setUintProperty(uint32_t index, Atom value);
    void setDenseStart(int32_t start) { m_denseStart = start; }

private:
    // Index names: integer atoms 0 .. 2^32 - 1 and strings that parse as an index.
    static bool nameIsIndex(Atom name, uint32_t& index);
    bool isLengthName(Atom name) const;
    // The table key of an index.
    Atom indexKey(uint32_t index);
    // The index of `index` in the dense part, or false outside the window.
    bool denseEntryOf(uint32_t index, uint32_t& entry) const;
    bool deleteDenseEntry(uint32_t entry);
    // The steps of an element store. Each store that keeps the dense form answers true.
    bool replaceDenseEntry(uint32_t index, Atom element);
    bool growDensePartToHold(uint32_t index, Atom element);
    bool stretchDensePartUpTo(uint32_t index, Atom element);
    bool stretchDensePartDownTo(uint32_t index, Atom element);
    // The largest index is kept but never extends the length.
    void growLengthToInclude(uint32_t index);
    // Appends `count` holes to the dense part.
    void appendHoles(uint32_t count);
    void ensureDenseCapacity(uint32_t entries);
    // The script-object rules for an index outside the dense part. They never come back
    // to this class's index operations, which would send names above 2^28 round again.
    Atom getIndexByObjectRules(uint32_t index);
    bool hasIndexByObjectRules(uint32_t index);
    bool deleteIndexByObjectRules(uint32_t index);
    void removeTableIndexesFrom(uint32_t newLength);
    // The position p of the dense entries (1-based), then the table's positions.
    uint32_t enumerationDenseLength() const { return isDense() ? m_dense.length() : 0; }
    static Atom asElement(Atom value) { return value == 0 ? kNullObjectAtom : value; }

    bool m_constructed = false;
    // Set by bytesUsed or visitContents called before construction ended.
    mutable bool m_visitPending = false;
    Zunder::CollectedOwnerList<Zunder::AtomList> m_dense;
    int32_t m_denseStart = 0;
    uint32_t m_denseUsed = 0;
    uint32_t m_length = 0;
    // gcTrace names the base's fields and m_dense's block.
};

// An instance of a non-dynamic subclass of Array whose code runs without bit 16 of its
// compatibility flags: dense storage that push, pop, unshift, insertAt and removeAt use,
// while named and indexed access behave as on a sealed object.
class SemiSealedArrayObject : public ArrayObject {
public:
    SemiSealedArrayObject(VTable* vtable, ScriptObject* delegate, uint32_t capacity);

    // Looks along the delegate chain only; ReferenceError 1069 when absent.
    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    void setAtomPropertyIsEnumerable(Atom name, bool enumerable) override;
    bool deleteAtomProperty(Atom /*name*/) override { return false; }
    bool hasAtomProperty(Atom /*name*/) override { return false; }
    bool getAtomPropertyIsEnumerable(Atom /*name*/) override { return false; }
    // Undefined while the index's decimal name has never been interned.
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t /*index*/) override { return false; }
    bool hasUintProperty(uint32_t /*index*/) override { return false; }
    void setLength(uint32_t /*newLength*/) override {}
    // Removing elements is ReferenceError 1069 naming the start index.
    ArrayObject* trySplice(uint32_t start, uint32_t insertCount, uint32_t deleteCount, ArrayObject* args,
                           uint32_t offset) override;
};

}  // namespace Quenvar
