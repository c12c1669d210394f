// Automatic grid fitting of a render's commands, already mapped to image pixels (a whole
// coordinate is a pixel centre, a half coordinate a pixel boundary).
//
// Filled outlines: horizontal and vertical edges of each top-level contour (counters
// included) are grouped by their position across, opposite groups close enough become
// stems, neighbouring stems settle their rows together, and each stem's leading edge is
// moved onto a pixel boundary with its width kept (thin stems are thickened). Points no
// stem touches follow by interpolation along their contour.
//
// Stroke glyphs: the horizontal and vertical segments of the centre lines snap to pixel
// centres, the other points are interpolated between them, and the stroke width becomes
// a whole number of pixels; an even width shifts everything by half a pixel so that the
// stroke's edges stay on pixel boundaries.
//
// Every call works in one work area sized by the command count, freed before returning.

#include <cmath>
#include <cstdint>

#include "base/memory/SystemAlloc.h"
#include "text/classic/maravex/Maravex.h"

namespace textclassic::Maravex {

namespace {

// Two entry points change a command array in place, one for filled outlines and one for stroke
// glyphs. Both reduce the shape to FitStem records, one set per axis, and share fitSettleRows,
// which sorts a set, links each stem to earlier ones nearby and chooses pixel rows that keep them
// apart or merge them. The filled path runs through StemFitter, whose steps depend on each other's
// results and must keep their order; positions are measured on initial coordinates while only
// fitted ones move. The stroke path has no point list and maps each command straight from the
// settled segments.
constexpr float kFitAxisTolerance = 0.125f;         // pixels across for an edge to count as straight
constexpr float kFitNeighbourSlack = 0.2f;          // overlap tolerance of neighbouring stems
constexpr float kFitStrokeSnapReach = 0.2f;         // how far a stroke point snaps to its segment
constexpr float kFitLargestPosition = 16777216.0f;  // beyond 2^24 pixels floats have no fractions

// A touched flag means a stem has fixed the point on that axis. It stops a second shift and marks
// the anchors for interpolation. Off-curve points never end an edge.
enum : uint32_t { kFitOffCurve = 1, kFitTouchedX = 2, kFitTouchedY = 4 };

// The initial coordinates stay as collected, so every measurement is independent of what has
// already moved. previous and next are indexes that close into a ring per contour.
struct FitPoint {
    float initialX, initialY;
    float fittedX, fittedY;
    uint32_t flags;
    int32_t previous, next;
    int32_t contour;
};

struct FitContour {
    float xMin, xMax, yMin, yMax;
    float area;
    int32_t first, last;  // stored points
    // After nestContours this is the index of the outermost enclosing contour, and a top-level
    // contour is its own parent.
    int32_t parent;
    // Heads of the edge and group lists, -1 when empty. Only top-level contours fill them, with
    // the edges of the contours inside them too.
    int32_t edges[2];   // horizontal, vertical
    int32_t groups[2];  // horizontal, vertical
    uint32_t firstCommand;
    int32_t closingCommand;  // −1 when the contour's last point was kept
};

// An edge sits in up to three index lists: its contour's edges (next), its group (nextInGroup) and
// the contour's groups (nextGroup). The group ranges, nextGroup, partner and partnerOf have
// meaning only on the edge that leads a group.
struct FitEdge {
    int32_t p0, p1;
    uint8_t direction, grouped;
    float alongMin, alongMax, acrossMin, acrossMax;
    float groupAlongMin, groupAlongMax, groupAcrossMin, groupAcrossMax;
    int32_t next, nextInGroup, nextGroup;
    int32_t partner, partnerOf;
};

// A stem of a filled outline, or a segment of a stroke glyph.
struct FitStem {
    float width, position;
    float alongMin, alongMax;
    // row is the current choice; alternativeRow starts out either equal to it or one less, so a
    // stem gives way only towards smaller rows.
    int32_t row, alternativeRow;
    // mayMove says the stem can take its alternative row without crowding those before it. free
    // says its row may still be changed through a chain. merged marks a stem that took over a
    // neighbour's row, and chained is a mark used only while fitRaiseChain runs.
    uint8_t mayMove, free, merged, chained;
    int32_t neighbourCount;
    int32_t leadingGroup;
    int32_t chain;
    // Indexes of stems with smaller positions, valid only as long as the array is not reordered.
    int32_t neighbours[4];
};

// trunc(value) as a row; values out of reach were left out before.
int32_t fitTruncatedRow(float value) {
    // Written as a negated range test so that NaN fails it too; converting such a value to int32_t
    // would be undefined.
    if (!(value > -kFitLargestPosition && value < kFitLargestPosition)) return 0;
    return int32_t(std::trunc(value));
}

bool fitUsablePosition(float value) {
    return value > -kFitLargestPosition && value < kFitLargestPosition;
}

// The block comes zeroed and belongs to the entry point that asked for it, which releases it with
// systemFree.
void* fitWorkArea(uint64_t bytes) {
    return allocateRecord(bytes, true);
}

// The extents must share at least 0.2 pixels, so stems that merely touch at their ends do not
// affect each other. Extents 0 to 5 and 4.9 to 8 fail, since 4.8 is less than 4.9, while 0 to 5
// and 4.7 to 8 pass.
bool fitOverlapsWithSlack(const FitStem& s, const FitStem& t) {
    return s.alongMax - kFitNeighbourSlack >= t.alongMin && t.alongMax - kFitNeighbourSlack >= s.alongMin;
}

// Selection sort by ascending position, which does nothing for fewer than two stems. It must come
// before linking, because neighbours are stored as indexes.
void sortStemsByPosition(FitStem* stems, int32_t count) {
    for (int32_t i = 0; i + 1 < count; i++) {
        int32_t least = i;
        for (int32_t j = i + 1; j < count; j++)
            if (stems[j].position < stems[least].position) least = j;
        if (least != i) {
            FitStem swapped = stems[i];
            stems[i] = stems[least];
            stems[least] = swapped;
        }
    }
}

// Looks back from each stem for those directly before it. With equal extents in rows 3, 4 and 6,
// the stem in row 6 links only to row 4: row 3 is within reach but shadowed by the one already
// linked.
void linkStemNeighbours(FitStem* stems, int32_t count) {
    for (int32_t s = 1; s < count; s++) {
        FitStem& stem = stems[s];
        for (int32_t t = s - 1; t >= 0 && stem.neighbourCount < 4; t--) {
            const FitStem& earlier = stems[t];
            // Positions are sorted, so rows never decrease along the array and everything earlier
            // is out of reach as well.
            if (int64_t(stem.row) - earlier.row > 3) break;
            if (!fitOverlapsWithSlack(stem, earlier)) continue;
            bool shadowed = false;
            for (int32_t k = 0; k < stem.neighbourCount && !shadowed; k++)
                shadowed = fitOverlapsWithSlack(earlier, stems[stem.neighbours[k]]);
            if (!shadowed) stem.neighbours[stem.neighbourCount++] = t;
        }
    }
}

// Moves `start` and, through the work chain, the free stems it leans on up to their
// alternative rows.
void fitRaiseChain(FitStem* stems, int32_t start) {
    // The chain is a queue threaded through the stems themselves, so no extra memory is needed.
    // Stems appended at the tail are reached by the same loop, because the link is read only after
    // the body has run.
    int32_t head = start, tail = start;
    stems[start].chain = -1;
    stems[start].chained = 1;
    for (int32_t x = head; x >= 0; x = stems[x].chain) {
        FitStem& stem = stems[x];
        if (!stem.free) continue;
        stem.row = stem.alternativeRow;
        // Clearing both flags makes the new row final for later stems.
        stem.mayMove = stem.free = 0;
        for (int32_t k = 0; k < stem.neighbourCount; k++) {
            int32_t n = stem.neighbours[k];
            // The chained mark keeps a stem that several others lean on from being queued twice,
            // which would break the links.
            if (stems[n].chained || !stems[n].free) continue;
            stems[n].chained = 1;
            stems[n].chain = -1;
            stems[tail].chain = n;
            tail = n;
        }
    }
    // Unlinks the queue so that the next call starts with clear marks; the link is saved before it
    // is reset.
    for (int32_t x = head; x >= 0;) {
        int32_t next = stems[x].chain;
        stems[x].chained = 0;
        stems[x].chain = -1;
        x = next;
    }
}

// Handles stems in position order, so each one's neighbours already have a row. Filled stems at
// 3.2 and 4.6 start with rows 3 and 4 and alternatives 2 and 4. The second finds the first
// directly before it and able to move, so the rows become 2 and 4. Stems at 3.6 and 4.2 have rows
// 3 and 4, but the first has no other row to take, so the second merges into row 3.
void resolveStemRows(FitStem* stems, int32_t count) {
    for (int32_t s = 0; s < count; s++) {
        FitStem& stem = stems[s];
        stem.free = 1;
        if (stem.neighbourCount == 0) {
            stem.mayMove = stem.row > stem.alternativeRow;
            continue;
        }
        for (int32_t k = 0; k < stem.neighbourCount; k++) {
            FitStem& neighbour = stems[stem.neighbours[k]];
            // Only a neighbour exactly one row before is in the way; at a larger distance there is
            // already a row between them.
            if (int64_t(neighbour.row) != int64_t(stem.row) - 1) continue;
            if (neighbour.mayMove) {
                neighbour.row = neighbour.alternativeRow;
                neighbour.mayMove = neighbour.free = 0;
            } else if (!neighbour.free) {
                // The neighbour is fixed. If this stem has no smaller row as an alternative, it
                // moves one row further on instead.
                if (stem.row == stem.alternativeRow) stem.row += 1;
            } else {
                fitRaiseChain(stems, stem.neighbours[k]);
            }
        }
        // After the moves above, the neighbour with the largest row decides how close this stem
        // sits.
        const FitStem* highest = &stems[stem.neighbours[0]];
        for (int32_t k = 1; k < stem.neighbourCount; k++)
            if (stems[stem.neighbours[k]].row > highest->row) highest = &stems[stem.neighbours[k]];
        for (int32_t k = 0; k < stem.neighbourCount; k++) {
            const FitStem& other = stems[stem.neighbours[k]];
            // A stem stays free only if every neighbour is free too and their alternative rows are
            // at least two apart; otherwise a later chain could push stems together.
            if (!other.free || int64_t(stem.alternativeRow) - other.alternativeRow <= 1) stem.free = 0;
        }
        // Still directly adjacent after all attempts: both stems share one row.
        if (int64_t(stem.row) - highest->row == 1) {
            stem.row = highest->row;
            stem.mayMove = stem.free = 0;
            stem.merged = 1;
        } else {
            // A later stem may move this one only if that leaves an empty row after the nearest
            // neighbour.
            stem.mayMove = stem.row > stem.alternativeRow && int64_t(stem.alternativeRow) - highest->row >= 2;
        }
    }
}

// The order is fixed: linking relies on sorted positions, and resolving relies on the links.
// Neighbour indexes are relative to the array passed in, so each axis can be settled on its own.
void fitSettleRows(FitStem* stems, int32_t count) {
    sortStemsByPosition(stems, count);
    linkStemNeighbours(stems, count);
    resolveStemRows(stems, count);
}

// The fitted coordinate of an untouched point between the touched points a and b.
float fitInterpolated(float initial, float aInitial, float aFitted, float bInitial, float bFitted) {
    // Equal anchors would divide by zero, so the point just follows a. Otherwise points outside
    // the anchors shift rigidly with the nearer one, and points between are scaled. With anchors 2
    // to 2.5 and 6 to 7.5, an initial 3 becomes 3.75 and an initial 1 becomes 1.5.
    if (aInitial == bInitial) return aFitted + (initial - aInitial);
    float u = (initial - aInitial) / (bInitial - aInitial);
    if (u < 0) return aFitted + (initial - aInitial);
    if (u > 1) return bFitted + (initial - bInitial);
    return aFitted + (bFitted - aFitted) * u;
}

// Along each contour's ring, the untouched points between two touched ones (in x when
// `vertical`, else in y) follow them; a contour with fewer than two touched points keeps
// its other points.
void fitInterpolateAxis(FitPoint* points, const FitContour* contours, int32_t contourCount, bool vertical) {
    const uint32_t touched = vertical ? kFitTouchedX : kFitTouchedY;
    auto initialOf = [&](int32_t p) { return vertical ? points[p].initialX : points[p].initialY; };
    auto fittedOf = [&](int32_t p) -> float& { return vertical ? points[p].fittedX : points[p].fittedY; };
    for (int32_t c = 0; c < contourCount; c++) {
        const FitContour& contour = contours[c];
        if (contour.first < 0) continue;
        int32_t firstTouched = -1, touchedCount = 0;
        int32_t p = contour.first;
        do {
            if (points[p].flags & touched) {
                if (firstTouched < 0) firstTouched = p;
                touchedCount++;
            }
            p = points[p].next;
        } while (p != contour.first);
        // This also protects the search below, which would never end on a ring without touched
        // points.
        if (touchedCount < 2) continue;
        int32_t a = firstTouched;
        // Goes once round the ring from one touched point to the next, wrapping past the contour's
        // start. Untouched points do not get the touched flag, so they never serve as anchors.
        do {
            int32_t b = points[a].next;
            while (!(points[b].flags & touched)) b = points[b].next;
            for (int32_t q = points[a].next; q != b; q = points[q].next)
                fittedOf(q) =
                    fitInterpolated(initialOf(q), initialOf(a), fittedOf(a), initialOf(b), fittedOf(b));
            a = b;
        } while (a != firstTouched);
    }
}

void interpolateUntouchedY(FitPoint* points, const FitContour* contours, int32_t contourCount) {
    fitInterpolateAxis(points, contours, contourCount, false);
}

void interpolateUntouchedX(FitPoint* points, const FitContour* contours, int32_t contourCount) {
    fitInterpolateAxis(points, contours, contourCount, true);
}

// Works on arrays that fitOutlineStems lays out in the work area and owns none of them. The fitter
// is good for one pass: points are collected, contours nested, edges grouped and paired, stems
// made and moved, and the result written back.
struct StemFitter {
    OutlineCommand* commands;
    uint32_t count;
    FitPoint* points;
    FitContour* contours;
    FitEdge* edges[2];
    FitStem* stems;
    int32_t pointCount = 0, contourCount = 0, edgeCount[2] = {0, 0}, stemCount[2] = {0, 0};
    int32_t orientation = 0;

