#pragma once
// The growable lists of the VM and the engine. A list is a small header embedded by
// value in its owner, pointing to a separately allocated data block that holds the
// elements. One implementation, ListImpl, serves eight families that differ only in
// what an element is, where the block lives and what the collector is told when an
// element is stored, removed or traced.
//
// Between operations every list keeps:
// - length <= capacity and length < 2^27;
// - block shadowLength == length XOR listCookie(). Every operation that uses the length
//   compares the two copies first and stops the process on a mismatch: the header or
//   the block was overwritten, and nothing built on that length may run. Every change
//   of the length writes both copies;
// - in a traced list, slots at and beyond the length hold zero bits (fresh blocks are
//   zeroed and every operation that vacates a slot zeroes it), except that a released
//   AtomList slot holds the null atom (1).
//
// Traced families (GCList, RCList, WeakRefList, AtomList) keep their elements in a
// collected, exactly traced block: a vtable word, the shadow length, then 8-byte
// elements from offset 16. Its capacity is whatever the collector granted. The header
// holds no collector: a traced list belongs to the collector that owns its block's
// page. The owner's tracer calls the header's gcTrace, and the block traces its
// elements 250 at a time, or those of a byte range when it is traced again on the parts
// stored into.
//
// FixedMalloc families (UnmanagedPointerList, DataList) keep theirs in a FixedMalloc
// block whose size is charged to the owning collector as external memory of kind 1.
//
// A list's destruction and every replacement of its block are reported to the memory
// sampler of the list's collector, when one is attached.
//
// A list held by value in a collected object (CollectedOwnerList) leaves a traced block
// to the collector when it ends in a sweep or after its collector's core is gone.
//
// A replaced block of a traced family is left to the collector with its shadow set to
// the cookie (length 0), so it neither traces nor releases anything again.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "base/memory/FixedMalloc.h"
#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCObject.h"
#include "base/memory/GCWeakRef.h"
#include "base/memory/RCObject.h"
#include "base/vmpi/AtomWord.h"
#include "base/vmpi/RandomBlock.h"

namespace Zunder {

// The null object atom (tags in vmpi/AtomWord.h).
constexpr Atom kNullAtom = 1;

constexpr uint32_t kListMinimumCapacity = 4;
constexpr uint32_t kListLengthLimit = uint32_t(1) << 27;
constexpr uint32_t kListTraceChunk = 250;
constexpr uint32_t kListNotFound = 0xFFFFFFFF;

// Stores the new block into a traced header's data field: through the write barrier of
// the collected object that holds the header, or plainly when the header lies outside
// the collected heap.
void installTracedListBlock(void** dataField, void* block);

// Lengths and capacities a list cannot take: the too-large fatal error.
[[noreturn]] void signalListLengthTooLarge();

// The stop taken when an operation is asked to touch slots outside its list; the
// caller broke the index rule, and the write would land outside the block.
[[noreturn]] void stopOnListIndexOutOfRange();

template <class T>
class TracedListData final : public GCTraceableObject {
public:
    static constexpr size_t kElementsOffset = 16;

    TracedListData() : shadowLength(listCookie()) {}

    // Traces [250 * cursor, 250 * (cursor + 1)) of the elements the shadow says are in
    // use; true while more chunks remain.
    bool gcTrace(GC* gc, size_t cursor) override {
        const uint32_t length = checkedLength();
        const size_t start = size_t(kListTraceChunk) * cursor;
        if (length <= start) return false;
        traceElements(gc, start, std::min<size_t>(start + kListTraceChunk, length));
        return start + kListTraceChunk < length;
    }

    // Traces the elements in use whose slots start in bytes [begin, end) of the block.
    bool gcTraceBytes(GC* gc, size_t begin, size_t end) override {
        const auto firstAt = [](size_t offset) {
            return offset <= kElementsOffset ? size_t(0) : (offset - kElementsOffset + 7) / 8;
        };
        const size_t last = std::min<size_t>(firstAt(end), checkedLength());
        if (firstAt(begin) < last) traceElements(gc, firstAt(begin), last);
        return true;
    }

    T* elements() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + kElementsOffset); }
    uint32_t capacity() const { return uint32_t((GC::sizeOf(this) - kElementsOffset) / 8); }
    size_t storageBytes() const { return GC::sizeOf(this); }

    uint32_t shadowLength;

