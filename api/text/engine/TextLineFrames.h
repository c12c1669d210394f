#pragma once
// The origin and rotation a walk of a text line's `LayoutLine` is at. Entries of a nested
// run are relative to the origin its transform push gives, turned by the rotations of
// the runs around it; the line's own rotation is the outermost one. After a run's pop
// comes the run's own atom, which a walk counting the atoms inside passes over.
//
// Positions are layout units (2048 to the pixel), y downwards.

#include <algorithm>
#include <cstdint>

#include "text/layout/LayoutLine.h"

namespace Quenvar {

// A point turned by a rotation code about the origin (y downwards): 1 is 270 degrees,
// 2 is 180, 3 is 90.
inline void lineTurn(uint32_t rotation, int32_t& x, int32_t& y) {
    coreplayer::turnLayoutPoint(rotation, x, y);
}

// The box [x0, x1] x [y0, y1] turned by a rotation code, as a box again.
inline void lineTurnBox(uint32_t rotation, int32_t box[4]) {
    int32_t ax = box[0], ay = box[2], bx = box[1], by = box[3];
    lineTurn(rotation, ax, ay);
    lineTurn(rotation, bx, by);
    box[0] = std::min(ax, bx);
    box[1] = std::max(ax, bx);
    box[2] = std::min(ay, by);
    box[3] = std::max(ay, by);
}

struct LineFrame {
    int32_t x = 0, y = 0;
    uint32_t rotation = 0;
};

struct LineFrameStack {
    static constexpr int kMaxDepth = 16;
    LineFrame frame;
    LineFrame saved[kMaxDepth];
    int depth = 0;
    bool skipAtom = false;

    void push(int32_t x, int32_t y, uint32_t rotation) {
        if (depth < kMaxDepth) saved[depth] = frame;
        ++depth;
        lineTurn(frame.rotation, x, y);
        frame.x += x;
        frame.y += y;
        frame.rotation = coreplayer::composeRotation(frame.rotation, rotation);
    }
    void pop() {
        if (depth > 0) --depth;
        if (depth < kMaxDepth) frame = saved[depth];
        skipAtom = true;
    }
    bool passesOverAtom() {
        const bool skip = skipAtom;
        skipAtom = false;
        return skip;
    }
    // A glyph's or object's position under the current origin and rotation.
    void place(int32_t& x, int32_t& y) const {
        lineTurn(frame.rotation, x, y);
        x += frame.x;
        y += frame.y;
    }
};

}  // namespace Quenvar
