#pragma once
// An open-addressing map from (name, namespace) to a value: the bindings of a type, the
// types and scripts a domain defines.
//
// The entries live in a separate collected block whose capacity is a power of two of
// at least 2. An entry with a null name is an empty slot; the table is kept at most 80
// percent full, so every probe path ends at an empty slot. A probe starts at the name
// string's address and steps by 7, 8, 9, ...; names and URIs are interned, so a probe
// compares pointers only. All entries of one name lie on that name's probe path.
//
// An entry matches a wanted namespace when it holds the same namespace object, or when
// both namespaces are public-kind with the same URI and the entry's API version is at
// most the wanted one's: names of newer library versions stay invisible to older
// content. The version word of an entry holds that version in bits 1 and up (the
// lowest version it was added under) and, in bit 0, whether entries of the same name
// under another URI exist.
//
// Each entry owns one counted reference to its name and its namespace. Values are plain
// binding words, or, in the reference variants, uncounted collected pointers stored
// with write barriers and traced by the block.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "vm/core/ApiVersion.h"

namespace Quenvar {

class Multiname;
class Namespace;
class NamespaceSet;
class String;

class NameBindingTable : public Zunder::GCTraceableObject {
public:
    static constexpr uintptr_t kNoValue = 0;
    static constexpr uintptr_t kAmbiguousValue = ~uintptr_t(0);
    static constexpr uint64_t kOthersExist = 1;
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced;

    struct Entry {
        String* name;
        Namespace* ns;
        uintptr_t value;
        uint64_t versionWord;

        ApiVersionRank apiVersionRank() const { return int32_t(int64_t(versionWord) >> 1); }
        bool othersExist() const { return versionWord & kOthersExist; }
    };
    // The answers of a lookup by set that finds no entry or two with different values.
    static const Entry kNoEntry;
    static const Entry kAmbiguousEntry;

    // A table of plain binding values.
    static NameBindingTable* create(Zunder::GC* gc, uint32_t capacity);

    ~NameBindingTable() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    uint32_t count() const { return m_count; }
    uint32_t capacity() const { return m_capacity; }

    // The value of the matching entry, or 0.
    uintptr_t get(const String* name, const Namespace* ns) const;
    // The matching entry, kNoEntry, or kAmbiguousEntry when two entries matching
    // members of the set hold different values.
    const Entry* getBySet(const String* name, const NamespaceSet* set) const;
    // By set or by the single namespace; `ns` becomes the entry's namespace for a set,
    // the multiname's namespace when found by it, else null.
    uintptr_t getByMultiname(const Multiname& name, Namespace*& ns) const;
    // The first entry in slot order with that name: its value and namespace (0 and null
    // when none).
    uintptr_t findByName(const String* name, Namespace*& ns) const;

    // Iteration: the index + 1 of the next occupied slot at or after `index`, 0 at the
    // end. The readers take such an index.
    uint32_t nextIndex(uint32_t index) const;
    String* nameAt(uint32_t index) const;
    Namespace* namespaceAt(uint32_t index) const;
    uintptr_t valueAt(uint32_t index) const;
    ApiVersionRank apiVersionRankAt(uint32_t index) const;

    // Adds or replaces; a null name or namespace is not stored.
    void add(String* name, Namespace* ns, uintptr_t value);

protected:
    enum class Values : uint32_t { kBindings = 0, kReferences = 1 };
    NameBindingTable(Zunder::GC* gc, uint32_t capacity, Values values);

private:
    class EntryBlock;

    const Entry* entries() const;
    const Entry& entryAt(uint32_t index) const;
    uint32_t firstSlot(const String* name) const;
    uint32_t findSlot(const String* name, const Namespace* ns) const;
    void put(String* name, Namespace* ns, uintptr_t value);
    void grow();

    Zunder::GCMember<EntryBlock> m_block;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    // gcTrace names m_block, which traces the entries.
};

// A table whose values are collected objects of type T (named types, named scripts).
template <class T>
class NameReferenceTable : public NameBindingTable {
public:
    static NameReferenceTable* create(Zunder::GC* gc, uint32_t capacity) {
        return new (gc, kAllocFlags) NameReferenceTable(gc, capacity);
    }

    T* get(const String* name, const Namespace* ns) const {
        return toObject(NameBindingTable::get(name, ns));
    }
    T* getByMultiname(const Multiname& name, Namespace*& ns) const {
        return toObject(NameBindingTable::getByMultiname(name, ns));
    }
    void add(String* name, Namespace* ns, T* object) {
        NameBindingTable::add(name, ns, reinterpret_cast<uintptr_t>(object));
    }
    // A set lookup's kAmbiguousEntry has the value kAmbiguousValue, never an object.
    static T* toObject(uintptr_t value) {
        return value == kAmbiguousValue ? nullptr : reinterpret_cast<T*>(value);
    }

private:
    NameReferenceTable(Zunder::GC* gc, uint32_t capacity)
        : NameBindingTable(gc, capacity, Values::kReferences) {}
};

}  // namespace Quenvar
