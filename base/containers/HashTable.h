#pragma once
// A chained hash table of pointer-sized keys and values in system memory. Subclasses
// decide what a key is and who owns it through the virtual operations: bucket
// allocation, hashing, key equality and the release of a replaced or removed entry.
// The load stays below one half: the table doubles when its count reaches half the
// bucket count, and it never shrinks.

#include <cstddef>
#include <cstdint>

namespace Zunder {

class HashTable {
public:
    struct Bucket {
        Bucket* next;
        uintptr_t key;
        uintptr_t value;
    };

    explicit HashTable(int32_t bucketCount);
    virtual ~HashTable();
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    // False without a bucket array or when no bucket could be had.
    bool insert(uintptr_t key, uintptr_t value);
    bool lookup(uintptr_t key, uintptr_t* value) const;
    bool remove(uintptr_t key);
    void clear();
    void forEachValue(void (*function)(uintptr_t value, void* context), void* context) const;
    void forEachUntil(bool (*function)(uintptr_t key, uintptr_t value, void* context), void* context) const;
    bool grow();

    int32_t count() const { return m_count; }
    int32_t bucketCount() const { return m_bucketCount; }

protected:
    virtual Bucket* allocBucket();
    virtual void freeBucket(Bucket* bucket);
    virtual Bucket** allocBucketArray(size_t count);
    virtual void freeBucketArray(Bucket** array);
    virtual uint32_t hashKey(uintptr_t key) const { return uint32_t(key); }
    virtual bool keysEqual(uintptr_t stored, uintptr_t key) const { return stored == key; }
    virtual void releaseEntry(uintptr_t /*key*/, uintptr_t /*value*/) {}

    // Empties the table through the operations of the class that calls it; destructors of
    // subclasses that own keys or values call it first.
    void clearEntries();

private:
    Bucket** chainOf(uintptr_t key) const { return &m_buckets[hashKey(key) % uint32_t(m_bucketCount)]; }

    Bucket** m_buckets = nullptr;
    int32_t m_count = 0;
    int32_t m_bucketCount = 0;
};

}  // namespace Zunder