    int32_t addPoint(int32_t contour, float x, float y, uint32_t flags) {
        int32_t p = pointCount++;
        FitPoint& point = points[p];
        point.initialX = point.fittedX = x;
        point.initialY = point.fittedY = y;
        point.flags = flags;
        point.contour = contour;
        FitContour& owner = contours[contour];
        // The first point starts the box. Control points widen it as well, so the box can be
        // larger than the curve itself.
        if (owner.first < 0) {
            owner.first = p;
            owner.xMin = owner.xMax = x;
            owner.yMin = owner.yMax = y;
        } else {
            owner.xMin = std::fmin(owner.xMin, x);
            owner.xMax = std::fmax(owner.xMax, x);
            owner.yMin = std::fmin(owner.yMin, y);
            owner.yMax = std::fmax(owner.yMax, y);
        }
        owner.last = p;
        return p;
    }

    // The contour's last point is dropped when it repeats the first (the closing command
    // then takes the first point's fitted position); a contour left with its move alone
    // takes no part.
    void closeContour(int32_t c, int32_t lastCommand) {
        FitContour& contour = contours[c];
        contour.closingCommand = -1;
        contour.area = (contour.xMax - contour.xMin) * (contour.yMax - contour.yMin);
        const FitPoint &first = points[contour.first], &last = points[contour.last];
        // An off-curve last point is kept even at the same place, because it shapes the closing
        // curve.
        if (contour.last != contour.first && !(last.flags & kFitOffCurve) &&
            last.initialX == first.initialX && last.initialY == first.initialY) {
            pointCount--;
            contour.last--;
            contour.closingCommand = lastCommand;
        }
        if (contour.last == contour.first) {
            // A lone point has no edges and nothing to follow: the contour is left out.
            pointCount = contour.first;
            // The slot is handed back and the next move command reuses it, so contour indexes stay
            // without gaps.
            contourCount--;
            return;
        }
        // Points of a contour are stored in one run, so only the two ends need a wrapped link.
        for (int32_t p = contour.first; p <= contour.last; p++) {
            points[p].previous = p == contour.first ? contour.last : p - 1;
            points[p].next = p == contour.last ? contour.first : p + 1;
        }
    }

