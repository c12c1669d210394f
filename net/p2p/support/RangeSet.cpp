/*
 * Keeps sorted lists of inclusive ranges and edits them in place by widening, trimming, splitting
 * and removing elements. RangeSet builds its set algebra on addRange() and removeRange(): a
 * complement is the whole line less a set, and an intersection removes the complement.
 * CountedRangeList splits its ranges instead, so that each piece has a single count, and
 * countRanges() lays those pieces over a RangeSet. In the walks, handle 0 stands for the position
 * outside the list, from which next() gives the lowest range and previous() the highest.
 */
#include "net/p2p/support/RangeSet.h"

#include <cstdint>

namespace net::p2p {

namespace {

// Saturates so that the touching test in addRange() does not wrap to 0 at the top of the line;
// minusOne() does the same at the bottom.
uint64_t plusOne(uint64_t value) {
    return value == UINT64_MAX ? value : value + 1;
}

uint64_t minusOne(uint64_t value) {
    return value == 0 ? value : value - 1;
}

}  // namespace

// The caller picks the position, as nothing here checks the order; after 0 means the front. The
// list keeps its own reference, so the creator's is dropped.
void RangeSet::insertNew(uint64_t low, uint64_t high, int32_t after) {
    auto* range = new Range(low, high);
    m_ranges.insertAfter(range, after);
    release(range);
}

bool RangeSet::contains(uint64_t value) const {
    for (int32_t handle = m_ranges.previous(0); handle > 0; handle = m_ranges.previous(handle)) {
        const Range* range = rangeAt(handle);
        // The ranges further down end even lower, so none of them can hold the value.
        if (range->end < value) return false;
        if (range->start <= value) return true;
    }
    return false;
}

// From the top down: the first range that overlaps or touches [low, high] widens to
// cover it and swallows the ranges below it that it then reaches; with none, the new
// range goes right after the first range that ends below `low`.
void RangeSet::addRange(uint64_t low, uint64_t high) {
    if (high < low) return;
    for (int32_t handle = m_ranges.previous(0); handle > 0; handle = m_ranges.previous(handle)) {
        Range* range = rangeAt(handle);
        // Adjacent ranges count as touching, which keeps the set free of neighbours that could be
        // one. Adding [4,9] to [1,3] and [10,12] first widens the upper range to [4,12], then
        // takes in [1,3] and leaves [1,12].
        if (range->start <= plusOne(high) && range->end >= minusOne(low)) {
            if (low < range->start) range->start = low;
            if (high > range->end) range->end = high;
            // Only lower ranges need a look: those above were passed because they start beyond
            // high + 1. The neighbour is fetched afresh from handle each time, since the previous
            // one has just been removed.
            for (int32_t below = m_ranges.previous(handle); below > 0; below = m_ranges.previous(handle)) {
                Range* lower = rangeAt(below);
                if (lower->end < minusOne(range->start)) break;
                if (lower->start < range->start) range->start = lower->start;
                m_ranges.remove(below);
            }
            return;
        }
        if (range->end < low) return insertNew(low, high, handle);
    }
    insertNew(low, high, 0);
}

void RangeSet::removeRange(uint64_t low, uint64_t high) {
    if (high < low) return;
    for (int32_t handle = m_ranges.next(0); handle > 0;) {
        Range* range = rangeAt(handle);
        // Taken before the edit, because handle may be removed below.
        const int32_t following = m_ranges.next(handle);
        if (range->start > high) return;
        if (range->end < low) {
            handle = following;
            continue;
        }
        if (range->start < low) {
            const uint64_t oldEnd = range->end;
            // low is above the range's start here, so low - 1 cannot wrap. Removing [4,6] from
            // [1,10] shortens it to [1,3] and inserts [7,10] right after; high + 1 cannot wrap
            // either, as the old end lies above high.
            range->end = low - 1;
            if (oldEnd > high) return insertNew(high + 1, oldEnd, handle);
        } else if (range->end > high) {
            range->start = high + 1;
            return;
        } else {
            m_ranges.remove(handle);
        }
        handle = following;
    }
}

void RangeSet::addAll(const RangeSet& other) {
    // Adding a set to itself changes nothing, and returning early avoids editing the list being
    // walked.
    if (&other == this) return;
    for (int32_t handle = other.m_ranges.next(0); handle > 0; handle = other.m_ranges.next(handle))
        addRange(other.rangeAt(handle)->start, other.rangeAt(handle)->end);
}

void RangeSet::removeAll(const RangeSet& other) {
    if (&other == this) return clear();
    for (int32_t handle = other.m_ranges.next(0); handle > 0; handle = other.m_ranges.next(handle))
        removeRange(other.rangeAt(handle)->start, other.rangeAt(handle)->end);
}

void RangeSet::addComplementOf(const RangeSet& other) {
    // The complement is finished in a temporary before this set changes, so other may be this set.
    // For [5,9] it holds [0,4] and [10, 2^64 - 1].
    RangeSet complement;
    complement.addRange(0, UINT64_MAX);
    complement.removeAll(other);
    addAll(complement);
}

void RangeSet::intersectWith(const RangeSet& other) {
    if (&other == this) return;
    RangeSet outside;
    // Whatever lies outside other is removed: [1,10] with [4,20] loses [0,3] and [21, 2^64 - 1]
    // and leaves [4,10]. An empty other empties this set.
    outside.addComplementOf(other);
    removeAll(outside);
}

uint64_t RangeSet::lowest() const {
    // 0 is also a valid lowest value, so only isEmpty() tells the two cases apart; the same holds
    // for highest().
    return isEmpty() ? 0 : firstRange()->start;
}

uint64_t RangeSet::highest() const {
    return isEmpty() ? 0 : lastRange()->end;
}

uint64_t RangeSet::valueCount() const {
    // The full line is always one range, since touching ranges merge, and its sum would wrap to 0.
    // Any other set lacks at least one value, so its total fits.
    if (rangeCount() == 1 && firstRange()->start == 0 && firstRange()->end == UINT64_MAX) return UINT64_MAX;
    uint64_t total = 0;
    for (int32_t handle = m_ranges.next(0); handle > 0; handle = m_ranges.next(handle))
        total += rangeAt(handle)->end - rangeAt(handle)->start + 1;
    return total;
}

void RangeSet::forEachRange(VisitRange visit, void* context) const {
    // The visitor stops the walk by returning false. It must not change the set, as the next
    // handle is looked up after the call.
    for (int32_t handle = m_ranges.next(0); handle > 0; handle = m_ranges.next(handle))
        if (!visit(rangeAt(handle)->start, rangeAt(handle)->end, context)) return;
}

void RangeSet::forEachValue(VisitValue visit, void* context) const {
    for (int32_t handle = m_ranges.next(0); handle > 0; handle = m_ranges.next(handle)) {
        const Range* range = rangeAt(handle);
        for (uint64_t value = range->start;; ++value) {
            if (!visit(value, context)) return;
            // The end is tested after the visit because value <= end would hold forever for a
            // range ending at 2^64 - 1.
            if (value == range->end) break;
        }
    }
}

int32_t CountedRangeList::insertNew(uint64_t low, uint64_t high, uint32_t count, int32_t before) {
    auto* range = new CountedRange(low, high, count);
    const int32_t handle = m_ranges.insertBefore(range, before);
    release(range);
    return handle;
}

// Walks up from `low`: a gap becomes a range of count 1, a range reaching below the
// current position or above `high` is split so the outside part keeps its count, and
// each covered range counts one more.
void CountedRangeList::addRange(uint64_t low, uint64_t high) {
    if (high < low) return;
    uint64_t position = low;
    for (int32_t handle = m_ranges.next(0); handle > 0; handle = m_ranges.next(handle)) {
        CountedRange* range = rangeAt(handle);
        // Position is the lowest value not yet counted. Adding [3,7] to [5,10] at count 1 gives
        // [3,4] at 1, [5,7] at 2 and [8,10] at 1.
        if (range->end < position) continue;
        if (range->start > high) break;
        if (range->start > position) {
            insertNew(position, range->start - 1, 1, handle);
            position = range->start;
        }
        if (range->start < position) {
            // The outside part goes in before the current handle, so the walk does not meet it
            // again.
            insertNew(range->start, position - 1, range->count, handle);
            range->start = position;
        }
        if (range->end > high) {
            const int32_t after = m_ranges.next(handle);
            insertNew(high + 1, range->end, range->count, after);
            range->end = high;
        }
        ++range->count;
        if (range->end == UINT64_MAX || range->end >= high) return;
        position = range->end + 1;
    }
    // Reached when the top of the request, from position to high, lies in no range. It goes before
    // the first range above high, or at the end of the list when there is none.
    int32_t before = 0;
    for (int32_t handle = m_ranges.next(0); handle > 0; handle = m_ranges.next(handle))
        if (rangeAt(handle)->start > high) {
            before = handle;
            break;
        }
    insertNew(position, high, 1, before);
}

void CountedRangeList::addAll(const RangeSet& set) {
    const HandleList& ranges = set.ranges();
    for (int32_t handle = ranges.next(0); handle > 0; handle = ranges.next(handle)) {
        const auto* range = static_cast<const Range*>(ranges.objectAt(handle));
        addRange(range->start, range->end);
    }
}

// Appends to output without clearing it, in ascending order. The list must retain its elements,
// since emit drops its own reference. With [5,7] at count 2, a wanted [3,9] yields [3,4] at 0,
// [5,7] at 2 and [8,9] at 0.
void CountedRangeList::countRanges(const RangeSet& set, HandleList& output) const {
    auto emit = [&](uint64_t low, uint64_t high, uint32_t count) {
        auto* piece = new CountedRange(low, high, count);
        output.append(piece);
        release(piece);
    };
    const HandleList& wanted = set.ranges();
    for (int32_t handle = wanted.next(0); handle > 0; handle = wanted.next(handle)) {
        const auto* range = static_cast<const Range*>(wanted.objectAt(handle));
        uint64_t position = range->start;
        bool done = false;
        for (int32_t counted = m_ranges.next(0); counted > 0 && !done; counted = m_ranges.next(counted)) {
            const CountedRange* piece = rangeAt(counted);
            if (piece->end < position) continue;
            if (piece->start > range->end) break;
            if (piece->start > position) emit(position, piece->start - 1, 0);
            const uint64_t from = piece->start > position ? piece->start : position;
            const uint64_t to = piece->end < range->end ? piece->end : range->end;
            emit(from, to, piece->count);
            // Stopping here skips the final gap and keeps to + 1 from wrapping at the top of the
            // line.
            if (to == range->end)
                done = true;
            else
                position = to + 1;
        }
        if (!done) emit(position, range->end, 0);
    }
}

}  // namespace net::p2p