private:
    uint32_t checkedLength() const {
        const uint32_t length = shadowLength ^ listCookie();
        if (length > capacity()) crashOnTracedListCorruption();
        return length;
    }
    void traceElements(GC* gc, size_t start, size_t end) {
        T* slots = elements();
        for (size_t i = start; i < end; ++i) {
            if constexpr (std::is_pointer_v<T>)
                gc->traceObjectPointer(slots[i]);
            else
                gc->traceAtom(slots[i]);
        }
    }
};
static_assert(sizeof(TracedListData<void*>) == TracedListData<void*>::kElementsOffset);

template <class T>
struct TracedListHeader {
    TracedListData<T>* data = nullptr;
    uint32_t length = 0;
};

template <class T>
struct ListData {
    // 4-byte elements follow the shadow; 8-byte ones start at the next 8-byte boundary.
    static constexpr size_t kElementsOffset = sizeof(T) < 8 ? 4 : 8;

    T* elements() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + kElementsOffset); }
    uint32_t capacity() const {
        return uint32_t((FixedMalloc::instance()->sizeOf(this) - kElementsOffset) / sizeof(T));
    }
    size_t storageBytes() const { return FixedMalloc::instance()->sizeOf(this); }

    uint32_t shadowLength;
};

template <class T>
struct ListHeader {
    ListData<T>* data = nullptr;
    GC* gc = nullptr;
    uint32_t length = 0;
};

// Storage of the traced families; the family helpers below add the store and removal
// rules.
template <class T>
struct TracedListStorage {
    using Element = T;
    using Data = TracedListData<T>;
    using Header = TracedListHeader<T>;
    static constexpr bool kTraced = true;
    static constexpr T kVacant = T{};
    // setCapacity refuses capacities whose value minus one reaches this.
    static constexpr uint64_t kCapacityLimit = uint64_t(1) << 32;

    static Data* allocate(GC* gc, uint32_t capacity) {
        const uint64_t bytes = Data::kElementsOffset + 8 * uint64_t(capacity);
        if (bytes > 0xFFFFFFFF) signalListLengthTooLarge();
        void* memory =
            gc->alloc(size_t(bytes), kGCZero | kGCContainsPointers | kGCExactlyTraced | kGCFinalize);
        return ::new (memory) Data();
    }
    static void attach(Header& /*header*/, GC* /*gc*/) {}
    static GC* gcOf(const Header& header) { return GC::gcOf(header.data); }
    static void install(Header& header, Data* data) {
        installTracedListBlock(reinterpret_cast<void**>(&header.data), data);
    }
    static void retire(Header& /*header*/, Data* /*old*/) {}
    static void detach(Header& header) {
        header.data = nullptr;
        header.length = 0;
    }
    static void move(Data* data, uint32_t to, uint32_t from, uint32_t count) {
        GC::gcOf(data)->movePointers(data, Data::kElementsOffset + 8 * size_t(to),
                                     Data::kElementsOffset + 8 * size_t(from), count, true);
    }
    static void reverse(Data* data, uint32_t length) {
        GC::gcOf(data)->reversePointers(data, Data::kElementsOffset, length);
    }
    [[noreturn]] static void corrupted() { crashOnTracedListCorruption(); }
};

template <class T>
struct FixedListStorage {
    using Element = T;
    using Data = ListData<T>;
    using Header = ListHeader<T>;
    static constexpr bool kTraced = false;
    static constexpr T kVacant = T{};
    static constexpr uint64_t kCapacityLimit = uint64_t(1) << 32;