    bool collectPoints() {
        int32_t current = -1;
        for (uint32_t n = 0; n < count; n++) {
            const OutlineCommand& command = commands[n];
            if (command.type == kOutlineMoveTo) {
                if (current >= 0) closeContour(current, int32_t(n) - 1);
                current = contourCount++;
                FitContour& contour = contours[current];
                // Reset in full, since the slot may have been used by a contour that was dropped.
                contour = FitContour();
                contour.first = contour.last = -1;
                contour.parent = current;
                contour.edges[0] = contour.edges[1] = contour.groups[0] = contour.groups[1] = -1;
                contour.firstCommand = n;
                addPoint(current, command.x, command.y, 0);
                continue;
            }
            // A drawing command before any move has no contour to belong to. The whole fit is
            // given up, with the commands unchanged.
            if (current < 0) return false;
            // A curve stores its control point before its end point, and writeBack relies on that
            // order.
            if (command.type == kOutlineCurveTo) addPoint(current, command.cx, command.cy, kFitOffCurve);
            addPoint(current, command.x, command.y, 0);
        }
        // A contour is closed when the next one starts, so the point it drops is always
        // the last one stored.
        if (current >= 0) closeContour(current, int32_t(count) - 1);
        return pointCount > 0;
    }

    // At the point with the smallest y, the turn between its two ring neighbours shows which way
    // the outline runs. For the square (0,0), (4,0), (4,4), (0,4) the cross product at (0,0) is
    // -16, which gives orientation 0. When the turn is nearly flat, the x order of the neighbours
    // decides.
    void findOrientation() {
        int32_t top = 0;
        for (int32_t p = 1; p < pointCount; p++)
            if (points[p].initialY < points[top].initialY) top = p;
        const FitPoint &t = points[top], &prev = points[t.previous], &next = points[t.next];
        float cross = (prev.initialX - t.initialX) * (next.initialY - t.initialY) -
                      (prev.initialY - t.initialY) * (next.initialX - t.initialX);
        if (cross > 1.0f / 1024)
            orientation = 1;
        else if (cross < -1.0f / 1024)
            orientation = 0;
        else
            orientation = next.initialX <= prev.initialX ? 1 : 0;
    }

