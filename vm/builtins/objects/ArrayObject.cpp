/*
 * Keeps an Array's elements either in a list covering one window of consecutive indexes from
 * m_denseStart, where atom 0 marks a hole, or in the dynamic table under index keys. m_denseStart
 * doubles as the form tag, with special values for the sparse and the sealed form. Stores,
 * deletions and length changes consult staysDense, and convertToSparse moves the elements to the
 * table when it refuses. Each edit of the list has to keep m_denseUsed, the count of entries that
 * are not holes, and m_length, which may reach past the window, in step. Names are tried as
 * indexes first and otherwise follow ScriptObject's rules.
 */
#include "vm/builtins/objects/ArrayObject.h"

#include <algorithm>
#include <cassert>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "vm/abc/Traits.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The bound of the table sweep in setLength: the table's filter is a plain function.
thread_local uint32_t t_firstRemovedIndex = 0;

// Matches integer keys as well as string keys that parse as an index, since large indexes are
// stored under strings. Other names never match, so they survive a cut of the length.
bool isIndexAtOrAboveBound(Atom key, Atom /*value*/) {
    key &= ~Atom(1);  // the not-enumerable mark
    if (isIntegerAtom(key)) return atomInteger(key) >= int64_t(t_firstRemovedIndex);
    uint32_t index = 0;
    return isStringAtom(key) && atomString(key)->parseIndex(index) && index >= t_firstRemovedIndex;
}

}  // namespace

// The collector may ask for size or contents while the base constructor runs, before m_dense
// exists. bytesUsed and visitContents test m_constructed for that reason and leave m_visitPending
// behind, which is settled here once the list is ready.
ArrayObject::ArrayObject(VTable* vtable, ScriptObject* delegate, uint32_t capacity)
    : ScriptObject(vtable, delegate), m_dense(Zunder::GC::gcOf(this), capacity) {
    // An instance of a type that is not dynamic leaves the dense form at once;
    // SemiSealedArrayObject's constructor puts it back.
    if (!traits()->isDynamic()) m_denseStart = kSealedForm;
    m_constructed = true;
    // A visit that came before the dense list existed found nothing: the observer is
    // handed the object now.
    if (m_visitPending) {
        if (Zunder::GCMemoryObserver* observer = Zunder::GC::gcOf(this)->memoryObserver())
            observer->objectConstructed(this);
    }
}

// Reserves room for all values up front, then fills the list from index 0. The used count takes
// every value as an element, so asElement must not answer 0, the mark of a hole.
ArrayObject::ArrayObject(VTable* vtable, ScriptObject* delegate, const Atom* values, uint32_t count)
    : ArrayObject(vtable, delegate, count) {
    // A sealed array takes none of the values.
    if (isSealed()) return;
    for (uint32_t i = 0; i < count; ++i) m_dense.add(asElement(values[i]));
    m_denseUsed = count;
    m_length = count;
}

void ArrayObject::prefetchForDestruction() const {
    m_dense.prefetchForDestroy();
    ScriptObject::prefetchForDestruction();
}

bool ArrayObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    m_dense.gcTrace(gc);
    return false;
}

size_t ArrayObject::bytesUsed() const {
    // m_dense is not constructed yet, so its capacity must not be read; the pending mark makes the
    // constructor report the object later.
    if (!m_constructed) {
        m_visitPending = true;
        return 0;
    }
    // The list's block: its header and the capacity it was granted.
    const size_t listBytes =
        Zunder::TracedListData<Atom>::kElementsOffset + sizeof(Atom) * size_t(m_dense.capacity());
    return ScriptObject::bytesUsed() + listBytes;
}

void ArrayObject::visitContents(ContentsVisitor& visitor) {
    if (!m_constructed) {
        m_visitPending = true;
        return;
    }
    // The visitor gets the list in place, holes included, so it has to cope with atom 0.
    visitor.visitAtoms(m_dense.elementsInPlace(), m_dense.length());
    ScriptObject::visitContents(visitor);
}

// ----- names

bool ArrayObject::nameIsIndex(Atom name, uint32_t& index) {
    // Integer atoms outside 0 to kLargestIndex are ordinary names, so -1 is no index. `index` is
    // written only for a value in range.
    if (isIntegerAtom(name)) {
        const int64_t value = atomInteger(name);
        if (value < 0 || value > int64_t(kLargestIndex)) return false;
        index = uint32_t(value);
        return true;
    }
    return isStringAtom(name) && atomString(name)->parseIndex(index);
}

