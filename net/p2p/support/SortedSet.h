#pragma once
// A sorted set on a skip list, with maps on top of it. Keys are ordered by a less-than
// and an equality operation; keys of equal order that are not equal (two buffers with
// the same hash and other bytes) are neither less nor equal to each other, and sit side
// by side at the bottom level only. A unique set or a map replaces the element of an
// equal key; a plain set keeps both.

#include <cstdint>

#include "net/p2p/support/HandleList.h"
#include "net/p2p/support/Random.h"
#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

using KeyLess = bool (*)(const void* left, const void* right);
using KeyEqual = bool (*)(const void* left, const void* right);

class KeyComparator : public RefCounted {
public:
    KeyComparator(KeyLess less, KeyEqual equal) : less(less), equal(equal) {}
    const KeyLess less;
    const KeyEqual equal;
};

// The comparators of the transport: by address, and counted buffers by hash, then bytes.
bool lessByAddress(const void* left, const void* right);
bool equalByAddress(const void* left, const void* right);
bool lessByBufferHash(const void* left, const void* right);
bool equalByBufferBytes(const void* left, const void* right);

class SortedSet : public RefCounted {
public:
    static constexpr int kMaxLevel = 19;

    // Both functions must be given; the process stops otherwise.
    SortedSet(KeyLess less, KeyEqual equal, ElementFunction retainElement = nullptr,
              ElementFunction releaseElement = nullptr, bool replaceEqual = false);
    SortedSet(KeyComparator* comparator, bool retainComparator, ElementFunction retainElement = nullptr,
              ElementFunction releaseElement = nullptr, bool replaceEqual = false);
    ~SortedSet() override;

    // The key of an element: the element itself for a plain set.
    virtual const void* keyOf(const void* element) const { return element; }

    bool insert(void* element);
    void* find(const void* key) const;
    bool contains(const void* key) const { return find(key) != nullptr; }
    void* first() const;
    uint32_t count() const { return m_count; }
    int level() const { return m_level; }
    // The first element whose key is equal.
    bool remove(const void* key);
    // The element whose key is that very pointer.
    bool removeIdentical(const void* key);
    bool removeFirst();
    void clear();
    bool addAll(const HandleList& list);
    bool unionWith(const SortedSet* other);
    // True when the list grew by exactly the element count.
    bool toList(HandleList& list) const;
    using Visit = bool (*)(void* element, void* context);
    // Ascending until `visit` answers false.
    void forEach(Visit visit, void* context) const;
    // Visits a copy, so `visit` may change the set.
    void forEachSafe(Visit visit, void* context, ElementFunction retainCopy,
                     ElementFunction releaseCopy) const;

protected:
    bool insertWithKey(void* element, const void* key);

private:
    struct Node;
    Node* findNode(const void* key, Node** path) const;
    void searchPath(const void* key, Node** path) const;
    void unlinkNode(Node* node, Node** path);
    int randomLevel();

    KeyComparator* m_comparator;
    bool m_ownsComparator;
    bool m_replaceEqual;
    ElementFunction m_retain;
    ElementFunction m_release;
    uint32_t m_count = 0;
    int m_level = 0;
    Node* m_head;
    MinStdRandom m_levels;
};

// A set whose equal keys replace each other.
class UniqueSet : public SortedSet {
public:
    UniqueSet(KeyLess less, KeyEqual equal, ElementFunction retainElement = nullptr,
              ElementFunction releaseElement = nullptr)
        : SortedSet(less, equal, retainElement, releaseElement, true) {}
};

class MapEntry final : public RefCounted {
public:
    MapEntry(RefCounted* key, RefCounted* value) : m_key(retain(key)), m_value(retain(value)) {}
    ~MapEntry() override {
        release(m_key);
        release(m_value);
    }
    RefCounted* key() const { return m_key; }
    RefCounted* value() const { return m_value; }

private:
    RefCounted* m_key;
    RefCounted* m_value;
};

// Counted keys to counted values; setting a key replaces its entry.
class SortedMap : public SortedSet {
public:
    SortedMap(KeyLess less, KeyEqual equal) : SortedSet(less, equal, retainCounted, releaseCounted, true) {}
    const void* keyOf(const void* element) const override {
        return static_cast<const MapEntry*>(element)->key();
    }
    RefCounted* get(const void* key) const;
    bool set(RefCounted* key, RefCounted* value);
    using VisitEntry = bool (*)(RefCounted* key, RefCounted* value, void* context);
    void forEach(VisitEntry visit, void* context) const;
    void forEachSafe(VisitEntry visit, void* context) const;
};

class IntegerMapEntry final : public RefCounted {
public:
    IntegerMapEntry(uint64_t key, RefCounted* value) : m_key(key), m_value(retain(value)) {}
    ~IntegerMapEntry() override { release(m_value); }
    const uint64_t* key() const { return &m_key; }
    RefCounted* value() const { return m_value; }

private:
    uint64_t m_key;
    RefCounted* m_value;
};

// 64-bit keys, compared as integers, to counted values.
class IntegerMap : public SortedSet {
public:
    IntegerMap();
    const void* keyOf(const void* element) const override {
        return static_cast<const IntegerMapEntry*>(element)->key();
    }
    RefCounted* get(uint64_t key) const;
    bool set(uint64_t key, RefCounted* value);
    bool remove(uint64_t key) { return SortedSet::remove(&key); }
    using VisitEntry = bool (*)(uint64_t key, RefCounted* value, void* context);
    void forEach(VisitEntry visit, void* context) const;
    void forEachSafe(VisitEntry visit, void* context) const;
};

}  // namespace net::p2p