    void nestContours() {
        // Selection sort of the contour order by box area; the order lives in the stems'
        // area, which is not in use yet.
        auto* order = reinterpret_cast<int32_t*>(stems);
        for (int32_t c = 0; c < contourCount; c++) order[c] = c;
        for (int32_t i = 0; i + 1 < contourCount; i++) {
            int32_t least = i;
            for (int32_t j = i + 1; j < contourCount; j++)
                if (contours[order[j]].area < contours[order[least]].area) least = j;
            int32_t swapped = order[i];
            order[i] = order[least];
            order[least] = swapped;
        }
        // With contours in ascending order of area, the first later box that encloses this one is
        // the smallest such box.
        for (int32_t i = 0; i < contourCount; i++) {
            FitContour& inner = contours[order[i]];
            inner.parent = order[i];
            for (int32_t j = i + 1; j < contourCount; j++) {
                const FitContour& outer = contours[order[j]];
                if (outer.xMax >= inner.xMax && outer.yMax >= inner.yMax && outer.xMin <= inner.xMin &&
                    outer.yMin <= inner.yMin) {
                    inner.parent = order[j];
                    break;
                }
            }
        }
        // Parents lie later in the order, so following them ends.
        for (int32_t i = contourCount - 1; i >= 0; i--) {
            FitContour& contour = contours[order[i]];
            // Goes from the largest area down, so the parent's own parent is already final. With
            // boxes 2 in 1 in 0, contour 1 gets 0 and contour 2 then gets 0 through it.
            contour.parent = contours[contour.parent].parent;
        }
    }