bool ArrayObject::isLengthName(Atom name) const {
    if (!isStringAtom(name)) return false;
    const String* string = atomString(name);
    const String* length = core()->lengthString;
    return string == length || string->equals(length);
}

// The single rule for an element's table key: an integer atom below kFirstNameIndex, an interned
// decimal string from there on. Writers and readers of the table must agree on it, or a stored
// element is not found again.
Atom ArrayObject::indexKey(uint32_t index) {
    if (index < kFirstNameIndex) return uintToAtom(index);
    return stringToAtom(core()->internUint32(index));
}

// One unsigned comparison checks both ends of the window. With start 10 and 5 entries, index 12
// gives entry 2, while index 8 wraps to 4294967294 and fails. `entry` may hold such a wrapped
// value when the answer is false.
bool ArrayObject::denseEntryOf(uint32_t index, uint32_t& entry) const {
    if (!isDense()) return false;
    entry = index - uint32_t(m_denseStart);
    return entry < m_dense.length();
}

// ----- atom forms

Atom ArrayObject::getAtomProperty(Atom name) {
    // nameIsIndex recognises only integer and string atoms, so a double has to be normalized
    // before it can be taken for an index.
    if (isDoubleAtom(name)) name = normalizeName(name);
    uint32_t index = 0;
    if (nameIsIndex(name, index)) return getUintProperty(index);
    if (!isSealed() && isLengthName(name)) return uintToAtom(getLength());
    return ScriptObject::getAtomProperty(name);
}

void ArrayObject::setAtomProperty(Atom name, Atom value) {
    if (isDoubleAtom(name)) name = normalizeName(name);
    uint32_t index = 0;
    if (nameIsIndex(name, index)) return _setUintProperty(index, value);
    // On a sealed array the name falls through to ScriptObject like any other. This test has to
    // come before the generic store, because cutting the length must also remove elements.
    if (!isSealed() && isLengthName(name)) return setLength(uint32_t(core()->toInt32(value)));
    ScriptObject::setAtomProperty(name, value);
}

bool ArrayObject::deleteAtomProperty(Atom name) {
    if (isDoubleAtom(name)) name = normalizeName(name);
    uint32_t index = 0;
    if (nameIsIndex(name, index)) return delUintProperty(index);
    return ScriptObject::deleteAtomProperty(name);
}

bool ArrayObject::hasAtomProperty(Atom name) {
    if (isDoubleAtom(name)) name = normalizeName(name);
    uint32_t index = 0;
    if (nameIsIndex(name, index)) return hasUintProperty(index);
    return ScriptObject::hasAtomProperty(name);
}

bool ArrayObject::getAtomPropertyIsEnumerable(Atom name) {
    if (isDoubleAtom(name)) name = normalizeName(name);
    uint32_t index = 0;
    if (nameIsIndex(name, index)) return hasUintProperty(index);
    return ScriptObject::getAtomPropertyIsEnumerable(name);
}

// Reports only what this object itself holds. A hole inside the window answers false at once,
// without asking the table or the prototype chain.
bool ArrayObject::findDynamicProperty(Atom key, Atom& value) {
    uint32_t index = 0;
    uint32_t entry = 0;
    if (nameIsIndex(key, index) && denseEntryOf(index, entry)) {
        const Atom element = m_dense.get(entry);
        if (!element) return false;
        value = element;
        return true;
    }
    return ScriptObject::findDynamicProperty(key, value);
}

// ----- index forms

Atom ArrayObject::getUintProperty(uint32_t index) {
    uint32_t entry = 0;
    if (denseEntryOf(index, entry))
        if (const Atom element = m_dense.get(entry)) return element;
    // A hole reads through to the prototype chain.
    return getIndexByObjectRules(index);
}

void ArrayObject::setUintProperty(uint32_t index, Atom value) {
    _setUintProperty(index, value);
}

bool ArrayObject::delUintProperty(uint32_t index) {
    uint32_t entry = 0;
    if (denseEntryOf(index, entry)) return deleteDenseEntry(entry);
    return deleteIndexByObjectRules(index);
}