    // Blocks come zeroed, so slots a list has never written read as zero rather than as
    // whatever the memory held before.
    static Data* allocate(GC* gc, uint32_t capacity) {
        const uint64_t bytes = Data::kElementsOffset + sizeof(T) * uint64_t(capacity);
        if (bytes > 0xFFFFFFFF) signalListLengthTooLarge();
        FixedMalloc* allocator = FixedMalloc::instance();
        void* memory = allocator->alloc(size_t(bytes), FixedAlloc::kZero);
        auto* data = ::new (memory) Data();
        data->shadowLength = listCookie();
        gc->noteExternalAllocation(allocator->sizeOf(memory), 1);
        return data;
    }
    static void attach(Header& header, GC* gc) { header.gc = gc; }
    static GC* gcOf(const Header& header) { return header.gc; }
    static void install(Header& header, Data* data) { header.data = data; }
    static void retire(Header& header, Data* old) {
        header.gc->noteExternalDeallocation(old->storageBytes(), 1);
        FixedMalloc::instance()->free(old);
    }
    static void detach(Header& header) {
        header.data = nullptr;
        header.gc = nullptr;
        header.length = 0;
    }
    static void move(Data* data, uint32_t to, uint32_t from, uint32_t count) {
        std::memmove(data->elements() + to, data->elements() + from, sizeof(T) * size_t(count));
    }
    static void reverse(Data* data, uint32_t length) {
        std::reverse(data->elements(), data->elements() + length);
    }
    [[noreturn]] static void corrupted() { crashOnDataListCorruption(); }

    static void store(Data* /*data*/, T* slot, T value) { *slot = value; }
    static void release(T& /*slot*/) {}
};

template <class T>
struct GCListHelper : TracedListStorage<T*> {
    using Data = TracedListData<T*>;
    static void store(Data* data, T** slot, T* value) { GC::writeBarrier(GC::gcOf(data), data, slot, value); }
    static void release(T*& /*slot*/) {}
};

template <class T>
struct RCListHelper : TracedListStorage<T*> {
    static_assert(std::is_base_of_v<RCObject, T>);
    using Data = TracedListData<T*>;
    // Drops the old element's count and raises the new one's; into an empty slot this is
    // the marking barrier and the raise alone.
    static void store(Data* data, T** slot, T* value) {
        GC::writeBarrierRC(GC::gcOf(data), data, slot, static_cast<RCObject*>(value));
    }
    static void release(T*& slot) {
        if (slot) releaseCountedReference(static_cast<RCObject*>(slot));
    }
};

struct WeakRefListHelper : TracedListStorage<GCWeakRef*> {
    static void store(Data* data, GCWeakRef** slot, GCWeakRef* value) {
        GC::writeBarrier(GC::gcOf(data), data, slot, value);
    }
    static void release(GCWeakRef*& /*slot*/) {}
};

struct AtomListHelper : TracedListStorage<Atom> {
    static constexpr Atom kVacant = kNullAtom;
    static constexpr uint64_t kCapacityLimit = uint64_t(1) << 29;

    static RCObject* referentOf(Atom atom) { return reinterpret_cast<RCObject*>(atom & ~kAtomTagMask); }

    // The atom store rule: the new atom's referent is retained before the old one is
    // released (so storing an atom over itself never lets the count touch zero), a
    // pointer atom goes through the marking barrier of the block, and the word is stored.
    static void store(Data* data, Atom* slot, Atom value) {
        if (isCountedAtom(value)) referentOf(value)->incrementRef();
        const Atom old = *slot;
        if (isCountedAtom(old)) releaseCountedReference(referentOf(old));
        if (isPointerAtom(value))
            GC::writeBarrier(GC::gcOf(data), data, slot, reinterpret_cast<const void*>(value));
        else
            *slot = value;
    }
    static void prefetchReferent(Atom atom) {
        if (isCountedAtom(atom)) prefetchCountedReferent(referentOf(atom));
    }
    // Releases the slot's atom and leaves the null atom in it.
    static void release(Atom& slot) {
        if (isCountedAtom(slot)) releaseCountedReference(referentOf(slot));
        slot = kNullAtom;
    }
};

template <class T>
struct DataListHelper : FixedListStorage<T> {};

template <class T>
struct UnmanagedPointerListHelper : FixedListStorage<T*> {};

template <class Helper>
class ListImpl {
public:
    using Element = typename Helper::Element;
    using Data = typename Helper::Data;
    using Header = typename Helper::Header;

    // The capacity becomes max(capacity, 4); with initial values, `capacity` of them
    // are stored by the family's rule and become the list.
    ListImpl(GC* gc, uint32_t capacity, const Element* initial = nullptr) {
        Helper::attach(m_header, gc);
        Data* data = Helper::allocate(gc, std::max(capacity, kListMinimumCapacity));
        Helper::install(m_header, data);
        if (!initial) return;
        if (capacity >= kListLengthLimit) signalListLengthTooLarge();
        for (uint32_t i = 0; i < capacity; ++i) Helper::store(data, data->elements() + i, initial[i]);
        writeLength(capacity);
    }
    ~ListImpl() { destroy(); }
    ListImpl(const ListImpl&) = delete;
    ListImpl& operator=(const ListImpl&) = delete;