    void findEdges() {
        for (int32_t p = 0; p + 1 < pointCount; p++) {
            const FitPoint &from = points[p], &to = points[from.next];
            // Only straight lines can form stems, so any segment with a control point is skipped.
            if ((from.flags | to.flags) & kFitOffCurve) continue;
            int32_t kind;
            FitEdge edge{};
            edge.p0 = p;
            edge.p1 = from.next;
            // Tested first, so a segment shorter than the tolerance in both directions counts as
            // horizontal. A direction of 1 means the coordinate along the edge increases.
            if (std::fabs(from.initialY - to.initialY) < kFitAxisTolerance) {
                kind = 0;
                edge.direction = to.initialX > from.initialX;
                edge.alongMin = std::fmin(from.initialX, to.initialX);
                edge.alongMax = std::fmax(from.initialX, to.initialX);
                edge.acrossMin = std::fmin(from.initialY, to.initialY);
                edge.acrossMax = std::fmax(from.initialY, to.initialY);
            } else if (std::fabs(from.initialX - to.initialX) < kFitAxisTolerance) {
                kind = 1;
                edge.direction = to.initialY > from.initialY;
                edge.alongMin = std::fmin(from.initialY, to.initialY);
                edge.alongMax = std::fmax(from.initialY, to.initialY);
                edge.acrossMin = std::fmin(from.initialX, to.initialX);
                edge.acrossMax = std::fmax(from.initialX, to.initialX);
            } else {
                continue;
            }
            // Edges are listed under the top-level contour, which lets an outer edge pair with the
            // edge of a counter inside it. nestContours must have run before.
            FitContour& top = contours[contours[from.contour].parent];
            edge.partner = edge.partnerOf = edge.nextGroup = edge.nextInGroup = -1;
            edge.next = top.edges[kind];
            int32_t e = edgeCount[kind]++;
            edges[kind][e] = edge;
            top.edges[kind] = e;
        }
    }

    float acrossOfFirstPoint(int32_t kind, const FitEdge& edge) const {
        return kind == 0 ? points[edge.p0].initialY : points[edge.p0].initialX;
    }

    // Each edge not yet grouped leads a new group and collects the later edges of the same
    // direction. Earlier edges need no look, as they are in a group by then.
    void groupEdges(FitContour& contour, int32_t kind) {
        FitEdge* list = edges[kind];
        for (int32_t e = contour.edges[kind]; e >= 0; e = list[e].next) {
            FitEdge& leader = list[e];
            if (leader.grouped) continue;
            leader.grouped = 1;
            leader.groupAlongMin = leader.alongMin;
            leader.groupAlongMax = leader.alongMax;
            leader.groupAcrossMin = leader.acrossMin;
            leader.groupAcrossMax = leader.acrossMax;
            const float across = acrossOfFirstPoint(kind, leader);
            int32_t tail = e;
            for (int32_t f = leader.next; f >= 0; f = list[f].next) {
                FitEdge& member = list[f];
                if (member.grouped || member.direction != leader.direction) continue;
                // Distances are taken from the leader, not from the last member, so a group cannot
                // creep. With a leader at 3.00, an edge at 3.10 joins and one at 3.20 does not.
                if (!(std::fabs(acrossOfFirstPoint(kind, member) - across) <= kFitAxisTolerance)) continue;
                member.grouped = 1;
                list[tail].nextInGroup = f;
                tail = f;
                leader.groupAlongMin = std::fmin(leader.groupAlongMin, member.alongMin);
                leader.groupAlongMax = std::fmax(leader.groupAlongMax, member.alongMax);
                leader.groupAcrossMin = std::fmin(leader.groupAcrossMin, member.acrossMin);
                leader.groupAcrossMax = std::fmax(leader.groupAcrossMax, member.acrossMax);
            }
            leader.nextGroup = contour.groups[kind];
            contour.groups[kind] = e;
        }
    }