bool ArrayObject::hasUintProperty(uint32_t index) {
    uint32_t entry = 0;
    if (denseEntryOf(index, entry)) return m_dense.get(entry) != 0;
    return hasIndexByObjectRules(index);
}

// For indexes kept under string names, looks for an already interned string first. If there is
// none, no table can hold the key, so a dynamic type answers undefined without creating a string
// for each missed read. Other types intern the name and let ScriptObject decide the outcome.
Atom ArrayObject::getIndexByObjectRules(uint32_t index) {
    if (index < kFirstNameIndex) return ScriptObject::getUintProperty(index);
    String* name = nullptr;
    if (!core()->findInternedUint32(index, name)) {
        if (traits()->isDynamic()) return kUndefinedAtom;
        name = core()->internUint32(index);
    }
    return ScriptObject::getAtomProperty(stringToAtom(name));
}

// A digit string that was never interned cannot be a key, so the test ends there and creates
// nothing.
bool ArrayObject::hasIndexByObjectRules(uint32_t index) {
    if (index < kFirstNameIndex) return ScriptObject::hasUintProperty(index);
    String* name = nullptr;
    return core()->findInternedUint32(index, name) && ScriptObject::hasAtomProperty(stringToAtom(name));
}

bool ArrayObject::deleteIndexByObjectRules(uint32_t index) {
    if (index < kFirstNameIndex) return ScriptObject::delUintProperty(index);
    return ScriptObject::deleteAtomProperty(stringToAtom(core()->internUint32(index)));
}

// A store stays in the dense part while the index lies in its window, or lies below
// 2^31 where the window can grow to it and stay dense; otherwise the elements move to
// the table. A sealed array refuses only the stores that could never be dense.
void ArrayObject::_setUintProperty(uint32_t index, Atom value) {
    value = asElement(value);
    if (replaceDenseEntry(index, value)) return;
    const bool densePartMayGrow = isDense() && index < kFirstSparseOnlyIndex;
    // Refuses before growLengthToInclude runs, so a rejected store leaves the length as it was.
    if (!densePartMayGrow && isSealed()) throwCantCreateProperty(uintToAtom(index));
    growLengthToInclude(index);
    if (densePartMayGrow && growDensePartToHold(index, value)) return;
    // Reached when the index can never be dense or the window would become too thin. The existing
    // elements move first, so that all of them end up in the table beside the new one.
    convertToSparse();
    getTable()->add(indexKey(index), value);
}

bool ArrayObject::replaceDenseEntry(uint32_t index, Atom element) {
    uint32_t entry;
    if (!denseEntryOf(index, entry)) return false;
    // Filling a hole adds an element; overwriting an existing one leaves the count alone.
    if (!m_dense.get(entry) && m_denseUsed < m_dense.length()) ++m_denseUsed;
    m_dense.set(entry, element);
    return true;
}

// An empty window starts at the index; a window that ends right below it takes it at
// its end; otherwise the window stretches up or down with holes between.
bool ArrayObject::growDensePartToHold(uint32_t index, Atom element) {
    // An empty window can be moved freely, so a first store at index 1000 needs one entry and no
    // holes. The cast holds because the caller admits only indexes below kFirstSparseOnlyIndex.
    if (m_dense.length() == 0) m_denseStart = int32_t(index);
    if (index - uint32_t(m_denseStart) == m_dense.length()) {
        ++m_denseUsed;
        m_dense.add(element);
        return true;
    }
    if (index > uint32_t(m_denseStart)) return stretchDensePartUpTo(index, element);
    return stretchDensePartDownTo(index, element);
}

// Asks staysDense before changing anything, so a refusal leaves the list intact for
// convertToSparse. With start 0 and 3 entries, a store at index 5 appends 2 holes and then the
// element as entry 5.
bool ArrayObject::stretchDensePartUpTo(uint32_t index, Atom element) {
    const uint32_t entries = m_dense.length();
    const uint32_t entry = index - uint32_t(m_denseStart);
    if (!staysDense(uint64_t(entry) + 1, uint64_t(m_denseUsed) + 1)) return false;
    ++m_denseUsed;
    appendHoles(entry - entries);
    m_dense.add(element);
    return true;
}

