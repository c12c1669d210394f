// The scan's two active-edge sorts: the walk over a range and the move of the edges
// recorded as stepped back must both leave exactly the stable order by x.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "render/soft/raster/ActiveEdgeSort.h"

namespace render {
namespace {

// Active edges with the given x, linked in that order; an edge's place in `xs` names it.
struct EdgeList {
    explicit EdgeList(const std::vector<int32_t>& xs) : edges(xs.size()) {
        for (size_t i = 0; i < xs.size(); ++i) {
            edges[i].x = xs[i];
            edges[i].prev = i ? &edges[i - 1] : nullptr;
            edges[i].next = i + 1 < xs.size() ? &edges[i + 1] : nullptr;
        }
        head = edges.empty() ? nullptr : edges.data();
    }
    // The names in list order, checking the back links on the way.
    std::vector<size_t> order() const {
        std::vector<size_t> names;
        const RActiveEdge* before = nullptr;
        for (const RActiveEdge* edge = head; edge; edge = edge->next) {
            EXPECT_EQ(edge->prev, before);
            names.push_back(size_t(edge - edges.data()));
            before = edge;
        }
        return names;
    }
    std::vector<RActiveEdge> edges;
    RActiveEdge* head;
};

// What a scan records: the edges left of the largest x before them, in list order, the
// last slot taking every one past the record's size.
struct Record {
    explicit Record(EdgeList& list) {
        std::vector<RActiveEdge*> stepped;
        int32_t maxX = INT32_MIN;
        for (RActiveEdge& edge : list.edges) {
            if (edge.x < maxX) stepped.push_back(&edge);
            maxX = std::max(maxX, edge.x);
        }
        count = uint32_t(stepped.size());
        for (size_t i = 0; i < stepped.size(); ++i)
            slots[std::min<size_t>(i, kSteppedBackRecord)] = stepped[i];
        first = stepped.empty() ? nullptr : stepped.front();
        last = stepped.empty() ? nullptr : stepped.back();
    }
    RActiveEdge* slots[kSteppedBackRecord + 1] = {};
    uint32_t count = 0;
    RActiveEdge* first = nullptr;
    RActiveEdge* last = nullptr;
};

std::vector<size_t> stableOrder(const std::vector<int32_t>& xs) {
    std::vector<size_t> names(xs.size());
    std::iota(names.begin(), names.end(), size_t(0));
    std::stable_sort(names.begin(), names.end(), [&](size_t a, size_t b) { return xs[a] < xs[b]; });
    return names;
}

std::vector<int32_t> randomXs(size_t count, int32_t range, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<int32_t> xs(count);
    for (int32_t& x : xs) x = int32_t(random() % uint32_t(range));
    return xs;
}

// Sorted x with the edges at `from` moved to `to`, one by one: few inversions.
std::vector<int32_t> sortedWithMoves(size_t count, std::vector<std::pair<size_t, int32_t>> moves) {
    std::vector<int32_t> xs(count);
    for (size_t i = 0; i < count; ++i) xs[i] = int32_t(i / 2) * 10;
    for (auto [at, x] : moves) xs[at] = x;
    return xs;
}

// Sorted x with `count` edges, every third, stepped back to the first few x.
std::vector<int32_t> everyThirdSteppedBack(uint32_t count) {
    std::vector<std::pair<size_t, int32_t>> moves;
    for (uint32_t i = 1; i <= count; ++i) moves.push_back({size_t(i) * 3, int32_t(i % 10)});
    return sortedWithMoves(size_t(count) * 3 + 4, moves);
}

struct SortCase {
    std::string name;
    std::vector<int32_t> xs;
};

std::vector<SortCase> sortCases() {
    std::vector<SortCase> cases = {
        {"empty", {}},
        {"one", {5}},
        {"sorted with ties", {1, 1, 2, 2, 2, 9}},
        {"all equal", std::vector<int32_t>(40, 7)},
        {"second goes to the head", {5, 3, 6, 8}},
        {"ties the head", {5, 5, 3, 5}},
        {"last goes to the head", {2, 4, 6, 8, 1}},
        {"last goes between ties", {2, 4, 4, 4, 8, 4}},
        {"one stepped far back", sortedWithMoves(60, {{50, 3}})},
        {"inversions at head and tail", sortedWithMoves(60, {{1, -5}, {58, 0}, {59, 10}})},
        {"inversions among stepped back", {9, 1, 8, 2, 7, 3, 6, 4, 5}},
        {"reversed", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"record just full", everyThirdSteppedBack(kSteppedBackRecord)},
        {"record overflows by one", everyThirdSteppedBack(kSteppedBackRecord + 1)},
        {"record overflows by two", everyThirdSteppedBack(kSteppedBackRecord + 2)},
        {"record overflows", randomXs(200, 1000, 1)},
    };
    for (uint32_t seed = 2; seed < 40; ++seed) {
        // Many ties, and from one inversion to many.
        cases.push_back(
            {"random " + std::to_string(seed), randomXs(seed % 8 * 12 + 2, int32_t(seed % 5 + 2), seed)});
        std::vector<int32_t> stepped = sortedWithMoves(96, {});
        std::mt19937 random(seed);
        for (uint32_t i = 0; i < seed; ++i) stepped[random() % stepped.size()] -= int32_t(random() % 40);
        cases.push_back({"stepped " + std::to_string(seed), stepped});
    }
    return cases;
}

TEST(ActiveEdgeSortTest, BothSortsGiveTheStableOrder) {
    for (const SortCase& c : sortCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<size_t> expected = stableOrder(c.xs);

        EdgeList whole(c.xs);
        if (whole.head) sortEdgeRange(whole.head, whole.head->next, nullptr);
        EXPECT_EQ(whole.order(), expected);

        EdgeList range(c.xs);
        const Record rangeRecord(range);
        if (rangeRecord.first) sortEdgeRange(range.head, rangeRecord.first, rangeRecord.last);
        EXPECT_EQ(range.order(), expected);

        // As the scan hands it over: the record when it fits, else the range.
        EdgeList stepped(c.xs);
        const Record record(stepped);
        if (record.count)
            sortSteppedEdges(stepped.head, record.slots, record.count, record.first, record.last);
        EXPECT_EQ(stepped.order(), expected);
    }
}

TEST(ActiveEdgeSortTest, TheCasesReachBothSorts) {
    // Without these the table would stop covering the record or its overflow.
    size_t recorded = 0, overflowed = 0;
    for (const SortCase& c : sortCases()) {
        EdgeList list(c.xs);
        const uint32_t count = Record(list).count;
        recorded += count > 0 && count <= kSteppedBackRecord;
        overflowed += count > kSteppedBackRecord;
    }
    EXPECT_GT(recorded, 10u);
    EXPECT_GT(overflowed, 1u);
}

}  // namespace
}  // namespace render
