// The box an edge chain keeps as it grows at its head: whatever was put before the
// counted head, whether the box was grown by a caller's bounds, or the chain was swapped
// for another, the box it answers is the box of the end and control points of every
// edge the chain holds.

#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <string>
#include <vector>

#include "render/soft/raster/REdge.h"

namespace render::testing {
namespace {

// The box of the edges from `chain` up to `until`.
Zunder::SRECT walkedBox(const REdge* chain, const REdge* until = nullptr) {
    Zunder::SRECT box{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    for (const REdge* e = chain; e != until; e = e->next) {
        box.xmin = std::min({box.xmin, e->x1, e->cx, e->x2});
        box.xmax = std::max({box.xmax, e->x1, e->cx, e->x2});
        box.ymin = std::min({box.ymin, e->y1, e->cy, e->y2});
        box.ymax = std::max({box.ymax, e->y1, e->cy, e->y2});
    }
    return box;
}

bool same(const Zunder::SRECT& a, const Zunder::SRECT& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

// Edges kept in a deque so that their addresses stay put as more are made.
struct Chains {
    std::deque<REdge> store;
    REdge* head = nullptr;

    // A curve whose control point lies outside its ends, so that a box of the ends alone
    // is too small.
    REdge* make(int32_t x, int32_t y, REdge* next) {
        REdge& e = store.emplace_back();
        e.x1 = x, e.y1 = y, e.x2 = x + 10, e.y2 = y + 20;
        e.cx = x - 7 * (int32_t(store.size()) % 5), e.cy = y + 5;
        e.isLine = 0;
        e.next = next;
        return &e;
    }
    void prepend(int32_t x, int32_t y) { head = make(x, y, head); }
};

TEST(EdgeChainBox, AnswersTheBoxOfEveryEdgeTheChainHolds) {
    struct Step {
        enum Kind { kPrepend, kPrependBoxed, kSwap, kForget } kind;
        int32_t x, y;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // clang-format off
    const Case cases[] = {
        {"PutBeforeACountedHead", {{Step::kPrepend, 0, 0}, {Step::kPrepend, 50, -30},
                                   {Step::kPrepend, -80, 400}}},
        {"GrownByBoundsThenPutBefore", {{Step::kPrependBoxed, 10, 10}, {Step::kPrependBoxed, -200, 90},
                                        {Step::kPrepend, 300, -60}, {Step::kPrependBoxed, 5, 5}}},
        {"SwappedForAnotherChain", {{Step::kPrepend, 0, 0}, {Step::kPrependBoxed, 900, 900},
                                    {Step::kSwap, 3, 4}, {Step::kPrepend, 1, 1}}},
        {"SwappedForAnEmptyChain", {{Step::kPrepend, -500, -500}, {Step::kSwap, 0, 0}}},
        {"Forgotten", {{Step::kPrependBoxed, -500, 700}, {Step::kForget, 0, 0},
                       {Step::kPrepend, 20, 20}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Chains chains;
        REdgeChainBox box;
        int stepIndex = 0;
        for (const Step& step : c.steps) {
            const std::string where = std::string(c.name) + " step " + std::to_string(stepIndex++);
            switch (step.kind) {
                case Step::kPrepend:
                    chains.prepend(step.x, step.y);
                    break;
                case Step::kPrependBoxed: {
                    box.cover(chains.head);
                    const REdge* before = chains.head;
                    chains.prepend(step.x, step.y);
                    chains.prepend(step.x + 33, step.y - 12);
                    // Grown by the bounds of only the two new edges.
                    box.addBefore(walkedBox(chains.head, before), chains.head);
                    break;
                }
                case Step::kSwap:
                    // A chain of edges never in the counted one (none when at the origin).
                    chains.head = nullptr;
                    if (step.x || step.y) chains.prepend(step.x, step.y);
                    break;
                case Step::kForget:
                    box.forget();
                    break;
            }
            EXPECT_TRUE(same(box.cover(chains.head), walkedBox(chains.head))) << where;
            // Asked again with nothing put before, it answers the same.
            EXPECT_TRUE(same(box.cover(chains.head), walkedBox(chains.head))) << where << " again";
        }
    }
}

}  // namespace
}  // namespace render::testing