// The window grows downward into the spare capacity, so a run of stores at falling
// indexes does not shift the list each time.
bool ArrayObject::stretchDensePartDownTo(uint32_t index, Atom element) {
    const uint32_t entries = m_dense.length();
    const uint64_t needed = uint64_t(uint32_t(m_denseStart) - index) + entries;
    if (!staysDense(needed, uint64_t(m_denseUsed) + 1)) return false;
    // Room for the whole stretch guarantees that the spare entries reach at least down to `index`.
    // With start 10, 4 entries and index 7, 7 entries are needed; at a capacity of 8, all 4 spare
    // ones are prepended, the window starts at 6 and the element becomes entry 1.
    ensureDenseCapacity(uint32_t(needed));
    const uint32_t spare = m_dense.capacity() - entries;
    // The window cannot begin below index 0, however much spare capacity there is.
    const uint32_t prepended = std::min(uint32_t(m_denseStart), spare);
    m_dense.insert(0, 0, prepended);
    m_denseStart -= int32_t(prepended);
    ++m_denseUsed;
    m_dense.set(index - uint32_t(m_denseStart), element);
    return true;
}

void ArrayObject::growLengthToInclude(uint32_t index) {
    // A store at the largest index leaves the length alone, as index + 1 is not taken for it. A
    // store below the current length does not change it either.
    if (index != kLargestIndex && m_length <= index) m_length = index + 1;
}

// Leaves m_length untouched, as deleting an element does not shorten an array. Deleting a hole
// changes no count; removing the last element resets the window, and a window grown too thin moves
// to the table.
bool ArrayObject::deleteDenseEntry(uint32_t entry) {
    if (m_dense.get(entry)) {
        m_dense.set(entry, 0);
        --m_denseUsed;
    }
    if (m_denseUsed == 0) {
        m_dense.clear();
        m_denseStart = 0;
    } else if (!staysDense(m_dense.length(), m_denseUsed)) {
        convertToSparse();
    }
    return true;
}

void ArrayObject::appendHoles(uint32_t count) {
    if (count) m_dense.insert(m_dense.length(), 0, count);
}

// Adds a quarter on top when it has to grow, so 100 entries reserve 125 and a run of small
// additions does not reallocate each time.
void ArrayObject::ensureDenseCapacity(uint32_t entries) {
    if (m_dense.capacity() < entries) m_dense.setCapacity(entries + entries / 4);
}

// Does nothing for an array already sparse or sealed. Holes get no table entry, and m_length is
// kept, so trailing holes survive as length alone. The start may be overwritten only after the
// loop, which derives the index keys from it.
void ArrayObject::convertToSparse() {
    if (!isDense()) return;
    AtomHashtable* table = getTable();
    const uint32_t entries = m_dense.length();
    // The list keeps every element alive until the table holds it.
    for (uint32_t entry = 0; entry < entries; ++entry)
        if (const Atom element = m_dense.get(entry))
            table->add(indexKey(uint32_t(m_denseStart) + entry), element);
    m_dense.clear();
    m_denseStart = kSparseForm;
    m_denseUsed = 0;
}

// ----- length

void ArrayObject::setLength(uint32_t newLength) {
    if (isSealed()) return;
    const uint32_t oldLength = getLength();
    m_length = newLength;
    if (isSparse()) {
        // The elements are in the table, so a shorter length must delete their keys; when the
        // length grows, the sweep matches only indexes at or past the new length.
        removeTableIndexesFrom(newLength);
        return;
    }
    const uint32_t entries = m_dense.length();
    // An empty array just records the length: going from 0 to 1000 appends no holes.
    if (entries == 0 && oldLength == 0) return;
    const uint32_t start = uint32_t(m_denseStart);
    if (oldLength > newLength) {
        // The whole window lies at or past the new end. Otherwise only its tail is cut: with start
        // 2, 5 entries and new length 4, the list keeps 2 entries, and the elements left among
        // them are counted again.
        if (start >= newLength) {
            m_dense.clear();
            m_denseStart = 0;
            m_denseUsed = 0;
        } else if (newLength - start < entries) {
            m_dense.setLength(newLength - start);
            uint32_t used = 0;
            for (uint32_t entry = 0; entry < newLength - start; ++entry) used += m_dense.get(entry) != 0;
            m_denseUsed = used;
        }
    } else if (oldLength < newLength) {
        // Counts from the window's start, so it also covers indexes between the window's end and
        // the old length. With start 0, 3 entries, old length 4 and new length 6, it needs 6
        // entries and appends 3 holes.
        const uint32_t needed = newLength - start;
        if (!staysDense(needed, m_denseUsed))
            convertToSparse();
        else
            appendHoles(needed - entries);
    }
}

