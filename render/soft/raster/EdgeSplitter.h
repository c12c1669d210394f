#pragma once
// Splits curves into the rasterizer's edges by the rules its caller hands in
// (`SplitRules`), so that the rasterizer never splits during scan conversion. Every
// edge it stores:
// - runs top to bottom (y1 < y2), with direction +1 when its curve ran downward and -1
//   when it ran upward; a horizontal piece crosses no row and is never stored;
// - is monotonic in y: a curved edge's control y lies within the rules' control slack
//   of [y1, y2] (none when curves are cut exactly where y turns, two units when they
//   are cut at the turn's 16.16 parameter, which takes a control that little outside as
//   inside);
// - is at most maxCurveHeight tall and maxCurveWidth wide when curved, and at most
//   maxLineExtent tall and wide when straight; heights are measured as the rules'
//   `heightMeasure` says, which for wrapped rows takes ends more than 2^31 apart as
//   their 32-bit difference;
// - under short coordinates, has all six coordinates in the 16-bit range. A piece
//   with a coordinate outside it is halved while its hull reaches into the range in x
//   and y, dropped when its hull's rows miss the range, and otherwise stands in as a
//   vertical line at the range's side over the rows it shares with the range. That
//   stand-in is the one stored edge whose ends may meet, or lie up to the control slack
//   upside down, when the hull grazes the range.
// Splits nest at most maxSplitDepth deep; the halves of a deeper split are dropped.

#include <cstdint>
#include <initializer_list>

#include "base/geom/CURVE.h"
#include "render/soft/raster/REdge.h"

namespace render {

struct SplitRules {
    static constexpr int64_t kUnlimited = INT64_MAX;
    // A curved edge of at most this many rows needs at most 512 steps of the curve
    // steppers.
    static constexpr int64_t kMaxCurveRows = 256;
    static constexpr int32_t kLowestShortCoordinate = -32640;
    static constexpr int32_t kHighestShortCoordinate = 32639;

    // Where a curve whose control point leaves its rows is cut.
    enum class TurnCut : uint8_t {
        // The curve as given is cut once where y turns, at the exact parameter; the
        // pieces meet there with a flat tangent, and control points are kept inside
        // their rows.
        kExactOnce,
        // Every piece whose control lies more than kFixedTurnSlack outside its rows is
        // cut at the turn's 16.16 parameter.
        kFixedEveryPiece,
    };
    static constexpr int32_t kFixedTurnSlack = 2;

    // How a piece's height is measured against the limits.
    enum class HeightMeasure : uint8_t {
        kExact,
        // The 32-bit difference of its end rows, as the rasterizer's own builder has
        // always measured it: ends more than 2^31 apart wrap, and a difference of
        // -2^31 counts as no height.
        kWrapped32,
    };

    TurnCut turnCut = TurnCut::kExactOnce;
    HeightMeasure heightMeasure = HeightMeasure::kExact;
    int64_t maxCurveHeight = kMaxCurveRows;
    int64_t maxCurveWidth = kUnlimited;
    int64_t maxLineExtent = kUnlimited;
    bool shortCoordinates = false;
    int32_t maxSplitDepth = INT32_MAX;
    // A curved edge whose control lies within about two units of its chord's midpoint
    // is stored as a line.
    bool nearChordIsLine = false;

    int64_t heightOf(int32_t y1, int32_t y2) const;
    int32_t controlSlack() const { return turnCut == TurnCut::kFixedEveryPiece ? kFixedTurnSlack : 0; }
    bool curveFits(int64_t height, int64_t width) const {
        return height <= maxCurveHeight && width <= maxCurveWidth;
    }
    bool lineFits(int64_t height, int64_t width) const {
        return height <= maxLineExtent && width <= maxLineExtent;
    }
    bool controlWithinRows(int32_t controlY, int32_t ymin, int32_t ymax) const {
        return int64_t(controlY) >= int64_t(ymin) - controlSlack() &&
               int64_t(controlY) <= int64_t(ymax) + controlSlack();
    }
};

inline bool runsTopToBottom(const REdge& edge) {
    return edge.y1 < edge.y2 && (edge.direction == 1 || edge.direction == -1);
}

inline bool isShortCoordinate(int32_t v) {
    return v > -32768 && v < 32768;
}

inline bool fitsShortRange(const REdge& edge) {
    for (int32_t v : {edge.x1, edge.y1, edge.cx, edge.cy, edge.x2, edge.y2})
        if (!isShortCoordinate(v)) return false;
    return true;
}

// Subclasses say where edges go: `newEdge` hands out a record carrying their colours
// and fill rule, and `notePiece` may look at, or keep from storage, each piece.
class EdgeSplitter {
public:
    explicit EdgeSplitter(const SplitRules& rules) : m_rules(rules) {}
    EdgeSplitter(const EdgeSplitter&) = delete;
    EdgeSplitter& operator=(const EdgeSplitter&) = delete;
    virtual ~EdgeSplitter() = default;

    void addCurve(const Zunder::CURVE& curve);

    const SplitRules& rules() const { return m_rules; }

protected:
    // Sees every piece that obeys the size rules, top to bottom, before its edge is
    // stored; false stores none.
    virtual bool notePiece(const Zunder::CURVE&) { return true; }
    // The record for the next edge, its colours and fill rule set; null drops the piece.
    virtual REdge* newEdge() = 0;

private:
    void addPiece(const Zunder::CURVE& piece);
    void addHalves(const Zunder::CURVE& first, const Zunder::CURVE& second);
    void addOutsideShortRange(const Zunder::CURVE& piece, const Zunder::CURVE& ordered, int8_t direction);
    REdge* store(const Zunder::CURVE& ordered, int8_t direction);

    SplitRules m_rules;
    int32_t m_depth = 0;
};

}  // namespace render