    // Releases the elements and gives the block up; the list is detached afterwards.
    void destroy() {
        Data* data = m_header.data;
        if (!data) return;
        if (MemorySampler* sampler = Helper::gcOf(m_header)->memorySampler())
            sampler->recordDeallocation(this, 0);
        checkLength();
        Element* slots = data->elements();
        releaseElements(slots, m_header.length);
        std::memset(static_cast<void*>(slots), 0, sizeof(Element) * size_t(m_header.length));
        data->shadowLength = listCookie();
        Helper::retire(m_header, data);
        Helper::detach(m_header);
    }

    // Asks for what destroy() reads first: the block and, for a collected one, its block
    // header, which the free writes.
    void prefetchForDestroy() const {
        const Data* data = m_header.data;
        if (!data) return;
        __builtin_prefetch(data, 1);
        if constexpr (Helper::kTraced) GC::prefetchHeaderForFree(data);
    }

    // The end of a list held by value inside a collected object. A traced list lets go of
    // its block without touching it while its collector sweeps (the sweep may have
    // finalized the block before the owner) and once its collector's core is gone: the
    // block and what it holds are left to the collector. Otherwise, and always for a
    // block outside the collected heap, the list is destroyed.
    void endInCollectedOwner() {
        if (!m_header.data) return;
        if constexpr (Helper::kTraced) {
            GC* gc = Helper::gcOf(m_header);
            if (gc->isSweeping() || !gc->core()) {
                Helper::detach(m_header);
                return;
            }
        }
        destroy();
    }

    uint32_t length() const {
        checkLength();
        return m_header.length;
    }
    uint32_t capacity() const { return m_header.data ? m_header.data->capacity() : 0; }
    size_t storageBytes() const { return m_header.data ? m_header.data->storageBytes() : 0; }
    // The block that holds the elements, for heap visitors; null once detached.
    const void* storageBlock() const { return m_header.data; }
    // The elements in place, valid until the list next changes; null once detached.
    const Element* elementsInPlace() const { return m_header.data ? m_header.data->elements() : nullptr; }
    bool isDetached() const { return m_header.data == nullptr; }

    // The index must be below the length; the list does not test it.
    Element get(uint32_t index) const {
        checkLength();
        return m_header.data->elements()[index];
    }
    Element last() const {
        checkLength();
        return m_header.data->elements()[m_header.length - 1];
    }

    // One length check for a read that may fall outside: false when index is not below
    // the length.
    bool tryGet(uint32_t index, Element& value) const {
        checkLength();
        if (index >= m_header.length) return false;
        value = m_header.data->elements()[index];
        return true;
    }
    // The same for replacing an element; nothing is stored outside the length.
    bool trySet(uint32_t index, Element value) {
        checkLength();
        if (index >= m_header.length) return false;
        storeAt(index, value);
        return true;
    }

    void set(uint32_t index, Element value) {
        checkLength();
        if (index >= m_header.length) {
            makeRoomFor(uint64_t(index) + 1);
            storeAt(index, value);
            writeLength(index + 1);
            return;
        }
        storeAt(index, value);
    }

    void add(Element value) {
        checkLength();
        makeRoomFor(uint64_t(m_header.length) + 1);
        storeAt(m_header.length, value);
        writeLength(m_header.length + 1);
    }

    void addAll(const ListImpl& other) {
        checkLength();
        other.checkLength();
        const uint32_t count = other.m_header.length;
        makeRoomFor(uint64_t(m_header.length) + count);
        // Read through the source's header each time: it may be this list.
        for (uint32_t i = 0; i < count; ++i) {
            storeAt(m_header.length, other.m_header.data->elements()[i]);
            writeLength(m_header.length + 1);
        }
    }

    // Stores `value` count times at [index, index + count), moving the tail up.
    void insert(uint32_t index, Element value, uint32_t count = 1) {
        openGap(index, count);
        for (uint32_t i = 0; i < count; ++i) storeAt(index + i, value);
        writeLength(m_header.length + count);
    }

    void insertRange(uint32_t index, const Element* values, uint32_t count) {
        openGap(index, count);
        for (uint32_t i = 0; i < count; ++i) storeAt(index + i, values[i]);
        writeLength(m_header.length + count);
    }