    // Leading groups run against the outline's orientation (horizontal) or with it
    // (vertical); each takes the nearest opposite group ahead of it within the widest
    // stem that overlaps it enough along.
    void pairGroups(FitContour& contour, int32_t kind, float widest) {
        FitEdge* list = edges[kind];
        // Picks the direction of the edge a stem starts with, the one of smaller coordinate. In
        // the square with orientation 0, the edge from (0,0) to (4,0) leads horizontally, and the
        // edge from (0,4) to (0,0) leads vertically.
        const uint8_t leading = kind == 0 ? uint8_t(orientation == 0) : uint8_t(orientation == 1);
        for (int32_t e = contour.groups[kind]; e >= 0; e = list[e].nextGroup) {
            FitEdge& lead = list[e];
            if (lead.direction != leading) continue;
            const float across = acrossOfFirstPoint(kind, lead);
            const float leadLength = lead.groupAlongMax - lead.groupAlongMin;
            int32_t best = -1;
            float bestDistance = 0;
            for (int32_t f = contour.groups[kind]; f >= 0; f = list[f].nextGroup) {
                if (f == e || list[f].direction == leading) continue;
                const FitEdge& other = list[f];
                float d = acrossOfFirstPoint(kind, other) - across;
                // Only groups at a larger coordinate count, up to the widest stem allowed.
                if (!(d > 0 && d <= widest)) continue;
                float overlap = std::fmin(lead.groupAlongMax, other.groupAlongMax) -
                                std::fmax(lead.groupAlongMin, other.groupAlongMin);
                float longer = std::fmax(leadLength, other.groupAlongMax - other.groupAlongMin);
                // The shared length must be at least 1/32 of the longer group, so a 16 pixel edge
                // needs half a pixel of overlap.
                if (!(overlap >= 0.03125f * longer)) continue;
                if (best < 0 || d <= bestDistance) {
                    best = f;
                    bestDistance = d;
                }
            }
            if (best < 0) continue;
            FitEdge& partner = list[best];
            // A group ends one stem at most. Both candidates lie before it, so the one with the
            // larger coordinate is closer and wins: leads at 2 and 3 competing for 4 leave it to
            // 3. The loser gets no other partner.
            if (partner.partnerOf >= 0) {
                FitEdge& rival = list[partner.partnerOf];
                if (across < acrossOfFirstPoint(kind, rival)) continue;
                rival.partner = -1;
            }
            lead.partner = best;
            partner.partnerOf = e;
        }
    }

    // Turns each paired lead into a stem, appended from firstStem on. The vertical stems follow
    // directly after the horizontal ones in the shared array.
    void makeStems(int32_t kind, int32_t firstStem) {
        FitEdge* list = edges[kind];
        int32_t& made = stemCount[kind];
        for (int32_t c = 0; c < contourCount; c++) {
            if (contours[c].parent != c) continue;
            for (int32_t e = contours[c].groups[kind]; e >= 0; e = list[e].nextGroup) {
                const FitEdge& lead = list[e];
                if (lead.partner < 0) continue;
                const FitEdge& partner = list[lead.partner];
                float position = (lead.groupAcrossMin + lead.groupAcrossMax) * 0.5f;
                float width = (partner.groupAcrossMin + partner.groupAcrossMax) * 0.5f - position;
                // Drops stems whose edges lie too far out for half-pixel arithmetic, and those
                // that are NaN.
                if (!fitUsablePosition(position) || !fitUsablePosition(position + width)) continue;
                FitStem& stem = stems[firstStem + made++];
                stem = FitStem();
                stem.position = position;
                stem.width = width;
                stem.alongMin = std::fmin(lead.groupAlongMin, partner.groupAlongMin);
                stem.alongMax = std::fmax(lead.groupAlongMax, partner.groupAlongMax);
                stem.row = fitTruncatedRow(position);
                // Row r puts the leading edge at r + 0.5. A stem at 3.2 gets row 3 (edge at 3.5)
                // and alternative 2 (edge at 2.5), while one at 3.7 has row 3 for both.
                stem.alternativeRow = position < float(stem.row) + 0.5f ? stem.row - 1 : stem.row;
                stem.leadingGroup = e;
                stem.chain = -1;
            }
        }
    }

    void moveGroup(int32_t kind, int32_t group, float shift) {
        const uint32_t touched = kind == 0 ? kFitTouchedY : kFitTouchedX;
        for (int32_t e = group; e >= 0; e = edges[kind][e].nextInGroup) {
            for (int32_t p : {edges[kind][e].p0, edges[kind][e].p1}) {
                FitPoint& point = points[p];
                // Edges of a group can share a point, and it must be shifted only once.
                if (point.flags & touched) continue;
                (kind == 0 ? point.fittedY : point.fittedX) += shift;
                point.flags |= touched;
            }
        }
    }

    // Uses the rows as settled by fitSettleRows. A stem at 3.2 with width 0.6, row 3 and strength
    // 0.5 has a shift of 0.3 and a new width of 0.8. The leading edge goes to 3.5, and the
    // trailing edge moves by 0.5, from 3.8 to 4.3.
    void moveStems(int32_t kind, int32_t firstStem, float strength) {
        for (int32_t s = 0; s < stemCount[kind]; s++) {
            const FitStem& stem = stems[firstStem + s];
            const float shift = float(stem.row) - stem.position + 0.5f;
            float width = std::fmax(stem.width, 0.5f);
            // Widths below one pixel are blended towards one; strength 1 gives a full pixel and
            // strength 0 keeps the width, but at least 0.5.
            if (width < 1) width = strength + (1 - strength) * width;
            moveGroup(kind, stem.leadingGroup, shift);
            moveGroup(kind, edges[kind][stem.leadingGroup].partner, shift + (width - stem.width));
        }
    }

