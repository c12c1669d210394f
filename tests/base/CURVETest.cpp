#include <gtest/gtest.h>

#include "base/geom/CURVE.h"

namespace Zunder {
namespace {

CURVE curve(SPOINT a1, SPOINT c, SPOINT a2) {
    CURVE k;
    k.set(a1, c, a2);
    return k;
}

CURVE line(SPOINT a1, SPOINT a2) {
    CURVE k;
    k.setLine(a1, a2);
    return k;
}

TEST(CURVE, ALineIsBoundedByItsAnchorsWhateverItsStoredControlPoint) {
    CURVE k = line({0, 0}, {100, 40});
    k.control = {500, -500};
    for (const SRECT& b : {k.hullBounds(), k.tightBounds()}) {
        EXPECT_EQ(b.xmin, 0);
        EXPECT_EQ(b.xmax, 100);
        EXPECT_EQ(b.ymin, 0);
        EXPECT_EQ(b.ymax, 40);
    }
    EXPECT_EQ(k.flatness(), 0);
    EXPECT_FALSE(k.isSharplyBent());
}

TEST(CURVE, TightBoundsStopAtTheExtremumWhileTheHullReachesTheControlPoint) {
    const CURVE k = curve({0, 0}, {100, 100}, {200, 0});
    EXPECT_EQ(k.tightBounds().ymax, 50);
    EXPECT_EQ(k.hullBounds().ymax, 100);
    EXPECT_EQ(curve({0, 0}, {300, 10}, {200, 20}).tightBounds().xmax, 225);
    // An extremum outside the segment does not widen it.
    EXPECT_EQ(curve({0, 0}, {50, 10}, {200, 20}).tightBounds().xmax, 200);
}

TEST(CURVE, CrossingsCountTheLowerEndOfAnEdgeAndNotTheUpper) {
    struct Case {
        CURVE k;
        SPOINT pt;
        int crossings;
    };
    const Case cases[] = {
        {line({0, 0}, {100, 0}), {-10, 0}, 0},    // horizontal
        {line({10, 0}, {10, 100}), {0, 0}, 1},    // level with the smaller y
        {line({10, 0}, {10, 100}), {0, 100}, 0},  // level with the larger y
        {line({10, 0}, {10, 100}), {20, 50}, 0},  // the edge lies to the left
        {curve({0, 0}, {200, 100}, {0, 200}), {50, 100}, 1},
        {curve({0, 0}, {200, 100}, {0, 200}), {-50, 100}, 1},
        {curve({0, 0}, {200, 100}, {0, 200}), {-50, 20}, 1},
        // Wholly right of the point: counted by its chord, which is horizontal here, so
        // the two real crossings cancel.
        {curve({0, 0}, {0, 200}, {200, 0}), {-50, 20}, 0},
        {curve({0, 0}, {0, 200}, {200, 0}), {10, 20}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.k.countCrossings(c.pt, 0), c.crossings) << c.pt.x << "," << c.pt.y;
}

TEST(CURVE, SmallOrDeepCurvesAreCountedByTheirChord) {
    // The curve stays left of the point, but it is under 5 twips across, so its chord
    // decides.
    const CURVE small = curve({0, 0}, {2, 1}, {0, 3});
    EXPECT_EQ(small.countCrossings({2, 1}, 0), 1);
    const CURVE big = curve({0, 0}, {400, 200}, {0, 400});
    EXPECT_EQ(big.countCrossings({300, 200}, 0), 0);
    EXPECT_EQ(big.countCrossings({300, 200}, 12), 1);
}

TEST(CURVE, SplittingHalvesByMidpointsAndAtAnyT) {
    const CURVE k = curve({0, 0}, {100, 200}, {200, 0});
    CURVE first, second;
    k.split(first, second);
    EXPECT_EQ(first.control.x, 50);
    EXPECT_EQ(first.anchor2.x, 100);
    EXPECT_EQ(first.anchor2.y, 100);
    EXPECT_EQ(second.control.x, 150);
    CURVE a, b;
    k.splitAt(0x8000, a, b);
    EXPECT_EQ(a.anchor2.x, first.anchor2.x);
    EXPECT_EQ(a.anchor2.y, first.anchor2.y);
    k.splitAt(0x4000, a, b);
    EXPECT_EQ(a.anchor2.x, 50);
    EXPECT_EQ(a.anchor2.y, 75);
    EXPECT_EQ(b.anchor2.x, 200);
}

TEST(CURVE, SharpBendsNeedTheControlPointAwayFromTheChord) {
    EXPECT_FALSE(curve({0, 0}, {50, 6}, {100, 0}).isSharplyBent());
    EXPECT_FALSE(curve({0, 0}, {50, 30}, {100, 0}).isSharplyBent());
    EXPECT_TRUE(curve({0, 0}, {5, 40}, {10, 0}).isSharplyBent());
}

TEST(CURVE, MappingOntoNewAnchorsKeepsTheControlOffsetFromTheFartherAnchor) {
    const CURVE k = curve({0, 0}, {10, 10}, {100, 0});
    const CURVE moved = CURVE::mapToAnchors(k, {0, 0}, {200, 0});
    EXPECT_EQ(moved.control.x, 20);
    EXPECT_EQ(moved.control.y, 20);
    EXPECT_EQ(moved.isLine, 0);
    // Not rotated with the chord: the offset from the second anchor is kept as it is.
    const CURVE turned = CURVE::mapToAnchors(k, {0, 0}, {0, 100});
    EXPECT_EQ(turned.control.x, -90);
    EXPECT_EQ(turned.control.y, 110);
    const CURVE reversed = CURVE::mapToAnchors(curve({0, 0}, {90, 10}, {100, 0}), {0, 0}, {50, 0});
    EXPECT_EQ(reversed.control.x, 45);
    EXPECT_EQ(reversed.control.y, 5);
}

TEST(CURVE, FloatConstructionRoundsEachCoordinate) {
    CURVE k;
    k.setLineFromFloats({0.5f, 1.5f}, {2.0f, 3.0f});
    EXPECT_EQ(k.anchor1.x, 0);
    EXPECT_EQ(k.anchor1.y, 2);
    EXPECT_EQ(k.control.x, 1);  // 1.25
    EXPECT_EQ(k.control.y, 2);  // 2.25
    EXPECT_EQ(k.isLine, 1);
    CURVE r;
    k.reversed(r);
    EXPECT_EQ(r.anchor1.x, 2);
    EXPECT_EQ(r.isLine, 1);
}

}  // namespace
}  // namespace Zunder