    // Replaces [index, index + deleteCount) by insertCount values from `values`, or by
    // zero values (atom 0) when `values` is null.
    void splice(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const Element* values) {
        checkLength();
        const uint32_t length = m_header.length;
        if (index > length || deleteCount > length - index) stopOnListIndexOutOfRange();
        if (deleteCount < insertCount) makeRoomFor(uint64_t(length) + (insertCount - deleteCount));
        Data* data = m_header.data;
        Element* slots = data->elements();
        if (insertCount < deleteCount) {
            for (uint32_t i = index + insertCount; i < index + deleteCount; ++i) {
                Helper::release(slots[i]);
                slots[i] = Element{};
            }
            Helper::move(data, index + insertCount, index + deleteCount, length - index - deleteCount);
        } else if (insertCount > deleteCount) {
            Helper::move(data, index + (insertCount - deleteCount), index, length - index);
        }
        // The deleted elements still in place are released by the stores.
        for (uint32_t i = 0; i < insertCount; ++i) storeAt(index + i, values ? values[i] : Element{});
        writeLength(length + insertCount - deleteCount);
    }

    // As splice, the inserted values read from `source` starting at sourceIndex.
    void spliceFrom(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const ListImpl& source,
                    uint32_t sourceIndex) {
        source.checkLength();
        if (sourceIndex > source.m_header.length || insertCount > source.m_header.length - sourceIndex)
            stopOnListIndexOutOfRange();
        if (&source != this) {
            splice(index, insertCount, deleteCount, source.m_header.data->elements() + sourceIndex);
            return;
        }
        // The splice moves this list's own elements: take the run out first, holding it
        // by the family's store rule.
        ListImpl run(Helper::gcOf(m_header), insertCount, m_header.data->elements() + sourceIndex);
        splice(index, insertCount, deleteCount, run.m_header.data->elements());
    }

    // Answers the removed element.
    Element removeAt(uint32_t index) {
        checkLength();
        const uint32_t length = m_header.length;
        if (index >= length) stopOnListIndexOutOfRange();
        Data* data = m_header.data;
        Element* slots = data->elements();
        const Element value = slots[index];
        Helper::release(slots[index]);
        slots[index] = Element{};
        if (index < length - 1) Helper::move(data, index, index + 1, length - index - 1);
        writeLength(length - 1);
        return value;
    }
    Element removeLast() {
        checkLength();
        return removeAt(m_header.length - 1);
    }

    uint32_t indexOf(Element value) const {
        checkLength();
        const Element* slots = m_header.data->elements();
        for (uint32_t i = 0; i < m_header.length; ++i)
            if (slots[i] == value) return i;
        return kListNotFound;
    }
    uint32_t lastIndexOf(Element value) const {
        checkLength();
        const Element* slots = m_header.data->elements();
        for (uint32_t i = m_header.length; i > 0; --i)
            if (slots[i - 1] == value) return i - 1;
        return kListNotFound;
    }

    // Removes every element; storage above 4 slots goes back.
    void clear() {
        checkLength();
        Element* slots = m_header.data->elements();
        releaseElements(slots, m_header.length);
        std::memset(static_cast<void*>(slots), 0, sizeof(Element) * size_t(m_header.length));
        writeLength(0);
        if (capacity() > kListMinimumCapacity) replaceBlock(kListMinimumCapacity, 0);
    }

    // The elements between the old and the new length are released and left vacant
    // (null atom, or zero), whichever way the length moves.
    void setLength(uint32_t length) {
        checkLength();
        const uint32_t old = m_header.length;
        if (length == old) return;
        if (length >= kListLengthLimit) signalListLengthTooLarge();
        if (capacity() < length) growTo(length);
        Element* slots = m_header.data->elements();
        for (uint32_t i = std::min(length, old); i < std::max(length, old); ++i) {
            Helper::release(slots[i]);
            slots[i] = Helper::kVacant;
        }
        writeLength(length);
    }

