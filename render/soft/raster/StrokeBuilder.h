#pragma once
// Turns stroked lines and curves into fillable outlines: each segment body, join and
// cap becomes a closed loop of the same orientation, handed to the edge builder and
// filled with the non-zero winding rule, so the overlapping pieces of one stroke fill
// once. No loop winds the other way anywhere, or it would take coverage from the loops
// it overlaps: a curve's body is cut into pieces that are flat and turn at most 30
// degrees (at most 32 pieces), a curve that turns back on itself and that the halving
// cannot bring within that turn first at its apex and where its tangent has turned 45
// degrees either side of it, and a piece bent tighter than half the width, whose inner
// offset runs backwards, gets a loop of its own. Strokes of 4 sub-pixels or more get
// joins (round, bevel, miter with a limit) and caps (round, none, square); thinner ones
// are drawn as bands one to three sub-pixels wide along the segment's minor axis. Pixel
// hinting snaps positions to pixel centres or edges by the stroke's pixel width.

#include <cstdint>
#include <vector>

#include "base/geom/SPOINT.h"
#include "render/soft/raster/EdgeBuilder.h"

namespace render {

class StrokeBuilder : public EdgeBuilder {
public:
    // The SWF 8 line style flags.
    static constexpr uint16_t kPixelHinting = 0x1;
    static constexpr uint16_t kJoinMask = 0x30;
    static constexpr uint16_t kJoinRound = 0x00;
    static constexpr uint16_t kJoinBevel = 0x10;
    static constexpr uint16_t kJoinMiter = 0x20;
    static constexpr uint16_t kStartCapMask = 0xC0;
    static constexpr uint16_t kStartCapNone = 0x40;
    static constexpr uint16_t kStartCapSquare = 0x80;
    static constexpr uint16_t kEndCapMask = 0x300;
    static constexpr uint16_t kEndCapNone = 0x100;
    static constexpr uint16_t kEndCapSquare = 0x200;
    static constexpr uint16_t kNoClose = 0x400;
    static constexpr int kMaxDepth = 5;

    // `aaScale` is one pixel in sub-pixel units: the narrowest stroke.
    StrokeBuilder(int32_t aaScale, uint16_t flags, uint16_t miterLimit);

    // The joins, caps and miter limit of the paths started from now on.
    void setJoinsAndCaps(uint16_t flags, uint16_t miterLimit);
    // Starts a new path of this width (sub-pixel units) in `colour`.
    void setLineStyle(int32_t width, RColor* colour);
    void addCurve(const Zunder::CURVE& curve);
    using EdgeBuilder::addLine;
    // Closes or caps the path.
    void finish();

    int32_t strokeWidth() const { return width; }

private:
    struct Vec {
        double x, y;
    };
    // A stroked stretch of one segment, cut exactly from it so that the tangents of small
    // pieces carry no rounding. A tangent given at an end (not zero) is used there instead
    // of the piece's own.
    struct Piece {
        Vec start, control, end;
        bool isLine;
        Vec startTangent{}, endTangent{};
    };
    // A parameter at which a segment is cut before it is halved, and its tangent there.
    struct Cut {
        double t;
        Vec tangent;
    };
    // One closed outline piece: its segments in order, end of each the start of the next.
    struct Loop {
        std::vector<Zunder::CURVE> segments;
        void lineTo(Zunder::SPOINT from, Zunder::SPOINT to) { segments.push_back(lineCurve(from, to)); }
    };

    void strokeSegment(const Zunder::CURVE& curve);
    void findTurningCuts(const Zunder::CURVE& curve);
    void collectPieces(const Zunder::CURVE& whole, const Zunder::CURVE& part, double from, double to,
                       Vec fromTangent, Vec toTangent, std::vector<Piece>& pieces);
    void emit(Loop& loop);
    void joinAt(Zunder::SPOINT centre, Vec incoming, Vec outgoing);
    void roundJoin(Zunder::SPOINT from, Zunder::SPOINT to, Zunder::SPOINT centre, Vec outward, Loop& loop);
    void miterJoin(Zunder::SPOINT centre, Zunder::SPOINT from, Vec fromDirection, Zunder::SPOINT to,
                   Vec toDirection, Loop& loop);
    void cap(Zunder::SPOINT point, Vec outward, uint16_t style);
    void dot(Zunder::SPOINT point);
    void thinLine(Zunder::SPOINT from, Zunder::SPOINT to);
    void thinCurve(const Zunder::CURVE& curve, int depth);
    Zunder::SPOINT snap(Zunder::SPOINT p) const;
    Zunder::CURVE snapCurve(const Zunder::CURVE& curve) const;
    Zunder::SPOINT offsetPoint(Zunder::SPOINT p, Vec normal, double sign) const;
    Zunder::SPOINT offsetPoint(Vec p, Vec normal, double sign) const;

    int32_t depth = 0;
    uint8_t thick = 0;
    int32_t width = 0;
    uint8_t hasPrevious = 0;
    Zunder::SPOINT startPoint{}, endPoint{};
    Vec startDirection{}, endDirection{};
    Zunder::SPOINT lastPoint{INT32_MIN, INT32_MIN};
    uint16_t flags;
    uint16_t miterLimit;
    int32_t minWidth;
    bool m_hinted = false;
    int32_t m_hintWidth = 0;
    // Kept from segment to segment and from path to path, so a stroke allocates only
    // while its largest segment grows them: a segment's pieces, the loop of its body and
    // its left side, and the loop of a join, a cap or a thin band.
    std::vector<Piece> m_pieces;
    // The cuts of the segment being stroked, in order (none unless it turns back).
    Cut m_cuts[3] = {};
    int m_cutCount = 0;
    Loop m_body;
    std::vector<Zunder::CURVE> m_leftSide;
    Loop m_outline;
};

}  // namespace render
