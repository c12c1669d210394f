#include "base/containers/HashTable.h"

#include <cstring>

#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"

namespace Zunder {

HashTable::HashTable(int32_t bucketCount) {
    if (bucketCount <= 0) return;
    const uint64_t bytes = uint64_t(bucketCount) * sizeof(Bucket*);
    if (uint64_t(bucketCount) > 0xFFFFFFFEu || bytes > 0xFFFFFFFFu) GCHeap::signalObjectTooLarge();
    m_buckets = static_cast<Bucket**>(systemAlloc(size_t(bytes), kSystemAllocZero));
    m_bucketCount = bucketCount;
}

HashTable::~HashTable() {
    // Subclass operations are gone by now: only the base release (nothing) applies.
    clearEntries();
    freeBucketArray(m_buckets);
    m_buckets = nullptr;
}

HashTable::Bucket* HashTable::allocBucket() {
    return static_cast<Bucket*>(systemAlloc(sizeof(Bucket), kSystemAllocZero));
}

void HashTable::freeBucket(Bucket* bucket) {
    systemFree(bucket);
}

HashTable::Bucket** HashTable::allocBucketArray(size_t count) {
    if (count > 0xFFFFFFFFu / sizeof(Bucket*)) GCHeap::signalObjectTooLarge();
    return static_cast<Bucket**>(systemAlloc(count * sizeof(Bucket*), 0));
}

void HashTable::freeBucketArray(Bucket** array) {
    systemFree(array);
}

bool HashTable::insert(uintptr_t key, uintptr_t value) {
    if (!m_buckets) return false;
    Bucket** chain = chainOf(key);
    for (Bucket* bucket = *chain; bucket; bucket = bucket->next) {
        if (!keysEqual(bucket->key, key)) continue;
        releaseEntry(bucket->key, bucket->value);
        bucket->key = key;
        bucket->value = value;
        if (m_count >= m_bucketCount / 2) grow();
        return true;
    }
    Bucket* bucket = allocBucket();
    if (!bucket) return false;
    bucket->key = key;
    bucket->value = value;
    bucket->next = *chain;
    *chain = bucket;
    ++m_count;
    // A failed growth leaves a working table; the insert still succeeded.
    if (m_count >= m_bucketCount / 2) grow();
    return true;
}

bool HashTable::lookup(uintptr_t key, uintptr_t* value) const {
    if (!m_buckets) return false;
    for (Bucket* bucket = *chainOf(key); bucket; bucket = bucket->next) {
        if (keysEqual(bucket->key, key)) {
            *value = bucket->value;
            return true;
        }
    }
    return false;
}

bool HashTable::remove(uintptr_t key) {
    if (!m_buckets) return false;
    for (Bucket** link = chainOf(key); *link; link = &(*link)->next) {
        Bucket* bucket = *link;
        if (!keysEqual(bucket->key, key)) continue;
        *link = bucket->next;
        releaseEntry(bucket->key, bucket->value);
        freeBucket(bucket);
        --m_count;
        return true;
    }
    return false;
}

void HashTable::clear() {
    clearEntries();
}

void HashTable::clearEntries() {
    if (m_count == 0) return;
    for (int32_t i = 0; i < m_bucketCount; ++i) {
        while (Bucket* bucket = m_buckets[i]) {
            m_buckets[i] = bucket->next;
            releaseEntry(bucket->key, bucket->value);
            freeBucket(bucket);
        }
    }
    m_count = 0;
}

void HashTable::forEachValue(void (*function)(uintptr_t value, void* context), void* context) const {
    if (m_count == 0) return;
    for (int32_t i = 0; i < m_bucketCount; ++i)
        for (Bucket* bucket = m_buckets[i]; bucket; bucket = bucket->next) function(bucket->value, context);
}

void HashTable::forEachUntil(bool (*function)(uintptr_t key, uintptr_t value, void* context),
                             void* context) const {
    if (m_count == 0) return;
    for (int32_t i = 0; i < m_bucketCount; ++i)
        for (Bucket* bucket = m_buckets[i]; bucket; bucket = bucket->next)
            if (!function(bucket->key, bucket->value, context)) return;
}

bool HashTable::grow() {
    if (!m_buckets) return false;
    const int64_t newCount = int64_t(m_bucketCount) * 2;
    if (newCount > 0x7FFFFFFF) return false;
    Bucket** array = allocBucketArray(size_t(newCount));
    if (!array) return false;
    std::memset(array, 0, size_t(newCount) * sizeof(Bucket*));
    for (int32_t i = 0; i < m_bucketCount; ++i) {
        while (Bucket* bucket = m_buckets[i]) {
            m_buckets[i] = bucket->next;
            Bucket** chain = &array[hashKey(bucket->key) % uint32_t(newCount)];
            bucket->next = *chain;
            *chain = bucket;
        }
    }
    freeBucketArray(m_buckets);
    m_buckets = array;
    m_bucketCount = int32_t(newCount);
    return true;
}

}  // namespace Zunder