void ArrayObject::removeTableIndexesFrom(uint32_t newLength) {
    if (!hasDynamicTable()) return;
    // The bound has to be set before the sweep, as the filter has no parameter for it.
    t_firstRemovedIndex = newLength;
    getTable()->removeEntriesWhere(&isIndexAtOrAboveBound);
}

// Only when the builtin type is Array does the length come straight from this object; other types
// follow ScriptObject's rules for it.
uint32_t ArrayObject::getLengthProperty() {
    if (traits()->builtinType() == kBuiltinTypeArray) return getLength();
    return ScriptObject::getLengthProperty();
}

void ArrayObject::setLengthProperty(uint32_t length) {
    if (traits()->builtinType() == kBuiltinTypeArray) return setLength(length);
    ScriptObject::setLengthProperty(length);
}

// ----- enumeration

int ArrayObject::nextNameIndex(int index) {
    const uint32_t entries = enumerationDenseLength();
    uint32_t position = index < 0 ? 0 : uint32_t(index);
    for (; position < entries; ++position)
        if (m_dense.get(position)) return int(position + 1);
    const int next = ScriptObject::nextNameIndex(int(position - entries));
    return next ? next + int(entries) : 0;
}

Atom ArrayObject::nextName(int index) {
    const uint32_t entries = enumerationDenseLength();
    if (index >= 1 && uint32_t(index) <= entries)
        return uintToAtom(uint32_t(m_denseStart) + uint32_t(index) - 1);
    return ScriptObject::nextName(index - int(entries));
}

Atom ArrayObject::nextValue(int index) {
    const uint32_t entries = enumerationDenseLength();
    if (index >= 1 && uint32_t(index) <= entries) {
        const Atom element = m_dense.get(uint32_t(index) - 1);
        // The entry may have been emptied since the cursor was handed out.
        return element ? element : kUndefinedAtom;
    }
    return ScriptObject::nextValue(index - int(entries));
}

// ----- natives

uint32_t ArrayObject::push(const Atom* argv, uint32_t argc) {
    if (argc == 0) return getLength();
    if (isDense()) {
        const uint32_t entries = m_dense.length();
        const uint32_t start = uint32_t(m_denseStart);
        // Indexes between the window's end and the length. With length 5 and entries for indexes 0
        // and 1 the gap is 3, so 3 holes go in before the first value.
        const uint32_t gap = m_length - (start + entries);
        bool staysInList = true;
        if (gap != 0) {
            const uint32_t needed = (m_length - start) + argc;
            // Without wrap-around `needed` is at least `gap`, so a smaller value reveals a 32-bit
            // overflow.
            if (needed < gap || !staysDense(needed, uint64_t(m_denseUsed) + argc)) {
                convertToSparse();
                staysInList = false;
            } else {
                ensureDenseCapacity(needed);
                appendHoles(gap);
            }
        }
        if (staysInList) {
            for (uint32_t i = 0; i < argc; ++i) m_dense.add(asElement(argv[i]));
            m_denseUsed += argc;
            m_length += argc;
            return getLength();
        }
    }
    for (uint32_t i = 0; i < argc; ++i) _setUintProperty(getLength(), argv[i]);
    return getLength();
}

Atom ArrayObject::pop() {
    const uint32_t length = getLength();
    if (length == 0) return kUndefinedAtom;
    const uint32_t entries = isDense() ? m_dense.length() : 0;
    // The quick way applies only when the last entry is the last index. A trailing hole answers
    // undefined here and must not lower the used count; an emptied window returns to start 0.
    if (entries && uint32_t(m_denseStart) + entries == length) {
        const Atom element = m_dense.removeLast();
        if (entries == 1) m_denseStart = 0;
        m_length = length - 1;
        if (!element) return kUndefinedAtom;
        --m_denseUsed;
        return element;
    }
    const Atom element = getUintProperty(length - 1);
    setLength(length - 1);
    return element;
}