    // Walks commands and points together. A control point is written without advancing, because
    // the end point that follows belongs to the same command.
    void writeBack() {
        for (int32_t c = 0; c < contourCount; c++) {
            const FitContour& contour = contours[c];
            uint32_t n = contour.firstCommand;
            int32_t p = contour.first;
            do {
                if (n >= count) return;
                const FitPoint& point = points[p];
                if (point.flags & kFitOffCurve) {
                    commands[n].cx = point.fittedX;
                    commands[n].cy = point.fittedY;
                } else {
                    commands[n].x = point.fittedX;
                    commands[n].y = point.fittedY;
                    n++;
                }
                p = point.next;
            } while (p != contour.first);
            // The dropped last point has no entry in the ring, so its command gets the first
            // point's position and the contour stays closed. If that command is a curve, its
            // control point was already written above.
            if (contour.closingCommand >= 0 && uint32_t(contour.closingCommand) < count &&
                n == uint32_t(contour.closingCommand)) {
                commands[n].x = points[contour.first].fittedX;
                commands[n].y = points[contour.first].fittedY;
            }
        }
    }
};

}  // namespace

// Fits the commands in place. Returns 1 when points were fitted, and 0 for missing or empty input
// or when nothing could be collected; the commands are then unchanged.
int fitOutlineStems(MaravexContext*, OutlineCommand* commands, uint32_t count, float pixelsPerUnit) {
    if (!commands || count < 1) return 0;
    // A curve adds two points, so two slots per command are enough. Each point starts at most one
    // edge, and each stem uses up a leading edge, so the same number serves for edges and stems.
    const uint64_t pointSlots = 2 * uint64_t(count);
    const uint64_t pointBytes = pointSlots * sizeof(FitPoint), contourBytes = count * sizeof(FitContour),
                   edgeBytes = pointSlots * sizeof(FitEdge), stemBytes = pointSlots * sizeof(FitStem);
    auto* area = static_cast<char*>(fitWorkArea(pointBytes + contourBytes + 2 * edgeBytes + stemBytes));
    StemFitter fitter;
    fitter.commands = commands;
    fitter.count = count;
    fitter.points = reinterpret_cast<FitPoint*>(area);
    fitter.contours = reinterpret_cast<FitContour*>(area + pointBytes);
    fitter.edges[0] = reinterpret_cast<FitEdge*>(area + pointBytes + contourBytes);
    fitter.edges[1] = reinterpret_cast<FitEdge*>(area + pointBytes + contourBytes + edgeBytes);
    fitter.stems = reinterpret_cast<FitStem*>(area + pointBytes + contourBytes + 2 * edgeBytes);

    int result = 0;
    if (fitter.collectPoints()) {
        result = 1;
        fitter.findOrientation();
        fitter.nestContours();
        fitter.findEdges();
        // The widest stem is just under a tenth of a unit; at 40 pixels per unit that is about 4
        // pixels.
        const float widest = 0.099990845f * pixelsPerUnit;
        for (int32_t c = 0; c < fitter.contourCount; c++) {
            if (fitter.contours[c].parent != c) continue;
            for (int32_t kind = 0; kind < 2; kind++) {
                fitter.groupEdges(fitter.contours[c], kind);
                fitter.pairGroups(fitter.contours[c], kind, widest);
            }
        }
        // The horizontal count must be final before the vertical stems are placed behind it.
        fitter.makeStems(0, 0);
        const int32_t verticalStems = fitter.stemCount[0];
        fitter.makeStems(1, verticalStems);
        fitSettleRows(fitter.stems, fitter.stemCount[0]);
        fitSettleRows(fitter.stems + verticalStems, fitter.stemCount[1]);
        // Grows from 0 at 14 pixels per unit to 1 at 30, with 0.5 at 22. So thin stems are
        // thickened fully only at larger sizes.
        float strength = 0.0625f * pixelsPerUnit - 0.875f;
        if (!(strength > 0)) strength = 0;
        if (strength > 1) strength = 1;
        fitter.moveStems(0, 0, strength);
        fitter.moveStems(1, verticalStems, strength);
        // Both axes' stems have moved by now, and the touched flags they set are the anchors here.
        interpolateUntouchedY(fitter.points, fitter.contours, fitter.contourCount);
        interpolateUntouchedX(fitter.points, fitter.contours, fitter.contourCount);
        fitter.writeBack();
    }
    Zunder::systemFree(area);
    return result;
}

namespace {

// Horizontal (`vertical` false) or vertical segments of the stroke's lines.
int32_t fitCollectSegments(const OutlineCommand* commands, uint32_t count, bool vertical, FitStem* segments) {
    int32_t made = 0;
    for (uint32_t n = 1; n < count; n++) {
        const OutlineCommand &command = commands[n], &previous = commands[n - 1];
        if (command.type != kOutlineLineTo) continue;
        const float position = vertical ? command.x : command.y;
        // The coordinate must match the previous point's exactly; there is no tolerance as for
        // filled outlines.
        if (position != (vertical ? previous.x : previous.y) || !fitUsablePosition(position)) continue;
        const float a = vertical ? previous.y : previous.x, b = vertical ? command.y : command.x;
        FitStem& segment = segments[made++];
        segment = FitStem();
        segment.position = position;
        segment.alongMin = std::fmin(a, b);
        segment.alongMax = std::fmax(a, b);
        // Rounds to the nearest pixel centre, and the alternative is the centre before it when
        // rounding went up. A line at 3.7 gets row 4 and alternative 3, while one at 3.2 has row 3
        // for both.
        segment.row = fitTruncatedRow(position + 0.5f);
        segment.alternativeRow = float(segment.row) > position ? segment.row - 1 : segment.row;
        segment.chain = -1;
    }
    return made;
}

// The first segment containing `along` that lies within reach of `across`.
const FitStem* fitSnappingSegment(const FitStem* segments, int32_t count, float along, float across) {
    for (int32_t s = 0; s < count; s++) {
        const FitStem& segment = segments[s];
        // Merged segments count here too, so their points land on the shared row.
        if (segment.alongMin <= along && along <= segment.alongMax &&
            std::fabs(segment.position - across) <= kFitStrokeSnapReach)
            return &segment;
    }
    return nullptr;
}

// Between the nearest unmerged segments below and above, or the box's edges.
float fitStrokeInterpolated(const FitStem* segments, int32_t count, float value, float low, float high) {
    // Without a segment on one side, the box's edge stands in and maps to itself.
    float lowerPosition = low, lowerRow = low, upperPosition = high, upperRow = high;
    bool haveUpper = false;
    for (int32_t s = 0; s < count; s++) {
        const FitStem& segment = segments[s];
        // A merged segment shares its row with another, and using both as anchors would flatten
        // what lies between them.
        if (segment.merged) continue;
        // Segments are sorted by position, so the last match is the nearest one below, while the
        // first match above is kept.
        if (segment.position <= value) {
            lowerPosition = segment.position;
            lowerRow = float(segment.row);
        }
        if (!haveUpper && segment.position >= value) {
            upperPosition = segment.position;
            upperRow = float(segment.row);
            haveUpper = true;
        }
    }
    // A value exactly on a segment finds it on both sides; returning its row avoids a division by
    // zero. Otherwise, with segments at 2.3 in row 2 and 6.4 in row 6, a value of 4.35 becomes 4.
    if (lowerPosition == upperPosition) return lowerRow;
    return lowerRow + (upperRow - lowerRow) * (value - lowerPosition) / (upperPosition - lowerPosition);
}

}  // namespace

// Returns 0 for missing or empty input, leaving the width as it was, and 1 otherwise. The box x0,
// y0, x1, y1 bounds the interpolation and must be in the same pixel coordinates as the commands.
int fitStrokeGlyph(MaravexContext*, OutlineCommand* commands, uint32_t count, float* strokeWidth, float x0,
                   float y0, float x1, float y1) {
    if (!commands || count < 1) return 0;
    // Each command yields at most one segment per axis, so each half holds count entries.
    auto* segments = static_cast<FitStem*>(fitWorkArea(2 * uint64_t(count) * sizeof(FitStem)));
    FitStem* horizontal = segments;
    FitStem* vertical = segments + count;
    const int32_t horizontalCount = fitCollectSegments(commands, count, false, horizontal);
    const int32_t verticalCount = fitCollectSegments(commands, count, true, vertical);
    fitSettleRows(horizontal, horizontalCount);
    fitSettleRows(vertical, verticalCount);

    for (uint32_t n = 0; n < count; n++) {
        OutlineCommand& command = commands[n];
        // Both old coordinates are kept, since each is needed to find the segment on either axis
        // after the other has been overwritten.
        const float x = command.x, y = command.y;
        const FitStem* row = fitSnappingSegment(horizontal, horizontalCount, x, y);
        const FitStem* column = fitSnappingSegment(vertical, verticalCount, y, x);
        command.y = row ? float(row->row) : fitStrokeInterpolated(horizontal, horizontalCount, y, y0, y1);
        command.x = column ? float(column->row) : fitStrokeInterpolated(vertical, verticalCount, x, x0, x1);
        if (command.type == kOutlineCurveTo) {
            // Control points do not snap to segments but follow the interpolation only.
            command.cy = fitStrokeInterpolated(horizontal, horizontalCount, command.cy, y0, y1);
            command.cx = fitStrokeInterpolated(vertical, verticalCount, command.cx, x0, x1);
        }
    }
    Zunder::systemFree(segments);

    float width = *strokeWidth;
    float rounded = 1.0f;
    // Widths up to one pixel, and those that are not finite, become 1.
    if (std::isfinite(width) && width > 1.0f) {
        const float whole = std::trunc(width);
        // A fraction has to be slightly above one half to round up, so 2.5 becomes 2 and 2.6
        // becomes 3.
        rounded = width - whole < 0.5078125f ? whole : whole + 1.0f;
    }
    *strokeWidth = rounded;
    // A line at 4 with width 2 would reach from 3 to 5, through pixel centres; shifted, it covers
    // 3.5 to 5.5. Width 1 already covers 3.5 to 4.5.
    if (std::fmod(rounded, 2.0f) == 0.0f) {
        for (uint32_t n = 0; n < count; n++) {
            commands[n].x += 0.5f;
            commands[n].y += 0.5f;
            if (commands[n].type == kOutlineCurveTo) {
                commands[n].cx += 0.5f;
                commands[n].cy += 0.5f;
            }
        }
    }
    return 1;
}

}  // namespace textclassic::Maravex
