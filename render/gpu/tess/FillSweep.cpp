/*
 * Cuts a path's filled area into trapezoids by moving a vertical line from left to right over its
 * edges. Starts and ends are queued first; the main loop then pops the earliest event, closes the
 * slab to its left if the truncated x has changed, and applies the event to the list of active
 * edges, kept from top to bottom. Changes to that list test new neighbours and may queue their
 * crossing, so the queue can grow while it is drained. Edges must arrive monotone in x, with x0
 * not above x1.
 */
#include "render/gpu/tess/FillSweep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "render/gpu/tess/CurveGeometry.h"
#include "render/gpu/tess/FillPath.h"
#include "render/gpu/tess/ShapeEdge.h"
#include "render/gpu/tess/ShapeMesh.h"

namespace render {

namespace {

using SweepProduct = __int128;

constexpr size_t kEventsPerEdge = 8;
constexpr size_t kInitialActiveEdges = 256;
constexpr size_t kIntersectionCacheSlots = 16;

// The numbers give the order at one x and y. Where one edge ends and another starts, the end comes
// first, so the old edge is gone before its follower is placed in the list.
enum SweepEventKind : uint32_t { kEdgeEnd = 1, kIntersection = 2, kEdgeStart = 3 };

struct SweepDirection {
    int64_t dx = 0, dy = 0;
};

// The order of events at one x, and of active edges at one stop: y, then kind (ends
// before crossings before starts), then slope, then curvature.
struct SweepOrderKey {
    int32_t y = 0;
    uint32_t kind = 0;
    SweepDirection direction;
    int64_t curvature = 0;
};

struct SweepEvent {
    // Exact for every 32-bit twip; a crossing may lie between integers.
    double x = 0;
    SweepOrderKey key;
    uint32_t edge = 0;
    uint32_t secondEdge = 0;
};

// The y values are those at the left side, right side and middle of the slab last closed.
// `currentY` and `direction` also describe the edge at the current stop, which is what an
// insertion compares against.
struct ActiveEdge {
    int32_t previousY = 0, currentY = 0, middleY = 0;
    SweepDirection direction;
    uint32_t kind = 0;
    int64_t curvature = 0;
    uint32_t edge = 0;
};

struct IntersectionCacheEntry {
    uint32_t first = std::numeric_limits<uint32_t>::max();
    uint32_t second = std::numeric_limits<uint32_t>::max();
    int count = 0;
    FloatPoint points[4];
};

// A zero direction counts as straight down; one pointing left is turned around, so
// slopes compare as dy / |dx| by a cross product.
SweepDirection forSlopeOrder(SweepDirection d) {
    if (d.dx == 0 && d.dy == 0) return {0, 1};
    if (d.dx < 0) return {-d.dx, -d.dy};
    return d;
}

int compareSlopes(SweepDirection a, SweepDirection b) {
    a = forSlopeOrder(a);
    b = forSlopeOrder(b);
    // Compares slopes without dividing: (10, 5) against (4, 3) gives 5 · 4 = 20 and 3 · 10 = 30,
    // so the first sorts higher up. The factors can need more than 32 bits, hence the 128-bit
    // product.
    SweepProduct left = SweepProduct(a.dy) * b.dx, right = SweepProduct(b.dy) * a.dx;
    if (left != right) return left < right ? -1 : 1;
    // Two vertical directions give 0 on both sides, so their signs decide, up before down.
    if (a.dx == 0 && b.dx == 0) {
        int signA = a.dy < 0 ? -1 : 1, signB = b.dy < 0 ? -1 : 1;
        if (signA != signB) return signA < signB ? -1 : 1;
    }
    return 0;
}

int compareKeys(const SweepOrderKey& a, const SweepOrderKey& b) {
    if (a.y != b.y) return a.y < b.y ? -1 : 1;
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    if (int slope = compareSlopes(a.direction, b.direction)) return slope;
    if (a.curvature != b.curvature) return a.curvature < b.curvature ? -1 : 1;
    return 0;
}

bool eventBefore(const SweepEvent& a, const SweepEvent& b) {
    if (a.x != b.x) return a.x < b.x;
    return compareKeys(a.key, b.key) < 0;
}

// std heap functions keep the greatest element first; this keeps the earliest.
bool eventAfter(const SweepEvent& a, const SweepEvent& b) {
    return eventBefore(b, a);
}

bool sameCrossing(const SweepEvent& a, const SweepEvent& b) {
    // A pair may be queued again whenever it becomes adjacent. Both index orders match, since a
    // duplicate with the pair reversed would swap the two edges back.
    bool samePair = (a.edge == b.edge && a.secondEdge == b.secondEdge) ||
                    (a.edge == b.secondEdge && a.secondEdge == b.edge);
    return samePair && a.key.kind == b.key.kind && a.x == b.x && a.key.y == b.key.y &&
           a.key.direction.dx == b.key.direction.dx && a.key.direction.dy == b.key.direction.dy;
}

// Truncation toward zero, held inside the 32-bit range.
int32_t truncatedToInt32(double v) {
    // The comparisons are negated so that a NaN also returns here and does not reach the cast,
    // which is undefined for values out of range.
    if (!(v > double(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
    if (!(v < double(std::numeric_limits<int32_t>::max()))) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

int64_t curvatureOf(const ShapeEdge& e) {
    // Second difference of y, positive when the curve bends towards larger y. It separates edges
    // that leave a point with equal slope: y0 = 0, cy = 0, y1 = 10 gives 10, which sorts below a
    // straight edge's 0.
    return e.straight() ? 0 : int64_t{e.y0} - 2 * int64_t{e.cy} + e.y1;
}

// A trapezoid of the next slab continues one of this slab along the same edge or along
// the edge that follows it.
bool edgeContinues(const ShapeEdge& from, uint32_t fromIndex, const ShapeEdge& to, uint32_t toIndex) {
    return fromIndex == toIndex || (from.x1 == to.x0 && from.y1 == to.y0);
}

class SweepFailed {};

class FillSweeper {
public:
    FillSweeper(FillPath& path, const std::vector<ShapeEdge>& edges) : m_path(path), m_edges(edges) {}

    void run() {
        m_queue.reserve(kEventsPerEdge * m_path.edges.size());
        m_active.reserve(kInitialActiveEdges);
        for (uint16_t index : m_path.edges) {
            if (index >= m_edges.size()) throw SweepFailed();
            pushEdgeEvents(index);
        }
        m_stopX = m_queue.front().x;
        m_stopXTruncated = truncatedToInt32(m_stopX);
        while (!m_queue.empty()) {
            SweepEvent event = popEvent();
            if (event.key.kind == kIntersection)
                while (!m_queue.empty() && sameCrossing(m_queue.front(), event)) popEvent();
            m_eventX = event.x;
            int32_t eventXTruncated = truncatedToInt32(event.x);
            // Events whose x truncates to the same twip share a stop: 10.2 and 10.8 close nothing
            // between them, and 11.0 then closes the slab from 10 to 11. This comes before the
            // event is applied, because the slab's spans are those of the list as it stood to the
            // left.
            if (eventXTruncated != m_stopXTruncated) {
                closeSlab(event.x, eventXTruncated);
                m_stopX = event.x;
                m_stopXTruncated = eventXTruncated;
            }
            apply(event);
        }
    }

private:
    void pushEdgeEvents(uint32_t index) {
        const ShapeEdge& e = m_edges[index];
        SweepDirection start, end;
        if (e.straight()) {
            start = {int64_t{e.x1} - e.x0, int64_t{e.y1} - e.y0};
            end = {-start.dx, -start.dy};
        } else {
            startDirection(e, start.dx, start.dy);
            end = {int64_t{e.x1} - e.cx, int64_t{e.y1} - e.cy};
        }
        int64_t curvature = curvatureOf(e);
        pushEvent({double(e.x0), {e.y0, kEdgeStart, start, curvature}, index, index});
        pushEvent({double(e.x1), {e.y1, kEdgeEnd, end, curvature}, index, index});
    }

    void pushEvent(const SweepEvent& event) {
        // Counts the events ever queued, not those waiting, so popping frees no budget and the
        // main loop has to end.
        if (m_eventsQueued == kMaxSweepEvents) throw SweepFailed();
        ++m_eventsQueued;
        if (m_queue.size() == m_queue.capacity())
            m_queue.reserve(std::max({m_queue.size() + 1, size_t{16}, 2 * m_queue.capacity()}));
        m_queue.push_back(event);
        std::push_heap(m_queue.begin(), m_queue.end(), eventAfter);
    }

    SweepEvent popEvent() {
        std::pop_heap(m_queue.begin(), m_queue.end(), eventAfter);
        SweepEvent event = m_queue.back();
        m_queue.pop_back();
        return event;
    }

    // Moves every active edge to the slab's right boundary, restores the y order at
    // the slab's middle, and emits and links the slab's filled spans.
    void closeSlab(double eventX, int32_t xRight) {
        int32_t xLeft = m_stopXTruncated;
        // Edges can meet at the slab's sides, so their order is read between them. In a slab from
        // 10 to 11 the middle truncates to 10, and edges that tie there keep their order.
        int32_t xMiddle = truncatedToInt32((m_stopX + eventX) / 2);
        for (ActiveEdge& active : m_active) {
            const ShapeEdge& e = m_edges[active.edge];
            // The old right side becomes the new left side unchanged, so neighbouring slabs share
            // exact y values, which `linkSlab` compares for equality.
            active.previousY = active.currentY;
            active.middleY = yAtX(e, xMiddle);
            YAndDirection right = yAndDirectionAtX(e, xRight);
            active.currentY = right.y;
            active.direction = {right.dx, right.dy};
        }
        sortByMiddle();
        size_t slabBegin = m_path.trapezoids.size();
        if (m_path.evenOdd) {
            for (size_t i = 0; i + 1 < m_active.size(); i += 2) emitTrapezoid(xLeft, xRight, i, i + 1);
        } else {
            // With windings +1, +1, -1, -1 the sum runs 1, 2, 1, 0 and gives one trapezoid from
            // the first edge to the fourth, where even-odd gives two. A run that does not return
            // to zero emits nothing.
            int64_t winding = 0;
            size_t spanStart = 0;
            for (size_t i = 0; i < m_active.size(); ++i) {
                if (winding == 0) spanStart = i;
                winding += m_edges[m_active[i].edge].has(ShapeEdge::kRightToLeft) ? -1 : 1;
                if (winding == 0) emitTrapezoid(xLeft, xRight, spanStart, i);
            }
        }
        linkSlab(slabBegin);
        m_previousSlabBegin = slabBegin;
        m_previousSlabEnd = m_path.trapezoids.size();
    }

    // Adjacent swaps only: each swap brings two new edges next to each other, and those
    // are tested for a crossing.
    void sortByMiddle() {
        size_t p = 0;
        while (p + 1 < m_active.size()) {
            if (m_active[p].middleY <= m_active[p + 1].middleY) {
                ++p;
                continue;
            }
            std::swap(m_active[p], m_active[p + 1]);
            if (p > 0) testAdjacent(p - 1);
            if (p + 2 < m_active.size()) testAdjacent(p + 1);
            // The entry that moved up may also belong above the one before it, so step back:
            // middles 3, 5, 1 become 3, 1, 5, then 1, 3, 5.
            p = p > 0 ? p - 1 : p + 1;
        }
    }

    void emitTrapezoid(int32_t xLeft, int32_t xRight, size_t upper, size_t lower) {
        if (m_path.trapezoids.size() == kMaxSweepTrapezoids) throw SweepFailed();
        const ActiveEdge& top = m_active[upper];
        const ActiveEdge& bottom = m_active[lower];
        Trapezoid t;
        t.xLeft = xLeft;
        t.xRight = xRight;
        t.yTopLeft = top.previousY;
        t.yTopRight = top.currentY;
        t.yBottomRight = bottom.currentY;
        t.yBottomLeft = bottom.previousY;
        t.lowerEdge = bottom.edge;
        t.upperEdge = top.edge;
        m_path.trapezoids.push_back(t);
    }

    // A new trapezoid with a left side of some height continues the first open
    // trapezoid of the previous slab that meets it there along the same bounding edges.
    // The previous slab's trapezoids are looked up by their right side, in index order
    // among equal sides.
    void linkSlab(size_t slabBegin) {
        auto& trapezoids = m_path.trapezoids;
        auto rightSide = [&](uint32_t i) {
            // The index breaks ties, since `std::sort` does not keep the order of equal elements.
            return std::tuple(trapezoids[i].yTopRight, trapezoids[i].yBottomRight, i);
        };
        m_previousByRightSide.clear();
        for (size_t o = m_previousSlabBegin; o < m_previousSlabEnd; ++o)
            m_previousByRightSide.push_back(static_cast<uint32_t>(o));
        std::sort(m_previousByRightSide.begin(), m_previousByRightSide.end(),
                  [&](uint32_t a, uint32_t b) { return rightSide(a) < rightSide(b); });
        for (size_t n = slabBegin; n < trapezoids.size(); ++n) {
            Trapezoid& next = trapezoids[n];
            // A left side of no height is a point where a span opens, so a new chain starts here.
            if (next.yTopLeft == next.yBottomLeft) continue;
            auto firstMeeting = std::lower_bound(m_previousByRightSide.begin(), m_previousByRightSide.end(),
                                                 std::pair(next.yTopLeft, next.yBottomLeft),
                                                 [&](uint32_t o, std::pair<int32_t, int32_t> side) {
                                                     return std::pair(trapezoids[o].yTopRight,
                                                                      trapezoids[o].yBottomRight) < side;
                                                 });
            for (auto it = firstMeeting; it != m_previousByRightSide.end(); ++it) {
                Trapezoid& old = trapezoids[*it];
                if (old.yTopRight != next.yTopLeft || old.yBottomRight != next.yBottomLeft) break;
                // Several old trapezoids may share this right side. Passing over those already
                // continued gives a trapezoid at most one successor, so `next` and `previous`
                // mirror each other.
                if (old.next != -1) continue;
                if (!edgeContinues(m_edges[old.upperEdge], old.upperEdge, m_edges[next.upperEdge],
                                   next.upperEdge) ||
                    !edgeContinues(m_edges[old.lowerEdge], old.lowerEdge, m_edges[next.lowerEdge],
                                   next.lowerEdge))
                    continue;
                old.next = static_cast<int32_t>(n);
                next.previous = static_cast<int32_t>(*it);
                break;
            }
        }
    }

    void apply(const SweepEvent& event) {
        switch (event.key.kind) {
            case kEdgeEnd:
                removeEdge(event.edge);
                break;
            case kIntersection:
                crossEdges(event.edge, event.secondEdge);
                break;
            default:
                insertEdge(event);
                break;
        }
    }

    size_t positionOf(uint32_t edge) const {
        for (size_t i = 0; i < m_active.size(); ++i)
            if (m_active[i].edge == edge) return i;
        return m_active.size();
    }

    void removeEdge(uint32_t edge) {
        size_t at = positionOf(edge);
        if (at == m_active.size()) return;
        m_active.erase(m_active.begin() + static_cast<ptrdiff_t>(at));
        if (at > 0 && at < m_active.size()) testAdjacent(at - 1);
    }

    // The first edge passes below the second; the entries swap and every pair that
    // became adjacent is tested, then the two edges for a further crossing.
    void crossEdges(uint32_t first, uint32_t second) {
        size_t firstAt = positionOf(first), secondAt = positionOf(second);
        // The event may be out of date: an edge may have ended, or the sort at a slab's middle may
        // already have put the first edge below the second.
        if (firstAt == m_active.size() || secondAt == m_active.size() || firstAt > secondAt) return;
        std::swap(m_active[firstAt], m_active[secondAt]);
        // Each index follows its edge again. If B crosses C in A, B, C, D, the list is now A, C,
        // B, D, so B-D and A-C are tested here and C-B by the last call.
        std::swap(firstAt, secondAt);
        auto testUnlessSwapped = [&](size_t upper) {
            if (upper + 1 >= m_active.size()) return;
            uint32_t a = m_active[upper].edge, b = m_active[upper + 1].edge;
            if ((a == first && b == second) || (a == second && b == first)) return;
            testAdjacent(upper);
        };
        testUnlessSwapped(firstAt);
        if (firstAt > 0) testUnlessSwapped(firstAt - 1);
        testUnlessSwapped(secondAt);
        if (secondAt > 0) testUnlessSwapped(secondAt - 1);
        testPair(second, first);
    }

    void insertEdge(const SweepEvent& event) {
        // Finds the place after the last entry that does not sort later, so exact ties go below.
        // Active entries all carry the start kind, so y, slope and curvature decide: from one
        // point, direction (10, -5) lands above (10, 5).
        size_t low = 0, high = m_active.size();
        while (low < high) {
            size_t middle = low + (high - low) / 2;
            const ActiveEdge& a = m_active[middle];
            SweepOrderKey existing{a.currentY, a.kind, a.direction, a.curvature};
            if (compareKeys(existing, event.key) <= 0)
                low = middle + 1;
            else
                high = middle;
        }
        if (m_active.size() == m_active.capacity())
            m_active.reserve(std::max({m_active.size() + 1, size_t{16}, 2 * m_active.capacity()}));
        ActiveEdge entry;
        entry.previousY = entry.currentY = entry.middleY = event.key.y;
        entry.direction = event.key.direction;
        entry.kind = event.key.kind;
        entry.curvature = event.key.curvature;
        entry.edge = event.edge;
        m_active.insert(m_active.begin() + static_cast<ptrdiff_t>(low), entry);
        if (low > 0) testAdjacent(low - 1);
        if (low + 1 < m_active.size()) testAdjacent(low);
    }

    void testAdjacent(size_t upper) { testPair(m_active[upper].edge, m_active[upper + 1].edge); }

    // Queues the pair's first crossing right of the current event, the upper edge first.
    void testPair(uint32_t upper, uint32_t lower) {
        const IntersectionCacheEntry& crossings = crossingsOf(upper, lower);
        for (int i = 0; i < crossings.count; ++i) {
            const FloatPoint& point = crossings.points[i];
            // Strictly to the right, or handling a crossing would queue it again. Later ones wait
            // for `crossEdges` to test the pair anew: with crossings listed at 40 and 90, handling
            // 40 queues 90.
            if (!(double(point.x) > m_eventX)) continue;
            SweepOrderKey key{truncatedToInt32(point.y), kIntersection, {0, -1}, curvatureOf(m_edges[upper])};
            pushEvent({double(point.x), key, upper, lower});
            return;
        }
    }

    const IntersectionCacheEntry& crossingsOf(uint32_t a, uint32_t b) {
        // Edges 3 and 7 in either order use slot (3 · 31 + 7) % 16 = 4, and `intersect` gets them
        // in one order, so repeated tests see the same points. The returned reference holds until
        // the next lookup, which may overwrite the slot.
        if (b < a) std::swap(a, b);
        IntersectionCacheEntry& slot = m_cache[(a * 31u + b) % kIntersectionCacheSlots];
        if (slot.first != a || slot.second != b) {
            slot.first = a;
            slot.second = b;
            slot.count = intersect(m_edges[a], m_edges[b], slot.points);
        }
        return slot;
    }

    FillPath& m_path;
    const std::vector<ShapeEdge>& m_edges;
    std::vector<SweepEvent> m_queue;
    std::vector<ActiveEdge> m_active;
    IntersectionCacheEntry m_cache[kIntersectionCacheSlots];
    size_t m_eventsQueued = 0;
    // Keeps the fraction of the event that opened the slab; the truncated copy is the slab's left
    // side.
    double m_stopX = 0;
    int32_t m_stopXTruncated = 0;
    double m_eventX = 0;
    size_t m_previousSlabBegin = 0, m_previousSlabEnd = 0;
    // A member so that its storage is reused from slab to slab.
    std::vector<uint32_t> m_previousByRightSide;
};

}  // namespace

bool sweep(FillPath& path) {
    path.trapezoids.clear();
    if (path.edges.empty() || !path.owner) return false;
    try {
        FillSweeper(path, path.owner->edges).run();
        return true;
    } catch (const SweepFailed&) {
    } catch (const std::bad_alloc&) {
    }
    // A sweep can fail after emitting some slabs, so the partial result is dropped and its memory
    // given back.
    path.trapezoids.clear();
    path.trapezoids.shrink_to_fit();
    return false;
}

}  // namespace render