uint32_t ArrayObject::unshift(const Atom* argv, uint32_t argc) {
    if (argc == 0) return getLength();
    if (isDense()) {
        bool staysInList = true;
        if (m_denseStart != 0) {
            const uint64_t needed = uint64_t(m_dense.length()) + argc + uint32_t(m_denseStart);
            if (!staysDense(needed, uint64_t(m_denseUsed) + argc)) {
                convertToSparse();
                staysInList = false;
            } else {
                // Turns the leading indexes into real holes so the window begins at 0 and the new
                // values can go in at the front.
                m_dense.insert(0, 0, uint32_t(m_denseStart));
                m_denseStart = 0;
            }
        }
        if (staysInList) {
            m_dense.insert(0, 0, argc);
            for (uint32_t i = 0; i < argc; ++i) m_dense.set(i, asElement(argv[i]));
            m_denseUsed += argc;
            m_length += argc;
            return getLength();
        }
    }
    const uint32_t length = getLength();
    // Runs from the top down so that no element is overwritten before it has been read. With
    // length 3 and 2 values, index 2 goes to 4, 1 to 3 and 0 to 2, which frees 0 and 1.
    for (uint32_t i = length; i > 0; --i) {
        // No element moves past the largest index.
        if (uint64_t(i - 1) + argc > kLargestIndex) continue;
        _setUintProperty(i - 1 + argc, getUintProperty(i - 1));
    }
    for (uint32_t i = 0; i < argc; ++i) _setUintProperty(i, argv[i]);
    setLength(length + argc);
    return getLength();
}

namespace {

// A position from a signed index, in 32-bit arithmetic: from the end when negative,
// clamped to [0, length].
uint32_t clampedIndex(int32_t index, uint32_t length) {
    const int32_t signedLength = int32_t(length);
    // The sum is formed unsigned because signed overflow is undefined. With length 5, index -2
    // gives 3, -9 gives 0 and 7 gives 5.
    if (index < 0) return uint32_t(std::max(int32_t(uint32_t(signedLength) + uint32_t(index)), 0));
    return uint32_t(std::min(index, signedLength));
}

}  // namespace

void ArrayObject::insertAt(int32_t index, Atom element) {
    const uint32_t length = getLengthProperty();
    const uint32_t position = clampedIndex(index, length);
    if (isDense()) {
        const uint32_t start = uint32_t(m_denseStart);
        // The position may also be right behind the last entry, where the insertion appends.
        // Anything outside the window goes through the index operations, moving elements up from
        // the top.
        if (start <= position && position <= start + m_dense.length()) {
            m_dense.insert(position - start, asElement(element));
            ++m_denseUsed;
            ++m_length;
            return;
        }
    }
    for (uint32_t j = length; j > position; --j) setUintProperty(j, getUintProperty(j - 1));
    setUintProperty(position, element);
    setLengthProperty(length + 1);
}

Atom ArrayObject::removeAt(int32_t index) {
    const uint32_t length = getLengthProperty();
    if (length == 0) return kUndefinedAtom;
    const uint32_t position = clampedIndex(index, length);
    uint32_t entry = 0;
    if (denseEntryOf(position, entry)) {
        const Atom element = m_dense.removeAt(entry);
        if (element) --m_denseUsed;
        --m_length;
        if (m_dense.length() == 0) m_denseStart = 0;
        return element ? element : kUndefinedAtom;
    }
    // Clamping can yield the length itself, where there is nothing to remove.
    if (position >= length) return kUndefinedAtom;
    const Atom element = getUintProperty(position);
    for (uint32_t j = position + 1; j < length; ++j) setUintProperty(j - 1, getUintProperty(j));
    // After the shift the last element stands twice, so its old place is deleted before the length
    // drops.
    delUintProperty(length - 1);
    setLengthProperty(length - 1);
    return element;
}

// ----- copies and the fast paths of the generic natives

Atom* ArrayObject::copyDenseAtoms(uint32_t& entries) const {
    entries = isDense() ? m_dense.length() : 0;
    if (entries == 0) return nullptr;
    if (entries > (uint32_t(1) << 29) - 1) Zunder::GCHeap::signalObjectTooLarge();
    Zunder::GC* gc = Zunder::GC::gcOf(this);
    auto* atoms =
        static_cast<Atom*>(gc->alloc(sizeof(Atom) * entries, Zunder::kGCContainsPointers | Zunder::kGCZero));
    for (uint32_t entry = 0; entry < entries; ++entry) {
        const Atom element = m_dense.get(entry);
        AvmCore::atomWriteBarrierInit(gc, atoms, &atoms[entry], element ? element : kUndefinedAtom);
    }
    return atoms;
}