    // Replaces the block by one of exactly max(capacity, 4) slots; elements beyond it
    // are released and cut.
    void setCapacity(uint32_t requested) {
        checkLength();
        const uint32_t wanted = std::max(requested, kListMinimumCapacity);
        if (capacity() == wanted) return;
        if (uint64_t(wanted) - 1 >= Helper::kCapacityLimit) signalListLengthTooLarge();
        const uint32_t kept = std::min(wanted, m_header.length);
        Element* slots = m_header.data->elements();
        for (uint32_t i = kept; i < m_header.length; ++i) {
            Helper::release(slots[i]);
            slots[i] = Element{};
        }
        replaceBlock(wanted, kept);
    }

    void ensureCapacity(uint32_t wanted) {
        checkLength();
        if (capacity() < wanted) growTo(wanted);
    }

    void reverse() {
        checkLength();
        Helper::reverse(m_header.data, m_header.length);
    }

    // Hands the block to the collector; owners call it from their own tracers.
    void gcTrace(GC* gc) const {
        if constexpr (Helper::kTraced) gc->traceObjectPointer(m_header.data);
    }

protected:
    void checkLength() const {
        const Data* data = m_header.data;
        if (!data || (m_header.length ^ listCookie()) != data->shadowLength) Helper::corrupted();
    }
    void writeLength(uint32_t length) {
        m_header.length = length;
        m_header.data->shadowLength = length ^ listCookie();
    }
    void storeAt(uint32_t index, Element value) {
        Helper::store(m_header.data, m_header.data->elements() + index, value);
    }
    // Releases each element; a family whose release reads the referent asks for the
    // referents a few elements ahead, so that their misses overlap.
    static void releaseElements(Element* slots, uint32_t length) {
        if constexpr (requires(const Element& element) { Helper::prefetchReferent(element); }) {
            const uint32_t ahead = std::min(length, kReleasePrefetchDistance);
            for (uint32_t i = 0; i < ahead; ++i) Helper::prefetchReferent(slots[i]);
            for (uint32_t i = 0; i < length; ++i) {
                if (i + ahead < length) Helper::prefetchReferent(slots[i + ahead]);
                Helper::release(slots[i]);
            }
        } else {
            for (uint32_t i = 0; i < length; ++i) Helper::release(slots[i]);
        }
    }

    // Room for `required` elements in all; a length the list may not reach is the
    // too-large error before anything is allocated.
    void makeRoomFor(uint64_t required) {
        if (required >= kListLengthLimit) signalListLengthTooLarge();
        if (required > capacity()) growTo(uint32_t(required));
    }

    // Checks the index and makes room for count elements at it.
    void openGap(uint32_t index, uint32_t count) {
        checkLength();
        const uint32_t length = m_header.length;
        if (index > length) stopOnListIndexOutOfRange();
        makeRoomFor(uint64_t(length) + count);
        if (index < length) Helper::move(m_header.data, index + count, index, length - index);
    }

    // 1.25 times the required count, not the old capacity.
    void growTo(uint32_t required) {
        const uint64_t grown = uint64_t(required) + required / 4;
        if (grown > 0xFFFFFFFF) signalListLengthTooLarge();
        replaceBlock(uint32_t(grown), m_header.length);
    }

    void replaceBlock(uint32_t capacity, uint32_t kept) {
        Data* old = m_header.data;
        Data* fresh = Helper::allocate(Helper::gcOf(m_header), capacity);
        std::memcpy(static_cast<void*>(fresh->elements()), old->elements(), sizeof(Element) * size_t(kept));
        old->shadowLength = listCookie();
        Helper::install(m_header, fresh);
        writeLength(kept);
        if (MemorySampler* sampler = Helper::gcOf(m_header)->memorySampler()) sampler->storageMoved(this);
        Helper::retire(m_header, old);
    }

    Header m_header;
};

// Pointers to collected objects, stored through the write barrier of the block.
template <class T>
class GCList : private ListImpl<GCListHelper<T>> {
    using Impl = ListImpl<GCListHelper<T>>;

public:
    explicit GCList(GC* gc, uint32_t capacity = kListMinimumCapacity, T* const* initial = nullptr)
        : Impl(gc, capacity, initial) {}
    using Impl::add;
    using Impl::capacity;
    using Impl::clear;
    using Impl::destroy;
    using Impl::endInCollectedOwner;
    using Impl::gcTrace;
    using Impl::get;
    using Impl::indexOf;
    using Impl::insert;
    using Impl::last;
    using Impl::lastIndexOf;
    using Impl::length;
    using Impl::removeAt;
    using Impl::removeLast;
    using Impl::set;
};

