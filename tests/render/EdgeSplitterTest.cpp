// The splitter's rules, each handed in as a parameter: where a curve is cut at its
// turn, the size limits, the split depth, the 16-bit range and the line flag.

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "base/geom/CURVE.h"
#include "render/soft/raster/EdgeSplitter.h"
#include "render/soft/raster/REdge.h"

namespace {

using render::EdgeSplitter;
using render::REdge;
using render::SplitRules;
using Zunder::CURVE;
using TurnCut = SplitRules::TurnCut;

// The fields of an REdge that the splitter's rules decide, in a form that cases can write as
// literals and compare whole. Points run top to bottom, and direction keeps the original sense: 1
// for downward, -1 for upward.
struct Stored {
    int32_t x1, y1, cx, cy, x2, y2;
    bool isLine;
    int direction;
    bool operator==(const Stored&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints readable edges when a comparison
// fails, so it must stay in the namespace of Stored.
std::ostream& operator<<(std::ostream& out, const Stored& e) {
    return out << (e.isLine ? "line" : "curve") << " (" << e.x1 << "," << e.y1 << ") (" << e.cx << "," << e.cy
               << ") (" << e.x2 << "," << e.y2 << ") " << e.direction;
}

// Keeps every edge in the order stored; with `refuse`, sees the pieces and stores none.
class RecordingSplitter : public EdgeSplitter {
public:
    explicit RecordingSplitter(const SplitRules& rules, bool refuse = false)
        : EdgeSplitter(rules), m_refuse(refuse) {}

    // Copies the edges out in the order they were made. That order is part of what the cases
    // check, because vectors compare element by element.
    std::vector<Stored> stored() const {
        std::vector<Stored> out;
        for (const REdge& e : m_edges)
            out.push_back({e.x1, e.y1, e.cx, e.cy, e.x2, e.y2, e.isLine != 0, e.direction});
        return out;
    }
    std::vector<CURVE> pieces;

private:
    // The return value decides whether the piece becomes an edge. The piece is recorded before
    // refusal, so a refusing splitter still shows what it was offered.
    bool notePiece(const CURVE& piece) override {
        pieces.push_back(piece);
        return !m_refuse;
    }
    // The caller fills the record in through this pointer after it is returned. A deque keeps
    // earlier records at their addresses as more are added at its end.
    REdge* newEdge() override { return &m_edges.emplace_back(); }

    bool m_refuse;
    std::deque<REdge> m_edges;
};

// Cases expect a line's control at its midpoint: (0,300) to (10,0) is stored with control (5,150).
CURVE line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    CURVE curve;
    curve.setLine({x0, y0}, {x1, y1});
    return curve;
}

CURVE quad(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1) {
    CURVE curve;
    curve.set({x0, y0}, {cx, cy}, {x1, y1});
    return curve;
}

// These two name only the turn rule and leave the other parameters at their defaults, so a case
// using them also depends on those defaults, such as the height limit that splits a 1000-row
// curve.
constexpr SplitRules kExact{.turnCut = TurnCut::kExactOnce};
constexpr SplitRules kFixed{.turnCut = TurnCut::kFixedEveryPiece};

TEST(EdgeSplitter, EachRuleSplitsOrStoresAsItsParameterSays) {
    struct Case {
        const char* name;
        SplitRules rules;
        CURVE curve;
        // An empty list means that the curve must leave no edge at all.
        std::vector<Stored> expected;
    };
    // Two rounds of halving take 1000 rows to 500 and then 250. The default height limit and a
    // split depth of 2 both end here; with a depth of 1 the 500-row halves are still too tall and
    // are dropped, leaving nothing.
    const std::vector<Stored> tallInQuarters = {{0, 0, 0, 125, 0, 250, false, 1},
                                                {0, 250, 0, 375, 0, 500, false, 1},
                                                {0, 500, 0, 625, 0, 750, false, 1},
                                                {0, 750, 0, 875, 0, 1000, false, 1}};
    // For the curve (0,0) (50,150) (0,100), the turn is at t = 150 / 200 = 0.75, the point (18.75,
    // 112.5), stored as (19,113). The part after it climbs back to row 100, so it is stored from
    // row 100 down with direction -1. With the control at row 8 and the top at row 10, the exact
    // turn is at t = 2 / 54, x about 3.7; the part before it rounds to no rows, and the edge
    // starts at (4,10).
    const Case cases[] = {
        {"an upward line runs top to bottom with direction -1",
         kExact,
         line(0, 300, 10, 0),
         {{10, 0, 5, 150, 0, 300, true, -1}}},
        {"a horizontal curve crosses no row", kFixed, quad(0, 50, 100, 50, 200, 50), {}},
        {"an exact cut meets at the turn with a flat tangent",
         kExact,
         quad(0, 0, 50, 150, 0, 100),
         {{0, 0, 38, 113, 19, 113, false, 1}, {0, 100, 13, 113, 19, 113, false, -1}}},
        {"a fixed-point cut meets at the 16.16 turn",
         kFixed,
         quad(0, 0, 50, 150, 0, 100),
         {{0, 0, 38, 113, 19, 113, false, 1}, {0, 100, 13, 113, 19, 113, false, -1}}},
        {"an exact cut takes a control two rows above the top as a turn",
         kExact,
         quad(0, 10, 50, 8, 100, 60),
         {{4, 10, 52, 10, 100, 60, false, 1}}},
        {"a fixed-point cut takes the same control as inside the rows",
         kFixed,
         quad(0, 10, 50, 8, 100, 60),
         {{0, 10, 50, 8, 100, 60, false, 1}}},
        {"a tall curve is halved to the height limit", kExact, quad(0, 0, 0, 500, 0, 1000), tallInQuarters},
        {"wrapped rows take ends 2^32 - 6 apart as 6 tall",
         SplitRules{.heightMeasure = SplitRules::HeightMeasure::kWrapped32},
         quad(0, 2147483643, 0, 0, 0, -2147483647),
         {{0, -2147483647, 0, 0, 0, 2147483643, false, -1}}},
        {"a higher height limit keeps it whole",
         SplitRules{.maxCurveHeight = 1000},
         quad(0, 0, 0, 500, 0, 1000),
         {{0, 0, 0, 500, 0, 1000, false, 1}}},
        {"halves beyond the split depth are dropped",
         SplitRules{.maxSplitDepth = 1},
         quad(0, 0, 0, 500, 0, 1000),
         {}},
        {"halves within the split depth are kept", SplitRules{.maxSplitDepth = 2},
         quad(0, 0, 0, 500, 0, 1000), tallInQuarters},
        {"a wide curve is halved to the width limit",
         SplitRules{.maxCurveWidth = 256},
         quad(0, 0, 300, 50, 600, 100),
         {{0, 0, 75, 12, 150, 24, false, 1},
          {150, 24, 225, 37, 300, 50, false, 1},
          {300, 50, 375, 62, 450, 74, false, 1},
          {450, 74, 525, 87, 600, 100, false, 1}}},
        {"without a width limit it stays whole",
         kExact,
         quad(0, 0, 300, 50, 600, 100),
         {{0, 0, 300, 50, 600, 100, false, 1}}},
        {"a long line is halved to the line limit",
         SplitRules{.maxLineExtent = 32768},
         line(0, 0, 0, 40000),
         {{0, 0, 0, 10000, 0, 20000, true, 1}, {0, 20000, 0, 30000, 0, 40000, true, 1}}},
        {"a line as wide as the limit stays whole",
         SplitRules{.maxLineExtent = 32768},
         line(0, 0, 32768, 10),
         {{0, 0, 16384, 5, 32768, 10, true, 1}}},
        {"without a line limit a long line stays whole",
         kExact,
         line(0, 0, 0, 40000),
         {{0, 0, 0, 20000, 0, 40000, true, 1}}},
        {"short coordinates stand a piece right of the range in at its side",
         SplitRules{.shortCoordinates = true},
         line(40000, 0, 41000, 200),
         {{32639, 0, 32639, 100, 32639, 200, true, 1}}},
        {"short coordinates stand a piece left of the range in at its side",
         SplitRules{.shortCoordinates = true},
         line(-40000, 200, -41000, 0),
         {{-32640, 0, -32640, 100, -32640, 200, true, -1}}},
        {"short coordinates clip the stand-in to the range's rows",
         SplitRules{.shortCoordinates = true},
         line(40000, -40000, 40000, 40000),
         {{32639, -32640, 32639, -1, 32639, 32639, true, 1}}},
        {"short coordinates drop a piece whose rows miss the range",
         SplitRules{.shortCoordinates = true},
         line(0, 40000, 10, 41000),
         {}},
        {"short coordinates halve a piece reaching into the range",
         SplitRules{.shortCoordinates = true},
         line(32000, 0, 34000, 100),
         {{32000, 0, 32250, 12, 32500, 24, true, 1},
          {32500, 24, 32625, 30, 32750, 36, true, 1},
          {32639, 36, 32639, 43, 32639, 50, true, 1},
          {32639, 50, 32639, 75, 32639, 100, true, 1}}},
        {"without short coordinates the same piece stays whole",
         kExact,
         line(32000, 0, 34000, 100),
         {{32000, 0, 33000, 50, 34000, 100, true, 1}}},
        {"a control near the chord makes a line when asked",
         SplitRules{.nearChordIsLine = true},
         quad(0, 0, 1, 50, 0, 100),
         {{0, 0, 1, 50, 0, 100, true, 1}}},
        {"and a curve otherwise", kExact, quad(0, 0, 1, 50, 0, 100), {{0, 0, 1, 50, 0, 100, false, 1}}},
    };
    // Each case gets a fresh splitter because stored edges accumulate. Halving drops fractions
    // where a turn cut rounds: the line from (32000,0) to (34000,100) splits at (33000,50), and
    // its left half has controls at rows 12 and 37, which meet at row 24. That half's right part
    // splits again at (32750,36), and the pieces beyond it become upright lines at x 32639.
    for (const Case& c : cases) {
        RecordingSplitter splitter(c.rules);
        splitter.addCurve(c.curve);
        EXPECT_EQ(splitter.stored(), c.expected) << c.name;
    }
}

TEST(EdgeSplitter, ARefusedPieceIsSeenTopToBottomAndStoresNoEdge) {
    RecordingSplitter splitter(SplitRules{}, true);
    // The line is given bottom to top, so anchor1 at row 0 shows that the ends are swapped before
    // the piece is offered.
    splitter.addCurve(line(0, 300, 10, 0));
    EXPECT_TRUE(splitter.stored().empty());
    // Stops the test here on a wrong count, since indexing an empty vector below would be
    // undefined.
    ASSERT_EQ(splitter.pieces.size(), 1u);
    EXPECT_EQ(splitter.pieces[0].anchor1.y, 0);
    EXPECT_EQ(splitter.pieces[0].anchor2.y, 300);
}

}  // namespace