// Appends the source's whole list at once. A refusal by staysDense also turns this array sparse,
// so the caller's element-by-element route starts from the table.
bool ArrayObject::tryConcat(ArrayObject* source) {
    if (!qualifiesForFastPath() || !source->qualifiesForFastPath()) return false;
    const uint64_t combined = uint64_t(m_length) + source->m_length;
    const uint64_t used = uint64_t(m_denseUsed) + source->m_denseUsed;
    if (combined > kLargestIndex || !staysDense(combined, used)) {
        convertToSparse();
        return false;
    }
    const uint32_t entries = m_dense.length();
    // Holes needed between the two lists: those behind this window plus those before the source's.
    // With length 5 and 3 entries from index 0, and a source starting at 1, the gap is 3, and the
    // first source element lands at 6, which is 5 + 1.
    const uint32_t gap = (m_length - (uint32_t(m_denseStart) + entries)) + uint32_t(source->m_denseStart);
    const uint32_t sourceEntries = source->m_dense.length();
    ensureDenseCapacity(entries + gap + sourceEntries);
    appendHoles(gap);
    m_dense.addAll(source->m_dense);
    m_denseUsed += source->m_denseUsed;
    m_length += source->m_length;
    return true;
}

// Needs the window to end at the length, because the leading holes then become trailing ones that
// take no entries. With length 5 and elements at 2 to 4, the reversed list starts at 0 and the
// length stays 5.
bool ArrayObject::tryReverse() {
    if (!isDense() || uint32_t(m_denseStart) + m_dense.length() != m_length) return false;
    m_dense.reverse();
    m_denseStart = 0;
    return true;
}

bool ArrayObject::tryShift(Atom& removed) {
    if (!qualifiesForFastPath() || m_length == 0) return false;
    removed = kUndefinedAtom;
    // Index 0 is a hole, so lowering the start moves every element down by one without touching
    // the list.
    if (m_denseStart > 0) {
        --m_denseStart;
    } else if (m_dense.length() != 0) {
        if (const Atom element = m_dense.removeAt(0)) {
            --m_denseUsed;
            removed = element;
        }
    }
    --m_length;
    return true;
}

// Puts the source's list in front of this one, with holes for the indexes between them, and takes
// over the source's start. With a source of length 4 holding indexes 1 and 2, and this window
// starting at 3, the gap is 4 and the old first element lands at 7, which is 4 + 3.
bool ArrayObject::tryUnshift(ArrayObject* source) {
    // The front of the list is rewritten while the source is read.
    if (source == this) return false;
    if (!qualifiesForFastPath() || !source->qualifiesForFastPath()) return false;
    const uint32_t sourceEntries = source->m_dense.length();
    const uint32_t sourceEnd = uint32_t(source->m_denseStart) + sourceEntries;
    const uint32_t gap = uint32_t(m_denseStart) + (source->m_length - sourceEnd);
    const uint64_t used = uint64_t(m_denseUsed) + source->m_denseUsed;
    if (gap != 0 && !staysDense(uint64_t(m_dense.length()) + gap, used)) {
        convertToSparse();
        return false;
    }
    // The elements move to the front only once the list has room for all of them.
    ensureDenseCapacity(m_dense.length() + sourceEntries + gap);
    m_dense.insert(0, 0, sourceEntries + gap);
    for (uint32_t entry = 0; entry < sourceEntries; ++entry)
        if (const Atom element = source->m_dense.get(entry)) m_dense.set(entry, element);
    m_denseStart = source->m_denseStart;
    m_denseUsed += source->m_denseUsed;
    m_length += source->m_length;
    return true;
}