// Pointers to reference-counted objects; the list holds one count on each element.
template <class T>
class RCList : private ListImpl<RCListHelper<T>> {
    using Impl = ListImpl<RCListHelper<T>>;

public:
    explicit RCList(GC* gc, uint32_t capacity = kListMinimumCapacity, T* const* initial = nullptr)
        : Impl(gc, capacity, initial) {}
    using Impl::add;
    using Impl::capacity;
    using Impl::clear;
    using Impl::destroy;
    using Impl::endInCollectedOwner;
    using Impl::gcTrace;
    using Impl::get;
    using Impl::indexOf;
    using Impl::insert;
    using Impl::isDetached;
    using Impl::length;
    using Impl::removeAt;
    using Impl::removeLast;
    using Impl::set;
};

// Holds the objects' weak references: reads answer the referent, null once collected.
template <class T>
class WeakRefList : private ListImpl<WeakRefListHelper> {
    using Impl = ListImpl<WeakRefListHelper>;

public:
    explicit WeakRefList(GC* gc, uint32_t capacity = kListMinimumCapacity, T* const* initial = nullptr)
        : Impl(gc, capacity) {
        if (!initial) return;
        if (capacity >= kListLengthLimit) signalListLengthTooLarge();
        // One at a time: each reference is inside the length before the next one is made.
        for (uint32_t i = 0; i < capacity; ++i) add(initial[i]);
    }
    using Impl::capacity;
    using Impl::clear;
    using Impl::destroy;
    using Impl::endInCollectedOwner;
    using Impl::gcTrace;
    using Impl::isDetached;
    using Impl::length;

    T* get(uint32_t index) const { return referent(Impl::get(index)); }
    T* last() const { return referent(Impl::last()); }
    T* removeAt(uint32_t index) { return referent(Impl::removeAt(index)); }
    T* removeLast() { return referent(Impl::removeLast()); }

    void add(T* object) { Impl::add(weakRefOf(object)); }

    // Collected entries are appended as null.
    void addAll(const WeakRefList& other) {
        this->checkLength();
        other.checkLength();
        const uint32_t count = other.m_header.length;
        this->makeRoomFor(uint64_t(this->m_header.length) + count);
        for (uint32_t i = 0; i < count; ++i) {
            GCWeakRef* ref = weakRefOf(referent(other.m_header.data->elements()[i]));
            this->storeAt(this->m_header.length, ref);
            this->writeLength(this->m_header.length + 1);
        }
    }

    // By referent: null finds the first collected or null entry.
    uint32_t indexOf(const T* object) const {
        this->checkLength();
        const uint32_t length = this->m_header.length;
        GCWeakRef* const* slots = this->m_header.data->elements();
        for (uint32_t i = 0; i < length; ++i)
            if (referent(slots[i]) == object) return i;
        return kListNotFound;
    }

    // Drops the entries whose referent was collected, keeping the order of the others;
    // answers how many went.
    uint32_t removeCollectedItems() {
        this->checkLength();
        const uint32_t length = this->m_header.length;
        GCWeakRef** slots = this->m_header.data->elements();
        uint32_t kept = 0;
        for (uint32_t i = 0; i < length; ++i) {
            T* object = referent(slots[i]);
            if (!object) continue;
            if (kept != i) this->storeAt(kept, weakRefOf(object));
            ++kept;
        }
        if (kept == length) return 0;
        std::memset(static_cast<void*>(slots + kept), 0, sizeof(GCWeakRef*) * size_t(length - kept));
        this->writeLength(kept);
        return length - kept;
    }

    // Removes the object's entry; answers the index it had, negative when it had none.
    int32_t remove(const T* object) {
        const uint32_t index = indexOf(object);
        if (index == kListNotFound) return -1;
        Impl::removeAt(index);
        return int32_t(index);
    }

    // Drops the collected entries, then appends every live object, in order, to `out`,
    // whose counts keep them alive while the caller walks it.
    void copyAlive(RCList<T>& out) {
        removeCollectedItems();
        for (uint32_t i = 0; i < length(); ++i) out.add(get(i));
    }

private:
    static T* referent(const GCWeakRef* ref) { return ref ? static_cast<T*>(ref->get()) : nullptr; }
    static GCWeakRef* weakRefOf(const T* object) {
        return object ? GC::gcOf(object)->getWeakRef(object) : nullptr;
    }
};

