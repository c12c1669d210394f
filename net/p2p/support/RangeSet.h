#pragma once
// Sets of 64-bit values (sequence numbers) as ranges kept ascending, disjoint and never
// adjacent, and a list of ranges that counts how often each value was added. Ranges are
// inclusive at both ends. Searches start from the top, for sequence numbers mostly
// arrive in increasing order.

#include <cstdint>

#include "net/p2p/support/HandleList.h"
#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

class Range final : public RefCounted {
public:
    Range(uint64_t start, uint64_t end) : start(start), end(end) {}
    uint64_t start;
    uint64_t end;
};

class RangeSet final : public RefCounted {
public:
    RangeSet() : m_ranges(retainCounted, releaseCounted) {}

    bool contains(uint64_t value) const;
    void add(uint64_t value) { addRange(value, value); }
    void addRange(uint64_t low, uint64_t high);
    void remove(uint64_t value) { removeRange(value, value); }
    void removeRange(uint64_t low, uint64_t high);
    void addAll(const RangeSet& other);
    void removeAll(const RangeSet& other);
    // Adds [0, 2^64 - 1] less the other set.
    void addComplementOf(const RangeSet& other);
    void intersectWith(const RangeSet& other);

    uint64_t lowest() const;
    uint64_t highest() const;
    const Range* firstRange() const { return static_cast<const Range*>(m_ranges.first()); }
    const Range* lastRange() const { return static_cast<const Range*>(m_ranges.last()); }
    bool isEmpty() const { return m_ranges.count() == 0; }
    uint32_t rangeCount() const { return m_ranges.count(); }
    // The whole line reports 2^64 - 1, for its true count does not fit.
    uint64_t valueCount() const;
    void clear() { m_ranges.clear(); }

    using VisitRange = bool (*)(uint64_t low, uint64_t high, void* context);
    using VisitValue = bool (*)(uint64_t value, void* context);
    void forEachRange(VisitRange visit, void* context) const;
    void forEachValue(VisitValue visit, void* context) const;
    const HandleList& ranges() const { return m_ranges; }

private:
    Range* rangeAt(int32_t handle) const { return static_cast<Range*>(m_ranges.objectAt(handle)); }
    void insertNew(uint64_t low, uint64_t high, int32_t after);

    HandleList m_ranges;
};

class CountedRange final : public RefCounted {
public:
    CountedRange(uint64_t start, uint64_t end, uint32_t count) : start(start), end(end), count(count) {}
    uint64_t start;
    uint64_t end;
    uint32_t count;
};

class CountedRangeList final : public RefCounted {
public:
    CountedRangeList() : m_ranges(retainCounted, releaseCounted) {}

    // Adds 1 to the count of every value in [low, high].
    void addRange(uint64_t low, uint64_t high);
    void addAll(const RangeSet& set);
    void clear() { m_ranges.clear(); }
    // Pieces of `CountedRange` covering each range of `set` exactly: the overlap with a
    // counted range at its count, the gaps at count 0.
    void countRanges(const RangeSet& set, HandleList& output) const;
    const HandleList& ranges() const { return m_ranges; }

private:
    CountedRange* rangeAt(int32_t handle) const {
        return static_cast<CountedRange*>(m_ranges.objectAt(handle));
    }
    int32_t insertNew(uint64_t low, uint64_t high, uint32_t count, int32_t before);

    HandleList m_ranges;
};

}  // namespace net::p2p