// Answers null, with nothing changed, unless the whole deleted range lies in the window and the
// arguments are dense from index 0; the caller then has to splice another way.
ArrayObject* ArrayObject::trySplice(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                                    ArrayObject* args, uint32_t offset) {
    if (!args || !isDense() || !args->isDense() || args->m_denseStart != 0) return nullptr;
    const uint32_t windowStart = uint32_t(m_denseStart);
    const uint64_t windowEnd = uint64_t(windowStart) + m_dense.length();
    if (start < windowStart || uint64_t(start) + deleteCount > windowEnd) return nullptr;
    ArrayClass* arrayClass = ArrayClass::of(toplevel());
    if (!arrayClass) return nullptr;
    const uint32_t first = start - windowStart;
    // The removed entries are copied before the list is edited, and holes stay holes in the
    // result.
    ArrayObject* removed = arrayClass->newArray(deleteCount);
    uint32_t removedUsed = 0;
    for (uint32_t i = 0; i < deleteCount; ++i) {
        const Atom element = m_dense.get(first + i);
        removedUsed += element != 0;
        removed->m_dense.add(element);
    }
    removed->m_denseUsed = removedUsed;
    removed->m_length = deleteCount;
    const uint32_t argsEntries = args->m_dense.length();
    // `offset` skips leading arguments that are not values to insert. With 4 entries and offset 2,
    // at most 2 are inserted, whatever insertCount says.
    const uint32_t available = offset < argsEntries ? argsEntries - offset : 0;
    const uint32_t inserted = std::min(available, insertCount);
    // With nothing to insert, the offset may lie past the end of the argument list, so 0 is passed
    // instead.
    m_dense.spliceFrom(first, inserted, deleteCount, args->m_dense, inserted ? offset : 0);
    // Both the deleted and the inserted stretch may contain holes, so the elements are counted
    // afresh.
    uint32_t used = 0;
    for (uint32_t entry = 0; entry < m_dense.length(); ++entry) used += m_dense.get(entry) != 0;
    m_denseUsed = used;
    m_length = m_length + inserted - deleteCount;
    if (m_dense.length() == 0) m_denseStart = 0;
    return removed;
}

// ----- debugging

void ArrayObject::printDebug(PrintWriter& writer) {
    writer.writeCString("[]@").writeHex(toAtom());
}

// ----- the semi-sealed variant

SemiSealedArrayObject::SemiSealedArrayObject(VTable* vtable, ScriptObject* delegate, uint32_t capacity)
    : ArrayObject(vtable, delegate, capacity) {
    // Undoes the sealed mark set by the base constructor, so that the list operations that require
    // the dense form can run.
    setDenseStart(0);
}

// Never answers from the array's own list or table: the search begins at the delegate and takes
// the first dynamic table holding the key. A name found nowhere throws a reference error instead
// of giving undefined.
Atom SemiSealedArrayObject::getAtomProperty(Atom name) {
    const Atom key = normalizeName(name);
    Atom value = kUndefinedAtom;
    for (ScriptObject* object = getDelegate(); object; object = object->getDelegate())
        if (object->hasDynamicTable() && object->findDynamicProperty(key, value)) return value;
    toplevel()->throwReferenceError(ErrorId::PropertyNotFound, core()->internAtom(key), traits());
}

void SemiSealedArrayObject::setAtomProperty(Atom name, Atom /*value*/) {
    throwCantCreateProperty(name);
}

void SemiSealedArrayObject::setAtomPropertyIsEnumerable(Atom name, bool /*enumerable*/) {
    throwCantCreateProperty(name);
}

Atom SemiSealedArrayObject::getUintProperty(uint32_t index) {
    String* name = nullptr;
    // An index whose string was never interned gives undefined here; once the string exists, the
    // lookup may throw.
    if (!core()->findInternedUint32(index, name)) return kUndefinedAtom;
    return getAtomProperty(stringToAtom(name));
}

void SemiSealedArrayObject::setUintProperty(uint32_t index, Atom /*value*/) {
    throwCantCreateProperty(uintToAtom(index));
}

ArrayObject* SemiSealedArrayObject::trySplice(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                                              ArrayObject* args, uint32_t offset) {
    // Deleting is refused with an error naming the start index, before the list is touched; pure
    // insertion goes on to the base class.
    if (deleteCount != 0)
        toplevel()->throwReferenceError(ErrorId::PropertyNotFound, core()->internUint32(start), traits());
    return ArrayObject::trySplice(start, insertCount, deleteCount, args, offset);
}

}  // namespace Quenvar