// Script atoms, stored by the atom store rule; released slots hold the null atom.
class AtomList : private ListImpl<AtomListHelper> {
    using Impl = ListImpl<AtomListHelper>;

public:
    explicit AtomList(GC* gc, uint32_t capacity = kListMinimumCapacity, const Atom* initial = nullptr)
        : Impl(gc, capacity, initial) {}
    using Impl::add;
    using Impl::capacity;
    using Impl::clear;
    using Impl::destroy;
    using Impl::elementsInPlace;
    using Impl::endInCollectedOwner;
    using Impl::gcTrace;
    using Impl::get;
    using Impl::insert;
    using Impl::insertRange;
    using Impl::length;
    using Impl::prefetchForDestroy;
    using Impl::removeAt;
    using Impl::removeLast;
    using Impl::reverse;
    using Impl::set;
    using Impl::setLength;
    using Impl::splice;
    using Impl::storageBlock;
    using Impl::storageBytes;
    using Impl::tryGet;
    using Impl::trySet;

    void addAll(const AtomList& other) { Impl::addAll(other); }
    void spliceFrom(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const AtomList& source,
                    uint32_t sourceIndex) {
        Impl::spliceFrom(index, insertCount, deleteCount, source, sourceIndex);
    }
    using Impl::setCapacity;

    // Writes the header's length alone: a value other than the current length makes the
    // next operation that compares the copies stop the process.
    void setLengthField(uint32_t length) { m_header.length = length; }
};

// Plain pointers, never traced.
template <class T>
class UnmanagedPointerList : private ListImpl<UnmanagedPointerListHelper<T>> {
    using Impl = ListImpl<UnmanagedPointerListHelper<T>>;

public:
    explicit UnmanagedPointerList(GC* gc, uint32_t capacity = kListMinimumCapacity,
                                  T* const* initial = nullptr)
        : Impl(gc, capacity, initial) {}
    using Impl::add;
    using Impl::capacity;
    using Impl::clear;
    using Impl::destroy;
    using Impl::endInCollectedOwner;
    using Impl::ensureCapacity;
    using Impl::gcTrace;
    using Impl::get;
    using Impl::indexOf;
    using Impl::insert;
    using Impl::isDetached;
    using Impl::last;
    using Impl::length;
    using Impl::removeAt;
    using Impl::removeLast;
    using Impl::set;
    using Impl::storageBytes;
};

// 32-bit integers or doubles: the backing of the script's typed vectors.
template <class T>
requires std::same_as<T, int32_t> || std::same_as<T, uint32_t> || std::same_as<T, double>
class DataList : private ListImpl<DataListHelper<T>> {
    using Impl = ListImpl<DataListHelper<T>>;

public:
    explicit DataList(GC* gc, uint32_t capacity = kListMinimumCapacity, const T* initial = nullptr)
        : Impl(gc, capacity, initial) {}
    using Impl::capacity;
    using Impl::destroy;
    using Impl::endInCollectedOwner;
    using Impl::ensureCapacity;
    using Impl::gcTrace;
    using Impl::get;
    using Impl::insert;
    using Impl::length;
    using Impl::removeAt;
    using Impl::removeLast;
    using Impl::reverse;
    using Impl::set;
    using Impl::setCapacity;
    using Impl::setLength;
    using Impl::splice;
    using Impl::storageBlock;
    using Impl::storageBytes;
    using Impl::tryGet;
    using Impl::trySet;

    T last() const requires std::same_as<T, int32_t> { return Impl::last(); }
    void add(T value) requires(!std::same_as<T, double>) { Impl::add(value); }
    void spliceFrom(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const DataList& source,
                    uint32_t sourceIndex) {
        Impl::spliceFrom(index, insertCount, deleteCount, source, sourceIndex);
    }
};

// A list held by value inside a collected object: it ends by the rule of
// endInCollectedOwner, so the owner's destructor need not decide whether its list may
// still be torn down.
template <class List>
class CollectedOwnerList : public List {
public:
    using List::List;
    ~CollectedOwnerList() { this->endInCollectedOwner(); }
    CollectedOwnerList(const CollectedOwnerList&) = delete;
    CollectedOwnerList& operator=(const CollectedOwnerList&) = delete;
};

}  // namespace Zunder
