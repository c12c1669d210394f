/*
 * Executes TrueType bytecode for the font, `prep` and glyph programs. ttRunProgram builds an Exec
 * from the global state, the instance record and the two zones, and Exec::run then fetches opcodes
 * and sends each through a 256-entry table to a handler. A handler checks the stack and its
 * operands, changes points or state and returns the position to continue at. The first failure is
 * stored in Exec::error and ends the nested ranges one after another. Vectors, reference points
 * and the stack pointer last for one run, while storage, cvt, definitions and graphics state live
 * in TtGlobalState and outlast it.
 */
#include "text/layout/fonts/TrueTypeInterpreter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "text/layout/fonts/FixedPoint.h"

namespace coreplayer {

namespace {

// Tells project(), dualProject() and move() whether a vector lies exactly on an axis, where the
// dot product can be replaced by reading one coordinate. kAxisGeneral is correct for whatever
// vector is set, just slower.
enum AxisKind : uint8_t { kAxisX = 0, kAxisY = 1, kAxisGeneral = 2 };

constexpr int32_t kVectorOne = 16384;

// Inline data bytes of the push instructions; 0xFF marks NPUSHB and 0xFE NPUSHW, whose
// length follows the opcode.
constexpr uint8_t pushLength(uint32_t opcode) {
    if (opcode == 0x40) return 0xFF;
    if (opcode == 0x41) return 0xFE;
    if (opcode >= 0xB0 && opcode <= 0xB7) return static_cast<uint8_t>(opcode - 0xB0 + 1);
    // These opcodes push words, hence two bytes for each value: 0xB9 pushes two words and carries
    // 2 × (1 + 1) = 4 data bytes.
    if (opcode >= 0xB8 && opcode <= 0xBF) return static_cast<uint8_t>(2 * (opcode - 0xB8 + 1));
    return 0;
}

struct PushLengthTable {
    uint8_t bytes[256];
    constexpr PushLengthTable() : bytes{} {
        for (uint32_t i = 0; i < 256; ++i) bytes[i] = pushLength(i);
    }
};
constexpr PushLengthTable kPushLengths;

int32_t mul14(int32_t a, int32_t b) {
    // Multiplies by a 2.14 fraction and rounds halves upwards: 3 × 0.5 gives 2, and −3 × 0.5 gives
    // −1. The product is formed in 64 bits, so it cannot overflow before the shift.
    return static_cast<int32_t>((int64_t{a} * b + 8192) >> 14);
}

int32_t wrapAdd(int32_t a, int32_t b) {
    // Goes through unsigned arithmetic, since font programs can produce sums beyond 32 bits and
    // signed overflow is undefined in C++. Such results wrap around instead.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t clampWide(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// The state of one program run. Entries of `zp` point into this object's own `zones`, so an Exec
// must not be copied or moved once they are set.
struct Exec {
    TtGlobalState* g = nullptr;
    TtInstanceRecord* instance = nullptr;
    TtZone zones[2];
    TtZone* zp[3] = {};
    int32_t pv[2] = {kVectorOne, 0}, fv[2] = {kVectorOne, 0}, dv[2] = {kVectorOne, 0};
    // The dot product of projection and freedom vector in 2.14, kept up to date by
    // vectorsChanged(). move() divides by it.
    int32_t projDotFree = kVectorOne;
    uint32_t sp = 0;
    int32_t rp[3] = {};
    // Holds the SLOOP count minus one, so the resting value 0 stands for a single point.
    int32_t loop = 0;
    uint8_t mover = kAxisX, projector = kAxisX, dualProjector = kAxisX;
    bool adjustedCvt = false;
    // 0 means not yet computed for the current projection vector; cvtScale() therefore does not
    // store 0 as a result.
    int32_t cvtScaleCached = 0;
    // 1 while the x axis and 2 while the y axis can use MIRP's short form, 0 when it is off. Once
    // it has dropped to 0 it stays there for the rest of the run, because opSVTCA changes it only
    // while it is non-zero.
    uint32_t fastPath = 0;
    int32_t error = 0;
    const uint8_t* code = nullptr;
    uint32_t codeStart = 0, codeEnd = 0;
    uint8_t codeProgram = kTtGlyphProgram;  // which program's bytes are running
    int32_t jumpBudget = 0, instructionBudget = 0, callBudget = 0;
    uint32_t mode = 0, resultFlags = 0, oversamplingX = 1, oversamplingY = 1;

    TtGraphicsState& gs() { return g->current; }
    bool glyphRun() const { return g->program == kTtGlyphProgram; }

    // Skipped instructions (false branches, definition bodies) cost budget as executed
    // ones do: a loop that skips a long body again and again stays bounded.
    bool chargeSkipped() {
        if (--instructionBudget > 0) return true;
        fail(kTtInstructionBudget);
        return false;
    }
    uint32_t fail(int32_t code) {
        // The first error wins, so a follow-up failure reported while the calls unwind cannot hide
        // the cause. Returning codeEnd lets a handler write `return e.fail(...)`, and the loop in
        // run() stops on the error.
        if (!error) error = code;
        return codeEnd;
    }
    // Verifies that `pops` values are there and that `pushes` more fit after them.
    bool stackHas(uint32_t pops, uint32_t pushes) {
        if (sp < pops) return fail(kTtStackUnderflow), false;
        // Summed in 64 bits so that a large push count cannot wrap. DUP asks for (1, 2): with the
        // stack full, sp − 1 + 2 exceeds stackSize and the run fails before the write.
        if (uint64_t{sp} - pops + pushes > g->stackSize) return fail(kTtStackOverflow), false;
        return true;
    }
    // Neither pop() nor push() checks bounds; a handler has to call stackHas() first with the full
    // number of values it takes and adds.
    int32_t pop() { return g->stack[--sp]; }
    void push(int32_t v) { g->stack[sp++] = v; }

    bool pointIn(const TtZone* zone, int32_t p) {
        // Point numbers come straight from the bytecode stack, so this test has to precede each
        // use as an index. It sets the error itself, and callers just return codeEnd.
        if (p < 0 || static_cast<uint32_t>(p) >= zone->pointCount) return fail(kTtBadPoint), false;
        return true;
    }

    // Along an oversampled axis while a glyph program runs in mode 7, rounding works on
    // the 1/16-pixel grid.
    bool fineGrid() const {
        // With 8 × 1 oversampling a projection on x uses the fine grid and one on y does not. A
        // diagonal projection counts as fine in mode 7 whichever axis is oversampled.
        if (mode != 7 || g->program != kTtGlyphProgram) return false;
        return (pv[0] != 0 && oversamplingX != 1) || (pv[1] != 0 && oversamplingY != 1) ||
               (pv[0] != 0 && pv[1] != 0);
    }
    bool projectionOnPlainAxis() const {
        return (pv[0] != 0 && oversamplingX == 1) || (pv[1] != 0 && oversamplingY == 1);
    }

    int32_t project(int32_t dx, int32_t dy) const {
        if (projector == kAxisX) return dx;
        if (projector == kAxisY) return dy;
        // The general case is the dot product with the 2.14 projection vector, each term rounded
        // separately.
        return wrapAdd(mul14(dx, pv[0]), mul14(dy, pv[1]));
    }
    int32_t dualProject(int32_t dx, int32_t dy) const {
        // The dual vector differs from the projection vector only after SDPVTL, which takes it
        // from the unhinted outline. It is meant for measuring unhinted positions.
        if (dualProjector == kAxisX) return dx;
        if (dualProjector == kAxisY) return dy;
        return wrapAdd(mul14(dx, dv[0]), mul14(dy, dv[1]));
    }
    int32_t projectPoint(const FontPoint& a, const FontPoint& b) const {
        return project(wrapSub(a.x, b.x), wrapSub(a.y, b.y));
    }
    int32_t dualProjectPoint(const FontPoint& a, const FontPoint& b) const {
        return dualProject(wrapSub(a.x, b.x), wrapSub(a.y, b.y));
    }

    // Moves point p of `zone` by the projected distance d along the freedom vector.
    void move(TtZone* zone, uint32_t p, int32_t d, bool touch = true) {
        FontPoint& point = zone->current[p];
        if (mover == kAxisX) {
            point.x = wrapAdd(point.x, d);
            if (touch) zone->touch[p] |= 1;
            return;
        }
        if (mover == kAxisY) {
            point.y = wrapAdd(point.y, d);
            if (touch) zone->touch[p] |= 2;
            return;
        }
        for (int axis = 0; axis < 2; ++axis) {
            // An axis without a freedom component is neither moved nor marked as touched, so IUP
            // may still interpolate it.
            if (fv[axis] == 0) continue;
            int32_t part =
                projDotFree == kVectorOne ? mul14(d, fv[axis]) : fixMulDiv(d, fv[axis], projDotFree);
            int32_t& coordinate = axis ? point.y : point.x;
            coordinate = wrapAdd(coordinate, part);
            if (touch) zone->touch[p] |= static_cast<uint8_t>(1 << axis);
        }
    }

    // The cvt scale along the projection vector for unequal x and y scales (16.16).
    int32_t cvtScale() {
        if (cvtScaleCached) return cvtScaleCached;
        int32_t scale;
        if (pv[1] == 0)
            scale = g->ratioX;
        else if (pv[0] == 0)
            scale = g->ratioY;
        else {
            // √(px²·rx² + py²·ry²) with px, py in 2.14 and the ratios 16.16.
            int64_t x = int64_t{fixedProductSaturated(pv[0] * 4, g->ratioX)};
            int64_t y = int64_t{fixedProductSaturated(pv[1] * 4, g->ratioY)};
            scale = wideSqrt(x * x + y * y);
        }
        scale = std::min(scale, kFixedOne);
        // A scale of 0 is replaced by 1, since 0 marks the cache as empty and the result also
        // serves as a divisor in cvtWriteAdd() and opWCVT.
        cvtScaleCached = scale ? scale : 1;
        return cvtScaleCached;
    }
    int32_t cvtRead(uint32_t index) {
        // An index past the table reads as 0 here; whether such an index is accepted at all is up
        // to the calling handler.
        int32_t value = index < g->cvtCount ? g->cvt[index] : 0;
        return adjustedCvt ? fixedProductSaturated(value, cvtScale()) : value;
    }
    void cvtWriteAdd(uint32_t index, int32_t value) {
        // The inverse of the multiplication in cvtRead(): the amount is brought to the table's own
        // scale before it is added. The index is not checked here.
        if (adjustedCvt) value = fixDiv16(value, cvtScale());
        g->cvt[index] = wrapAdd(g->cvt[index], value);
    }
    int32_t singleWidth() {
        return adjustedCvt ? fixedProductSaturated(gs().singleWidthValue, cvtScale()) : gs().singleWidthValue;
    }
    int32_t pixelsPerEm() {
        int32_t ppem = g->pixelsPerEm;
        // Six fraction bits are kept through the multiplication: 24 pixels per em at a scale of
        // 0.5 gives 1536, then 768, then 12.
        return adjustedCvt ? fixedProductSaturated(ppem << 6, cvtScale()) >> 6 : ppem;
    }

    void vectorsChanged() {
        int32_t dot = wrapAdd(mul14(pv[0], fv[0]), mul14(pv[1], fv[1]));
        // Must run after each change of the projection or freedom vector. When the two are nearly
        // perpendicular, with a dot product below 1024 (1/16), it is replaced by ±1.0; otherwise
        // move() would divide by almost nothing and throw points far away, or divide by zero.
        if (std::abs(dot) < 1024) dot = dot < 0 ? -kVectorOne : kVectorOne;
        projDotFree = dot;
        cvtScaleCached = 0;
    }

    int32_t roundWith(int32_t d, int32_t k, TtRound state);
    int32_t round(int32_t d, uint32_t type) { return roundWith(d, g->compensation[type & 3], gs().round); }

    int32_t applySingleWidth(int32_t d) {
        // A cut-in of 0 turns the substitution off. Otherwise a distance close enough to the
        // single width takes its size and keeps its own sign: width 64, cut-in 10 and d = −60
        // leave a gap of 4, so −64 is returned.
        if (gs().singleWidthCutIn == 0) return d;
        int32_t w = singleWidth();
        int64_t gap = std::llabs(std::llabs(int64_t{d}) - w);
        if (gap < gs().singleWidthCutIn) return d >= 0 ? w : -w;
        return d;
    }

    // The unhinted distance from `from` (in `fromZone`) to `to` (in `toZone`), in font
    // units when neither lies in the twilight zone.
    int32_t unhintedDistance(TtZone* toZone, uint32_t to, TtZone* fromZone, uint32_t from) {
        // Handlers place twilight points in scaled coordinates and give them no font-unit
        // position, so a distance that involves one uses the scaled positions. Otherwise font
        // units are preferred, as they have not been rounded to 1/64 pixel yet.
        bool twilight = toZone == &zones[0] || fromZone == &zones[0];
        if (twilight || g->interpolateScaled)
            return dualProjectPoint(toZone->unhinted[to], fromZone->unhinted[from]);
        int32_t dx = wrapSub(toZone->fontUnits[to].x, fromZone->fontUnits[from].x);
        int32_t dy = wrapSub(toZone->fontUnits[to].y, fromZone->fontUnits[from].y);
        // With equal scales the distance is projected first and scaled once. Unequal scales bend
        // the direction, so there each axis is scaled before the projection.
        if (g->scalesEqual) return g->scaleLarger.scale(dualProject(dx, dy));
        return dualProject(g->scaleX.scale(dx), g->scaleY.scale(dy));
    }

    bool codeRangeIs(const uint8_t* pattern, uint32_t length) const {
        // Compares the whole running range, which inside a call is the function body and not the
        // program that contains it. The length test comes first and keeps memcmp within the range.
        return codeEnd - codeStart == length && std::memcmp(code + codeStart, pattern, length) == 0;
    }
    bool codeRangeBegins(const uint8_t* pattern, uint32_t length, uint32_t atLeast) const {
        return codeEnd - codeStart >= atLeast && codeEnd - codeStart >= length &&
               std::memcmp(code + codeStart, pattern, length) == 0;
    }

    uint32_t run(uint32_t position);
    uint32_t call(uint8_t program, uint32_t offset, uint32_t length);
};

int32_t Exec::roundWith(int32_t d, int32_t k, TtRound state) {
    bool fine = fineGrid();
    int64_t grid = fine ? 4 : 64, half = grid / 2;
    // Rounding works on the absolute value plus compensation and puts the sign back at the end, so
    // −100 rounds as the mirror image of 100.
    int64_t magnitude = std::llabs(int64_t{d}) + k;
    int64_t r = 0;
    bool negative = d < 0;
    switch (state) {
        case TtRound::Grid:
            // 100 becomes 132 & ~63 = 128 on the pixel grid, while on the fine grid it becomes 102
            // & ~3 = 100.
            r = (magnitude + half) & ~(grid - 1);
            break;
        case TtRound::HalfGrid:
            // Goes down to the grid line and adds half a step, so 100 gives 64 + 32 = 96.
            r = (magnitude & ~(grid - 1)) + half;
            if (r < 0) r = half;
            break;
        case TtRound::DoubleGrid: {
            // Steps of half a pixel: 100 becomes 116 & ~31 = 96.
            int64_t step = fine ? 2 : 32, addend = fine ? 1 : 16;
            r = (magnitude + addend) & ~(step - 1);
            break;
        }
        case TtRound::DownToGrid:
            r = magnitude & ~(grid - 1);
            break;
        case TtRound::UpToGrid:
            r = (magnitude + grid - 1) & ~(grid - 1);
            break;
        case TtRound::Off:
            r = magnitude;
            break;
        case TtRound::Super:
        case TtRound::Super45: {
            // On the fine grid the value is multiplied by 16, rounded with the same period, phase
            // and threshold, and divided by 16 again, so the font's settings act on the finer
            // unit.
            int64_t f = fine ? 16 : 1;
            const TtGraphicsState& s = gs();
            if (state == TtRound::Super) {
                // For the power-of-two periods, the mask with the negated period rounds down to a
                // multiple of it. Period 64, phase 0 and threshold 32 turn 100 into 132 & −64 =
                // 128.
                r = (((f * magnitude + s.threshold - s.phase) & -int64_t{s.period}) + s.phase) / f;
            } else {
                int32_t v = static_cast<int16_t>(f * magnitude + s.threshold - s.phase);
                int32_t period = s.period45 ? s.period45 : 1;
                // Divides by the 2.14 period, rounds the quotient down to a multiple of 64 and
                // multiplies back. For period45 = 11591 with phase and threshold 0, 100 gives 141,
                // then 128, then 91.
                int32_t quotient = static_cast<int16_t>((int64_t{v} * 16384) / period);
                quotient &= ~63;
                r = (mul14(quotient, period) + int64_t{s.phase}) / f;
            }
            if (d != 0 && r < 0) r = s.phase / f;
            break;
        }
    }
    if (r < 0) r = 0;  // the sign never flips
    int32_t value = static_cast<int32_t>(std::min<int64_t>(r, INT32_MAX));
    return negative ? wrapSub(0, value) : value;
}

using Handler = uint32_t (*)(Exec&, uint32_t, uint32_t);

// The position after the instruction starting at `at`, its push data included; 0 when
// the data runs past `end`.
uint32_t skipInstruction(const uint8_t* code, uint32_t at, uint32_t end) {
    uint32_t opcode = code[at];
    uint32_t length = kPushLengths.bytes[opcode];
    uint64_t next = uint64_t{at} + 1;
    // The count byte belongs to the instruction: 0x41 followed by 3 takes 1 + 1 + 6 = 8 bytes.
    // Data has to be stepped over as a unit, because a data byte may equal an ENDF or EIF opcode
    // and would end a scan too early.
    if (length == 0xFF || length == 0xFE) {
        if (next >= end) return 0;
        uint32_t count = code[next];
        next += 1 + (length == 0xFE ? 2 * count : count);
    } else {
        next += length;
    }
    return next > end ? 0 : static_cast<uint32_t>(next);
}

// Scans a definition body from `position` up to and including its ENDF; the position
// after the ENDF, or 0 when there is none.
uint32_t skipDefinition(Exec& e, uint32_t position, uint32_t& length) {
    for (uint32_t at = position; at < e.codeEnd;) {
        // Running out of budget also answers 0, but the error is already set by then, and the
        // missing-ENDF error the caller reports next does not replace it.
        if (!e.chargeSkipped()) return 0;
        if (e.code[at] == 0x2D) {
            length = at - position;
            // The measured length leaves the ENDF out. The returned position is at least 1, which
            // keeps 0 free to mean "not found".
            return at + 1;
        }
        at = skipInstruction(e.code, at, e.codeEnd);
        if (!at) break;
    }
    return 0;
}

// From `position`, the position after the ELSE at nesting level 1 (when `stopAtElse`)
// or after the matching EIF; 0 when the code ends first.
uint32_t skipConditional(Exec& e, uint32_t position, bool stopAtElse) {
    int32_t nesting = 1;
    for (uint32_t at = position; at < e.codeEnd;) {
        if (!e.chargeSkipped()) return 0;
        uint32_t opcode = e.code[at];
        uint32_t next = skipInstruction(e.code, at, e.codeEnd);
        if (!next) return 0;
        // An inner IF raises the nesting level, so its ELSE and EIF are passed over. For IF … IF …
        // ELSE … EIF … ELSE, the scan from the outer IF stops behind the second ELSE.
        if (opcode == 0x58) {
            ++nesting;
        } else if (opcode == 0x59) {
            if (--nesting == 0) return next;
        } else if (opcode == 0x1B && nesting == 1 && stopAtElse) {
            return next;
        }
        at = next;
    }
    return 0;
}

// --- vectors -----------------------------------------------------------------

// Normalises (x, y) to length 16384; a zero vector gives the x axis.
void normalise(int64_t x, int64_t y, int32_t out[2]) {
    if (x == 0 && y == 0) {
        out[0] = kVectorOne, out[1] = 0;
        return;
    }
    while (std::llabs(x) >= (int64_t{1} << 30) || std::llabs(y) >= (int64_t{1} << 30)) x /= 2, y /= 2;
    while (x * x + y * y < (int64_t{1} << 29)) x *= 2, y *= 2;
    // Halving keeps both components below 2^30 so that the squares fit 64 bits, and doubling
    // brings short vectors up so that the root has enough digits. (3, 4) grows to (24576, 32768)
    // with length 40960 and yields (9830, 13107).
    int64_t length = wideSqrt(x * x + y * y);
    if (length == 0) length = 1;
    auto component = [&](int64_t v) {
        int64_t scaled = v * kVectorOne;
        int64_t q = (std::llabs(scaled) + length / 2) / length;
        return static_cast<int32_t>(v < 0 ? -q : q);
    };
    out[0] = component(x), out[1] = component(y);
}

uint32_t opSVTCA(Exec& e, uint32_t pos, uint32_t op) {
    uint32_t a = op & 1;  // 1: x axis
    int32_t v[2] = {a ? kVectorOne : 0, a ? 0 : kVectorOne};
    std::memcpy(e.pv, v, sizeof v);
    std::memcpy(e.fv, v, sizeof v);
    std::memcpy(e.dv, v, sizeof v);
    e.mover = e.projector = e.dualProjector = a ? kAxisX : kAxisY;
    // Both vectors now lie on one axis, which is the case the fast path handles, so it moves to
    // that axis if it was still on.
    if (e.fastPath) e.fastPath = a ? 1 : 2;
    e.vectorsChanged();
    return pos;
}

uint32_t opSPVTCA(Exec& e, uint32_t pos, uint32_t op) {
    uint32_t a = op & 1;
    e.pv[0] = e.dv[0] = a ? kVectorOne : 0;
    e.pv[1] = e.dv[1] = a ? 0 : kVectorOne;
    e.projector = e.dualProjector = a ? kAxisX : kAxisY;
    // The freedom vector keeps its direction and need not match the new projection axis, so moves
    // take the general route and the fast path ends.
    e.mover = kAxisGeneral;
    e.fastPath = 0;
    e.vectorsChanged();
    return pos;
}

uint32_t opSFVTCA(Exec& e, uint32_t pos, uint32_t op) {
    uint32_t a = op & 1;
    e.fv[0] = a ? kVectorOne : 0;
    e.fv[1] = a ? 0 : kVectorOne;
    e.mover = kAxisGeneral;
    e.fastPath = 0;
    e.vectorsChanged();
    return pos;
}

// SPVTL, SFVTL, SDPVTL: the vector along the line from the first popped point (zp2)
// to the second (zp1); bit 0 turns it a quarter counter-clockwise.
uint32_t vectorFromLine(Exec& e, uint32_t pos, uint32_t op, int which) {
    if (!e.stackHas(2, 0)) return e.codeEnd;
    int32_t p1 = e.pop(), p2 = e.pop();
    if (!e.pointIn(e.zp[2], p1) || !e.pointIn(e.zp[1], p2)) return e.codeEnd;
    auto line = [&](const FontPoint& a, const FontPoint& b, int32_t out[2]) {
        int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
        // Turns (dx, dy) into (−dy, dx): a line direction of (3, 4) becomes (−4, 3).
        if (op & 1) std::swap(dx, dy), dx = -dx;
        normalise(dx, dy, out);
    };
    const FontPoint& second = e.zp[1]->current[p2];
    const FontPoint& first = e.zp[2]->current[p1];
    // SPVTL sets the projection vector and copies it to the dual one, SFVTL touches the freedom
    // vector alone, and SDPVTL takes the dual vector from the unhinted points and the projection
    // vector from the current ones.
    if (which == 0) {
        line(second, first, e.pv);
        std::memcpy(e.dv, e.pv, sizeof e.pv);
        e.projector = e.dualProjector = kAxisGeneral;
    } else if (which == 1) {
        line(second, first, e.fv);
    } else {
        line(e.zp[1]->unhinted[p2], e.zp[2]->unhinted[p1], e.dv);
        line(second, first, e.pv);
        e.projector = e.dualProjector = kAxisGeneral;
    }
    e.mover = kAxisGeneral;
    e.fastPath = 0;
    e.vectorsChanged();
    return pos;
}
uint32_t opSPVTL(Exec& e, uint32_t pos, uint32_t op) {
    return vectorFromLine(e, pos, op, 0);
}
uint32_t opSFVTL(Exec& e, uint32_t pos, uint32_t op) {
    return vectorFromLine(e, pos, op, 1);
}
uint32_t opSDPVTL(Exec& e, uint32_t pos, uint32_t op) {
    return vectorFromLine(e, pos, op, 2);
}

uint32_t opSPVFS(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(2, 0)) return e.codeEnd;
    // The top of the stack is y, with x below it. Just the low 16 bits count, read as signed 2.14,
    // and the vector is taken as given, without normalising.
    int32_t y = static_cast<int16_t>(e.pop()), x = static_cast<int16_t>(e.pop());
    e.pv[0] = e.dv[0] = x, e.pv[1] = e.dv[1] = y;
    e.projector = e.dualProjector = e.mover = kAxisGeneral;
    e.fastPath = 0;
    e.vectorsChanged();
    return pos;
}
uint32_t opSFVFS(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(2, 0)) return e.codeEnd;
    int32_t y = static_cast<int16_t>(e.pop()), x = static_cast<int16_t>(e.pop());
    e.fv[0] = x, e.fv[1] = y;
    e.mover = kAxisGeneral;
    e.fastPath = 0;
    e.vectorsChanged();
    return pos;
}
uint32_t opGPV(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(0, 2)) return e.codeEnd;
    const int32_t* v = op == 0x0C ? e.pv : e.fv;
    // x is pushed first, so y ends up on top, matching the order in which SPVFS and SFVFS pop.
    e.push(v[0]);
    e.push(v[1]);
    return pos;
}
uint32_t opSFVTPV(Exec& e, uint32_t pos, uint32_t) {
    e.fv[0] = e.pv[0], e.fv[1] = e.pv[1];
    e.mover = kAxisGeneral;
    e.fastPath = 0;
    e.vectorsChanged();
    return pos;
}

uint32_t opISECT(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(5, 0)) return e.codeEnd;
    int32_t b1 = e.pop(), b0 = e.pop(), a1 = e.pop(), a0 = e.pop(), p = e.pop();
    if (!e.pointIn(e.zp[0], b1) || !e.pointIn(e.zp[0], b0) || !e.pointIn(e.zp[1], a1) ||
        !e.pointIn(e.zp[1], a0) || !e.pointIn(e.zp[2], p))
        return e.codeEnd;
    // The four end points are copied before anything is written, so the target point may itself be
    // one of them.
    FontPoint A0 = e.zp[1]->current[a0], A1 = e.zp[1]->current[a1];
    FontPoint B0 = e.zp[0]->current[b0], B1 = e.zp[0]->current[b1];
    FontPoint& out = e.zp[2]->current[p];
    int64_t adx = int64_t{A1.x} - A0.x, ady = int64_t{A1.y} - A0.y;
    int64_t bdx = int64_t{B1.x} - B0.x, bdy = int64_t{B1.y} - B0.y;
    e.zp[2]->touch[p] |= 3;
    // A vertical line a and a horizontal line b meet at a's x and b's y. This pair and the
    // mirrored one below need no division.
    if (bdy == 0 && adx == 0) {
        out = {A0.x, B0.y};
        return pos;
    }
    if (bdx == 0 && ady == 0) {
        out = {B0.x, A0.y};
        return pos;
    }
    // a0 + t·(a1 − a0) on line b: t = cross(b0 − a0, b) / cross(a, b). Differences of
    // 32-bit coordinates take 33 bits, so the products go through 128 bits.
    using Wide = __int128;
    Wide denominator = Wide{adx} * bdy - Wide{ady} * bdx;
    // Parallel or degenerate lines have no single crossing, so the point goes to the average of
    // the four ends.
    if (denominator == 0) {
        out = {static_cast<int32_t>((int64_t{A0.x} + A1.x + B0.x + B1.x) / 4),
               static_cast<int32_t>((int64_t{A0.y} + A1.y + B0.y + B1.y) / 4)};
        return pos;
    }
    Wide numerator = Wide{int64_t{B0.x} - A0.x} * bdy - Wide{int64_t{B0.y} - A0.y} * bdx;
    auto along = [&](int32_t start, int64_t extent) {
        // For a from (0, 0) to (64, 64) and b from (0, 64) to (64, 0), the numerator is −4096 and
        // the denominator −8192, so the result is (32, 32). Far crossings of nearly parallel lines
        // are held within 32 bits.
        Wide v = Wide{start} + Wide{extent} * numerator / denominator;
        return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
    };
    out = {along(A0.x, adx), along(A0.y, ady)};
    return pos;
}

// --- graphics state ----------------------------------------------------------

uint32_t opSRP(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    // Opcodes 0x10 to 0x12 select the reference point. The number is not checked here, since the
    // zone it will refer to may still change; the handlers that use it call pointIn().
    e.rp[op - 0x10] = e.pop();
    return pos;
}

uint32_t opSZP(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    int32_t zone = e.pop();
    // Zone 0 is the twilight zone and zone 1 the glyph. Opcode 0x16 sets the three zone pointers
    // together, 0x13 to 0x15 set one each.
    if (zone != 0 && zone != 1) return e.fail(kTtBadZone);
    TtZone* z = &e.zones[zone];
    if (op == 0x16)
        e.zp[0] = e.zp[1] = e.zp[2] = z;
    else
        e.zp[op - 0x13] = z;
    e.fastPath = 0;
    return pos;
}

uint32_t opSLOOP(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    // A count of 0 is stored as −1, which forEachLoopPoint() treats as no points at all.
    e.loop = wrapSub(e.pop(), 1);
    return pos;
}

uint32_t opRoundState(Exec& e, uint32_t pos, uint32_t op) {
    switch (op) {
        case 0x18:
            e.gs().round = TtRound::Grid;
            // Rounding to the grid leaves the fast path as it is, because the short form in opMIRP
            // rounds that way itself. The other states leave the switch and turn it off.
            return pos;
        case 0x19:
            e.gs().round = TtRound::HalfGrid;
            break;
        case 0x3D:
            e.gs().round = TtRound::DoubleGrid;
            break;
        case 0x7A:
            e.gs().round = TtRound::Off;
            break;
        case 0x7C:
            e.gs().round = TtRound::UpToGrid;
            break;
        case 0x7D:
            e.gs().round = TtRound::DownToGrid;
            break;
    }
    e.fastPath = 0;
    return pos;
}

uint32_t opSuperRound(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    uint32_t n = static_cast<uint32_t>(e.pop());
    TtGraphicsState& s = e.gs();
    static constexpr int32_t kPeriods[4] = {32, 64, 128, 999};
    static constexpr int32_t kPeriods45[4] = {23, 45, 91, 4};
    static constexpr int16_t kPeriods45Vector[4] = {5795, 11591, 23182, 999};
    // The operand packs three fields: bits 7–6 the period, 5–4 the phase in quarters of the
    // period, 3–0 the threshold. 0x68 selects period 64, phase (64 × 2 + 2) / 4 = 32 and threshold
    // (64 × 4 + 4) >> 3 = 32.
    uint32_t periodBits = (n >> 6) & 3;
    bool diagonal = op == 0x77;
    int32_t period = diagonal ? kPeriods45[periodBits] : kPeriods[periodBits];
    s.period = period;
    s.period45 = kPeriods45Vector[periodBits];
    s.phase = (period * static_cast<int32_t>((n >> 4) & 3) + 2) / 4;
    int32_t t = static_cast<int32_t>(n & 15);
    // A field of 0 means just under one full period, which rounds up all but exact multiples. The
    // others count in eighths of the period from −3/8 (field 1) to 11/8 (field 15).
    s.threshold = t == 0 ? period - 1 : (period * (t - 4) + 4) >> 3;
    s.round = diagonal ? TtRound::Super45 : TtRound::Super;
    e.fastPath = 0;
    return pos;
}

uint32_t opSetValue(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    int32_t v = e.pop();
    TtGraphicsState& s = e.gs();
    switch (op) {
        case 0x1A:
            s.minimumDistance = v;
            break;
        case 0x1D:
            s.controlValueCutIn = v;
            break;
        case 0x1E:
            s.singleWidthCutIn = v;
            // MIRP's short form does not look at the single width, so setting the cut-in or the
            // width has to turn it off.
            e.fastPath = 0;
            break;
        case 0x1F:
            // The width is also kept in font units, so that ttRunProgram can scale it afresh when
            // a later run has another size.
            s.singleWidthFontUnits = static_cast<int16_t>(v);
            s.singleWidthValue = e.g->scaleLarger.scale(static_cast<int16_t>(v));
            e.fastPath = 0;
            break;
        case 0x5E:
            s.deltaBase = static_cast<uint16_t>(v);
            break;
        case 0x5F:
            s.deltaShift = static_cast<uint16_t>(v);
            break;
        case 0x85:
            s.scanWord = (s.scanWord & 0xFFFF0000u) | static_cast<uint32_t>(v);
            break;
        case 0x8D:
            s.scanWord = (s.scanWord & 0xFFFFu) | (static_cast<uint32_t>(v) << 16);
            break;
    }
    return pos;
}

uint32_t opFlip(Exec& e, uint32_t pos, uint32_t op) {
    e.gs().autoFlip = op == 0x4D;
    return pos;
}

uint32_t opINSTCTRL(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(2, 0)) return e.codeEnd;
    int32_t selector = e.pop();
    uint32_t value = static_cast<uint32_t>(e.pop());
    // Outside the set-up programs the two operands are popped and ignored, so a glyph program
    // cannot change the instance's control flags.
    if (!e.g->setUpProgramRunning) return pos;
    uint32_t& flags = e.gs().instructionControl;
    // The selected bit is cleared first and then OR-ed with the value: selector 2 with value 2
    // sets bit 1, and selector 2 with value 0 clears it.
    if (selector == 1) flags &= ~1u;
    if (selector == 2) flags &= ~2u;
    flags |= value;
    if (flags & 1) e.resultFlags |= kTtGridFitOff;
    return pos;
}

// --- stack and arithmetic ----------------------------------------------------

uint32_t opStack(Exec& e, uint32_t pos, uint32_t op) {
    int32_t* s = e.g->stack;
    switch (op) {
        case 0x20:  // DUP
            if (!e.stackHas(1, 2)) return e.codeEnd;
            s[e.sp] = s[e.sp - 1];
            ++e.sp;
            break;
        case 0x21:  // POP
            if (!e.stackHas(1, 0)) return e.codeEnd;
            --e.sp;
            break;
        case 0x22:
            e.sp = 0;
            break;  // CLEAR
        case 0x23:  // SWAP
            if (!e.stackHas(2, 2)) return e.codeEnd;
            std::swap(s[e.sp - 1], s[e.sp - 2]);
            break;
        case 0x24:  // DEPTH
            if (!e.stackHas(0, 1)) return e.codeEnd;
            e.push(static_cast<int32_t>(e.sp));
            break;
        case 0x25:    // CINDEX
        case 0x26: {  // MINDEX
            // Popping the index frees the slot that CINDEX pushes into, so (1, 1) is enough. The
            // depth k is checked separately against what is left.
            if (!e.stackHas(1, 1)) return e.codeEnd;
            int32_t k = e.pop();
            if (k <= 0) return e.fail(kTtBadStackIndex);
            if (static_cast<uint32_t>(k) > e.sp) return e.fail(kTtStackUnderflow);
            // k = 1 is the top element. MINDEX closes the gap it leaves: with a b c on the stack
            // and k = 3, the result is b c a.
            uint32_t at = e.sp - static_cast<uint32_t>(k);
            int32_t v = s[at];
            if (op == 0x26) {
                std::memmove(s + at, s + at + 1, sizeof(int32_t) * (e.sp - at - 1));
                s[e.sp - 1] = v;
            } else {
                e.push(v);
            }
            break;
        }
        case 0x8A: {  // ROLL
            if (!e.stackHas(3, 3)) return e.codeEnd;
            int32_t third = s[e.sp - 3];
            s[e.sp - 3] = s[e.sp - 2];
            s[e.sp - 2] = s[e.sp - 1];
            s[e.sp - 1] = third;
            break;
        }
    }
    return pos;
}

uint32_t opBinary(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(2, 1)) return e.codeEnd;
    // b was on top and a below it, so the non-commutative operations read as a − b, a / b and a <
    // b.
    int32_t b = e.pop(), a = e.pop();
    int32_t r = 0;
    switch (op) {
        case 0x50:
            r = a < b;
            break;
        case 0x51:
            r = a <= b;
            break;
        case 0x52:
            r = a > b;
            break;
        case 0x53:
            r = a >= b;
            break;
        case 0x54:
            r = a == b;
            break;
        case 0x55:
            r = a != b;
            break;
        case 0x5A:
            r = a && b;
            break;
        case 0x5B:
            r = a || b;
            break;
        case 0x60:
            r = wrapAdd(a, b);
            break;
        case 0x61:
            r = wrapSub(a, b);
            break;
        case 0x62:
            if (b == 0) return e.fail(kTtDivideByZero);
            // Both values are 26.6, so the dividend is multiplied by 64 first: 64 / 128 (1.0 by
            // 2.0) gives 32, which is 0.5. A small divisor can exceed 32 bits, hence the clamp.
            r = clampWide(int64_t{a} * 64 / b);
            break;
        case 0x63: {
            // The sign is set aside so that halves round away from zero. 96 × 96 (1.5 squared) is
            // 9216, and (9216 + 32) >> 6 = 144, which is 2.25.
            int64_t magnitude = (std::llabs(int64_t{a}) * std::llabs(int64_t{b}) + 32) >> 6;
            r = static_cast<int32_t>((a < 0) != (b < 0) ? -magnitude : magnitude);
            break;
        }
        case 0x8B:
            r = std::max(a, b);
            break;
        case 0x8C:
            r = std::min(a, b);
            break;
    }
    e.push(r);
    return pos;
}

uint32_t opUnary(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(1, 1)) return e.codeEnd;
    int32_t a = e.pop(), r = 0;
    switch (op) {
        case 0x56:
            // After rounding to whole pixels, bit 6 tells odd from even: 100 rounds to 128, two
            // pixels, so ODD pushes 0 and EVEN pushes 1. In fine-grid situations roundWith() uses
            // its 1/16 step here as well.
            r = (e.roundWith(a, 0, TtRound::Grid) & 64) != 0;
            break;
        case 0x57:
            r = (e.roundWith(a, 0, TtRound::Grid) & 64) == 0;
            break;
        case 0x5C:
            r = !a;
            break;
        case 0x64:
            r = a < 0 ? wrapSub(0, a) : a;
            break;
        case 0x65:
            r = wrapSub(0, a);
            break;
        case 0x66:
            // Clearing the low six bits rounds towards minus infinity, so −1 becomes −64.
            r = a & ~63;
            break;
        case 0x67:
            r = wrapAdd(a, 63) & ~63;
            break;
        default:
            r = e.round(a, op & 3);
            break;  // ROUND[ab]
    }
    e.push(r);
    return pos;
}

uint32_t opPush(Exec& e, uint32_t pos, uint32_t op) {
    uint32_t count, width = op == 0x41 || op >= 0xB8 ? 2 : 1;
    if (op == 0x40 || op == 0x41) {
        if (pos >= e.codeEnd) return e.fail(kTtPushPastEnd);
        count = e.code[pos++];
    } else {
        count = (op & 7) + 1;
    }
    // The data must lie inside the current range, which for a called function ends before its
    // ENDF. It is tested before the first byte is read.
    if (uint64_t{pos} + uint64_t{count} * width > e.codeEnd) return e.fail(kTtPushPastEnd);
    if (!e.stackHas(0, count)) return e.codeEnd;
    // Bytes are pushed unsigned, words are big-endian and sign-extended: FF FE pushes −2. The last
    // value in the code ends up on top.
    for (uint32_t i = 0; i < count; ++i, pos += width)
        e.push(width == 1 ? int32_t{e.code[pos]}
                          : int32_t{static_cast<int16_t>(e.code[pos] << 8 | e.code[pos + 1])});
    return pos;
}

// --- storage, cvt, measurement ------------------------------------------------

uint32_t opWS(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(2, 0)) return e.codeEnd;
    int32_t value = e.pop(), index = e.pop();
    if (index < 0 || static_cast<uint32_t>(index) >= e.g->storageCount) return e.fail(kTtBadStorage);
    e.g->storage[index] = value;
    return pos;
}

uint32_t opRS(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(1, 1)) return e.codeEnd;
    int32_t index = e.pop();
    if (index < 0 || static_cast<uint32_t>(index) >= e.g->storageCount) return e.fail(kTtBadStorage);
    // In mode 7, reading location 22 or 24 yields 0 instead of the stored value when the running
    // code range begins with one of these sequences. The stored value itself stays unchanged.
    if (e.mode == 7 && e.glyphRun()) {
        static constexpr uint8_t k22[] = {0xB0, 22, 0x43, 0x58};
        static constexpr uint8_t k24a[] = {0x01, 0x18, 0xB0, 24, 0x43, 0x58};
        static constexpr uint8_t k24b[] = {0x01, 0xB0, 24, 0x43, 0x58};
        if ((index == 22 && e.codeRangeBegins(k22, sizeof k22, 5)) ||
            (index == 24 &&
             (e.codeRangeBegins(k24a, sizeof k24a, 7) || e.codeRangeBegins(k24b, sizeof k24b, 7)))) {
            e.push(0);
            return pos;
        }
    }
    e.push(e.g->storage[index]);
    return pos;
}

uint32_t opWCVT(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(2, 0)) return e.codeEnd;
    int32_t value = e.pop(), index = e.pop();
    if (index < 0 || static_cast<uint32_t>(index) >= e.g->cvtCount) return e.fail(kTtBadCvt);
    if (op == 0x70) {  // WCVTF: font units
        static constexpr uint8_t kEnding[] = {0xB0, 0x00, 0x45, 0xB0, 0x0A, 0x8B, 0x1B,
                                              0xB0, 0x00, 0x59, 0xB1, 0x21, 0x01, 0x88,
                                              0x52, 0x58, 0xB0, 0x08, 0x63, 0x59, 0x42};
        // In mode 7, a `prep` that writes entry 0 with exactly these bytes left to run is stopped
        // here. Grid-fitting goes off for the instance, and the error makes runSetUpProgram report
        // failure.
        if (e.mode == 7 && e.g->program == kTtPrep && index == 0 && e.codeEnd - pos == sizeof kEnding &&
            std::memcmp(e.code + pos, kEnding, sizeof kEnding) == 0) {
            e.resultFlags |= kTtGridFitOff;
            return e.fail(kTtBadCvt);
        }
        e.g->cvt[index] = e.g->scaleLarger.scale(value);
        return pos;
    }
    // With unequal scales the value is divided by the scale that cvtRead() multiplies by, so a
    // later read along the same projection returns it. When both vectors are diagonal and the
    // scale has not been computed yet, it is stored undivided.
    if (!e.adjustedCvt) {
        e.g->cvt[index] = value;
    } else if (e.pv[0] && e.pv[1] && e.fv[0] && e.fv[1] && !e.cvtScaleCached) {
        e.g->cvt[index] = value;
    } else {
        e.g->cvt[index] = fixDiv16(value, e.cvtScale());
    }
    return pos;
}

uint32_t opRCVT(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(1, 1)) return e.codeEnd;
    int32_t index = e.pop();
    // Indexes below 256 are let through even past the end of the table; cvtRead() then supplies 0.
    // Higher ones outside the table are an error.
    if (index < 0 || (static_cast<uint32_t>(index) >= e.g->cvtCount && index >= 256))
        return e.fail(kTtBadCvt);
    e.push(e.cvtRead(static_cast<uint32_t>(index)));
    return pos;
}

uint32_t opGC(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(1, 1)) return e.codeEnd;
    int32_t p = e.pop();
    if (!e.pointIn(e.zp[2], p)) return e.codeEnd;
    const TtZone* z = e.zp[2];
    e.push(op & 1 ? e.dualProject(z->unhinted[p].x, z->unhinted[p].y)
                  : e.project(z->current[p].x, z->current[p].y));
    return pos;
}

uint32_t opSCFS(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(2, 0)) return e.codeEnd;
    int32_t value = e.pop(), p = e.pop();
    TtZone* z = e.zp[2];
    if (!e.pointIn(z, p)) return e.codeEnd;
    // The move is the difference between the wanted and the present projection, so the point's
    // projection ends at `value`.
    e.move(z, p, wrapSub(value, e.project(z->current[p].x, z->current[p].y)));
    // A twilight point has no outline position of its own, so the place it is given becomes its
    // unhinted position too.
    if (z == &e.zones[0]) z->unhinted[p] = z->current[p];
    return pos;
}

uint32_t opMD(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(2, 1)) return e.codeEnd;
    int32_t p1 = e.pop(), p2 = e.pop();
    if (!e.pointIn(e.zp[1], p1) || !e.pointIn(e.zp[0], p2)) return e.codeEnd;
    if (op == 0x49)
        e.push(e.projectPoint(e.zp[0]->current[p2], e.zp[1]->current[p1]));
    else
        e.push(e.unhintedDistance(e.zp[0], p2, e.zp[1], p1));
    return pos;
}

uint32_t opMPPEM(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(0, 1)) return e.codeEnd;
    e.push(op == 0x4B ? static_cast<int16_t>(e.pixelsPerEm()) : e.g->pointSize);
    return pos;
}

uint32_t opGETINFO(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(1, 1)) return e.codeEnd;
    int32_t selector = e.pop(), result = 0;
    // Each selector bit asks one question: bit 0 the interpreter version (37), bit 1 rotation, bit
    // 2 unequal scales, bit 5 grayscale. Selector 3 under a rotated transform returns 37 + 256 =
    // 293.
    if (selector & 1) result |= 37;
    if ((selector & 2) && (e.g->transformFlags & 1)) result |= 0x100;
    if ((selector & 4) && (e.g->transformFlags & 2)) result |= 0x200;
    if ((selector & 32) && e.g->grayscale) result |= 0x1000;
    e.push(result);
    return pos;
}

uint32_t opAdvanceWidth(Exec& e, uint32_t pos, uint32_t) {
    if (!e.glyphRun()) return e.fail(kTtAdvanceOutsideGlyph);
    if (!e.stackHas(0, 1)) return e.codeEnd;
    const TtZone& z = e.zones[1];
    // The phantom points follow the last contour's end. If that end is 20, the origin is point 21
    // and the advance point 22, and their unhinted x difference is pushed, or 0 when the zone is
    // too short to hold them.
    uint32_t origin = z.contourCount ? uint32_t{z.contourEnds[z.contourCount - 1]} + 1 : 0;
    int32_t width = origin + 1 < z.pointCount ? wrapSub(z.unhinted[origin + 1].x, z.unhinted[origin].x) : 0;
    e.push(width);
    return pos;
}

// --- flow control and definitions --------------------------------------------

uint32_t opIF(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    bool condition = e.pop() != 0;
    // In mode 7 glyph programs, a true condition is turned false when the range begins with the
    // first sequence or the second one follows directly. The ELSE part then runs, or the code
    // behind EIF.
    if (condition && e.mode == 7 && e.glyphRun()) {
        static constexpr uint8_t kStart[] = {0x01, 0x20, 0xB0, 0x03, 0x25, 0x23, 0x4A, 0xB0, 0x40,
                                             0x60, 0xB0, 0x20, 0x63, 0x20, 0xB0, 0x00, 0x52, 0x58};
        static constexpr uint8_t kFollow[] = {0xBD, 0x00, 0x0C, 0xFF, 0xFB, 0x00, 0x08, 0xFF, 0xD6,
                                              0x00, 0x02, 0xFF, 0xD6, 0x38, 0x38, 0x38, 0x59};
        if (e.codeRangeBegins(kStart, sizeof kStart, 19) ||
            (e.codeEnd - pos >= 18 && std::memcmp(e.code + pos, kFollow, sizeof kFollow) == 0))
            condition = false;
    }
    if (condition) return pos;
    uint32_t next = skipConditional(e, pos, true);
    return next ? next : e.fail(kTtMissingEif);
}

uint32_t opELSE(Exec& e, uint32_t pos, uint32_t) {
    // Execution runs into an ELSE when the true branch has finished; a false IF lands behind it.
    // What remains up to the matching EIF is skipped.
    uint32_t next = skipConditional(e, pos, false);
    return next ? next : e.fail(kTtMissingEif);
}

uint32_t opEIF(Exec&, uint32_t pos, uint32_t) {
    return pos;
}

uint32_t jump(Exec& e, uint32_t pos, int32_t offset) {
    if (--e.jumpBudget <= 0) return e.fail(kTtTooManyJumps);
    // Offsets count from the jump opcode itself, and `pos` is already one past it. An offset of 1
    // thus continues with the next byte, while 0 repeats the jump until a budget runs out.
    int64_t target = int64_t{pos} - 1 + offset;
    if (target < e.codeStart) return e.fail(kTtJumpBeforeStart);
    // A target at or past the end finishes the range normally; one before its start is an error.
    if (target >= e.codeEnd) return e.codeEnd;
    return static_cast<uint32_t>(target);
}

uint32_t opJMPR(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    return jump(e, pos, e.pop());
}

uint32_t opJROx(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(2, 0)) return e.codeEnd;
    bool condition = e.pop() != 0;
    int32_t offset = e.pop();
    // 0x78 jumps on a true condition, 0x79 on a false one. The condition is on top of the stack
    // with the offset below it.
    if (condition == (op == 0x78)) return jump(e, pos, offset);
    return pos;
}

uint32_t opFDEF(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    int32_t f = e.pop();
    if (f < 0 || static_cast<uint32_t>(f) >= e.g->functionCount) return e.fail(kTtBadFunction);
    if (e.glyphRun()) return e.fail(kTtFdefInGlyph);
    uint32_t length = 0;
    uint32_t next = skipDefinition(e, pos, length);
    if (!next) return e.fail(kTtMissingEndf);
    TtFunctionDef& def = e.g->functions[f];
    def.offset = pos;
    def.length = static_cast<uint16_t>(std::min<uint32_t>(length, 0xFFFF));
    // The offset counts within the program that is running, so that program is recorded with it.
    // Exec::call later picks the matching bytes.
    def.program = e.codeProgram;
    return next;
}

uint32_t opIDEF(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    int32_t opcode = e.pop();
    if (e.glyphRun()) return e.fail(kTtIdefInGlyph);
    if (opcode < 0 || opcode >= 256) return e.fail(kTtBadIdefOpcode);
    TtGlobalState& g = *e.g;
    TtInstructionDef* def = nullptr;
    // Defining the same opcode again reuses its entry, so repeated IDEFs do not use up the table.
    for (uint32_t i = 0; i < g.instructionCount; ++i)
        if (g.instructions[i].opcode == opcode) def = &g.instructions[i];
    if (!def) {
        if (g.instructionCount >= g.instructionCapacity) return e.fail(kTtIdefTableFull);
        def = &g.instructions[g.instructionCount++];
    }
    uint32_t length = 0;
    uint32_t next = skipDefinition(e, pos, length);
    if (!next) return e.fail(kTtMissingEndf);
    *def = {pos, static_cast<uint16_t>(std::min<uint32_t>(length, 0xFFFF)), e.codeProgram,
            static_cast<uint8_t>(opcode)};
    return next;
}

uint32_t Exec::call(uint8_t program, uint32_t offset, uint32_t length) {
    // The count goes back up when the call returns, so this limits nesting depth and not the
    // number of calls: a budget of N allows N − 1 calls inside one another.
    if (--callBudget <= 0) {
        ++callBudget;
        return fail(kTtCallsTooDeep);
    }
    const uint8_t* savedCode = code;
    uint32_t savedStart = codeStart, savedEnd = codeEnd;
    uint8_t savedProgram = codeProgram;
    // FDEF and IDEF fail in glyph programs, so a body lies in either `fpgm` or `prep`.
    const uint8_t* body = program == kTtFpgm ? g->fpgm : g->prep;
    uint32_t bodyLimit = program == kTtFpgm ? g->fpgmLength : g->prepLength;
    code = body;
    // Start and end are clamped to the bytes really held, so a stored offset or length cannot lead
    // out of the program.
    codeStart = std::min(offset, bodyLimit);
    codeEnd = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{offset} + length, bodyLimit));
    codeProgram = program;
    if (body) run(codeStart);
    // The caller's range comes back even after an error, since the handlers up the chain go on to
    // return this codeEnd.
    code = savedCode, codeStart = savedStart, codeEnd = savedEnd, codeProgram = savedProgram;
    ++callBudget;
    return error ? codeEnd : 0;
}

uint32_t callFunction(Exec& e, int32_t f, int32_t count, uint32_t pos) {
    if (f < 0 || static_cast<uint32_t>(f) >= e.g->functionCount) return e.fail(kTtBadFunction);
    // Copied, so that a redefinition of the function by the code it calls does not affect the
    // remaining repetitions.
    const TtFunctionDef def = e.g->functions[f];
    // The program field doubles as the mark of an undefined function: values above kTtFpgm name no
    // program that could hold a body.
    if (def.program > kTtFpgm) return e.fail(kTtUndefinedCall);
    for (int32_t i = 0; i < count; ++i) {
        // Every repetition costs an instruction, so that a LOOPCALL of an empty function
        // is bounded by the budget too.
        if (i > 0 && --e.instructionBudget <= 0) return e.fail(kTtInstructionBudget);
        if (e.call(static_cast<uint8_t>(def.program), def.offset, def.length)) return e.codeEnd;
    }
    return pos;
}

uint32_t opCALL(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    return callFunction(e, e.pop(), 1, pos);
}

uint32_t opLOOPCALL(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(2, 0)) return e.codeEnd;
    // The function number is on top, the count below it. A count of 0 or less calls nothing, yet
    // the function must still be defined.
    int32_t f = e.pop(), count = e.pop();
    return callFunction(e, f, count, pos);
}

uint32_t opUndefined(Exec& e, uint32_t, uint32_t) {
    return e.fail(kTtUndefinedInstruction);
}

uint32_t opDefinedByFont(Exec& e, uint32_t pos, uint32_t op) {
    const TtGlobalState& g = *e.g;
    // The dispatch table routes 0x83, 0x84 and 0x8F to 0xAF here. Other opcodes keep their table
    // entry even if an IDEF names them.
    for (uint32_t i = 0; i < g.instructionCount; ++i) {
        const TtInstructionDef def = g.instructions[i];
        if (def.opcode != op) continue;
        if (def.program > kTtFpgm) break;
        return e.call(def.program, def.offset, def.length) ? e.codeEnd : pos;
    }
    return e.fail(kTtUndefinedInstruction);
}

// --- points ------------------------------------------------------------------

// Raises 0x800 when a point is positioned along an axis that is not oversampled.
void notePlainAxisMove(Exec& e, bool anyProgram) {
    if (!e.projectionOnPlainAxis()) return;
    if (anyProgram || e.glyphRun()) e.resultFlags |= kTtMovedOnPlainAxis;
}
bool rp0IsHorizontalPhantom(Exec& e) {
    const TtZone& z = *e.zp[0];
    if (&z != &e.zones[1] || !z.contourCount) return false;
    int32_t last = z.contourEnds[z.contourCount - 1];
    // The two points behind the last contour end are the horizontal origin and advance; with a
    // last end of 20 they are points 21 and 22.
    return e.rp[0] == last + 1 || e.rp[0] == last + 2;
}

uint32_t opMDAP(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    int32_t p = e.pop();
    TtZone* z = e.zp[0];
    if (!e.pointIn(z, p)) return e.codeEnd;
    int32_t distance = 0;
    if (op & 1) {
        int32_t d = e.project(z->current[p].x, z->current[p].y);
        distance = wrapSub(e.round(d, 0), d);
    }
    // Runs even when the distance is 0: without rounding the point stays in place but is marked as
    // touched, which fixes it for IUP.
    e.move(z, p, distance);
    notePlainAxisMove(e, true);
    e.rp[0] = e.rp[1] = p;
    return pos;
}

uint32_t opMIAP(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(2, 0)) return e.codeEnd;
    int32_t index = e.pop(), p = e.pop();
    TtZone* z = e.zp[0];
    if (!e.pointIn(z, p)) return e.codeEnd;
    if (index < 0 || static_cast<uint32_t>(index) >= e.g->cvtCount) return e.fail(kTtBadCvt);
    int32_t v = e.cvtRead(static_cast<uint32_t>(index));
    if (z == &e.zones[0]) {
        // A twilight point is created here, at the cvt distance from the origin along the
        // projection vector, so the distance measured next is about v.
        z->unhinted[p] = z->current[p] = {mul14(v, e.pv[0]), mul14(v, e.pv[1])};
    }
    int32_t d = e.project(z->current[p].x, z->current[p].y);
    if (op & 1) {
        // On the fine grid the gap is multiplied by 16 before it meets the cut-in. With a cut-in
        // of 68, a gap of 5 keeps the cvt value on the pixel grid, but on the fine grid 80 > 68
        // drops it for the point's own position.
        int64_t gap = std::llabs(int64_t{v} - d) * (e.fineGrid() ? 16 : 1);
        if (gap > e.gs().controlValueCutIn) v = d;
        v = e.round(v, 0);
    }
    e.move(z, p, wrapSub(v, d));
    notePlainAxisMove(e, true);
    e.rp[0] = e.rp[1] = p;
    return pos;
}

int32_t keepMinimumDistance(Exec& e, int32_t r, int32_t d) {
    int32_t minimum = e.gs().minimumDistance;
    if (e.fineGrid()) minimum /= 16;
    // The sign comes from the unhinted distance d and not from the rounded r, so a stem that
    // rounded to 0 keeps its direction: d = −20, r = 0 and a minimum of 64 give −64.
    if (d >= 0) return std::max(r, minimum);
    return std::min(r, wrapSub(0, minimum));
}

int32_t addCompensation(int32_t v, int32_t k) {
    if (v >= 0) {
        // Compensation may shrink a distance to 0 but not turn it around; a sum that crosses zero
        // is cut off there.
        int32_t r = wrapAdd(v, k);
        return r < 0 ? 0 : r;
    }
    int32_t r = wrapSub(v, k);
    return r > 0 ? 0 : r;
}

uint32_t opMDRP(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    int32_t p = e.pop();
    TtZone *z0 = e.zp[0], *z1 = e.zp[1];
    if (!e.pointIn(z1, p) || !e.pointIn(z0, e.rp[0])) return e.codeEnd;
    // The opcode's low five bits are options: 0x10 makes p the new rp0, 8 keeps the minimum
    // distance, 4 rounds, and the last two choose the compensation. The distance is taken from the
    // unhinted outline, so earlier moves of p do not enter into it.
    int32_t d = e.applySingleWidth(e.unhintedDistance(z1, p, z0, e.rp[0]));
    int32_t k = e.g->compensation[op & 3];
    int32_t r = (op & 4) ? e.round(d, op & 3) : addCompensation(d, k);
    if (op & 8) r = keepMinimumDistance(e, r, d);
    e.move(z1, p, wrapSub(r, e.projectPoint(z1->current[p], z0->current[e.rp[0]])));
    if (rp0IsHorizontalPhantom(e)) notePlainAxisMove(e, false);
    // rp1 has to take the old rp0 before the last step may replace rp0 with p.
    e.rp[1] = e.rp[0];
    e.rp[2] = p;
    if (op & 0x10) e.rp[0] = p;
    return pos;
}

uint32_t opMIRP(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(2, 0)) return e.codeEnd;
    int32_t index = e.pop(), p = e.pop();
    TtZone *z0 = e.zp[0], *z1 = e.zp[1];
    if (!e.pointIn(z1, p) || !e.pointIn(z0, e.rp[0])) return e.codeEnd;
    if (index < 0 || static_cast<uint32_t>(index) >= e.g->cvtCount) return e.fail(kTtBadCvt);
    int32_t rp0 = e.rp[0];
    e.rp[1] = rp0;
    e.rp[2] = p;
    // One exact case leaves the point where it is: this opcode at offset 177 of a 231-byte range,
    // below 11 pixels per em, with the fast path off. rp1 and rp2 are already updated by then.
    if (op == 0xE4 && !e.fastPath && e.g->pixelsPerEm < 11 && e.codeEnd - e.codeStart == 231 &&
        pos - 1 - e.codeStart == 177)
        return pos;
    bool fine = e.fineGrid();
    // The short form reads and writes one coordinate directly and passes over projection, cvt
    // scaling, single width and compensation. Handlers that set diagonal vectors, zone pointers,
    // another rounding or the single width clear fastPath, so that they reach the general form
    // below.
    if (e.fastPath) {
        bool x = e.fastPath == 1;
        int32_t v = e.g->cvt[index];
        if (z1 == &e.zones[0]) {
            FontPoint at = z0->unhinted[rp0];
            (x ? at.x : at.y) = wrapAdd(x ? at.x : at.y, v);
            z1->unhinted[p] = z1->current[p] = at;
        }
        int32_t d = x ? wrapSub(z1->unhinted[p].x, z0->unhinted[rp0].x)
                      : wrapSub(z1->unhinted[p].y, z0->unhinted[rp0].y);
        // Auto-flip gives the cvt distance the direction of the outline: v = 70 with d = −66
        // becomes −70. Without it the point would land on the wrong side of rp0.
        if ((d < 0) != (v < 0) && d != 0 && v != 0 && e.gs().autoFlip) v = wrapSub(0, v);
        int32_t r = v;
        if (op & 4) {
            if (std::llabs(int64_t{v} - d) * (fine ? 16 : 1) > e.gs().controlValueCutIn) r = d;
            r = e.roundWith(r, 0, TtRound::Grid);
        }
        if (op & 8) r = keepMinimumDistance(e, r, d);
        int32_t& coordinate = x ? z1->current[p].x : z1->current[p].y;
        // The coordinate is set from rp0's current position, so whatever moved p before is
        // replaced, not added to.
        coordinate = wrapAdd(x ? z0->current[rp0].x : z0->current[rp0].y, r);
        z1->touch[p] |= x ? 1 : 2;
        if (rp0IsHorizontalPhantom(e)) notePlainAxisMove(e, false);
        if (op & 0x10) e.rp[0] = p;
        return pos;
    }
    int32_t v = e.applySingleWidth(e.cvtRead(static_cast<uint32_t>(index)));
    if (z1 == &e.zones[0]) {
        FontPoint at = z0->unhinted[rp0];
        // A twilight point is created at the cvt distance from rp0's unhinted position, so d below
        // comes out close to v.
        at = {wrapAdd(at.x, mul14(v, e.pv[0])), wrapAdd(at.y, mul14(v, e.pv[1]))};
        z1->unhinted[p] = z1->current[p] = at;
    }
    int32_t d = e.dualProjectPoint(z1->unhinted[p], z0->unhinted[rp0]);
    if (e.gs().autoFlip && ((d < 0 && v > 0) || (d > 0 && v < 0))) v = wrapSub(0, v);
    int32_t k = e.g->compensation[op & 3];
    int64_t gap = std::llabs(int64_t{v} - d) * (fine ? 16 : 1);
    if (op & 4) {
        // The cut-in picks between the font's control value and the outline: a cvt distance too
        // far from d is dropped in favour of d. Without the rounding bit this is tested on the
        // fine grid alone, except for the one code range compared below.
        if (gap > e.gs().controlValueCutIn) v = d;
    } else if (fine) {
        static constexpr uint8_t kSkipCutIn[] = {0x20, 0x20, 0xB0, 0x01, 0x60, 0x46, 0xB0, 0x40,
                                                 0x23, 0x42, 0x2F, 0xB0, 0x01, 0x60, 0x20, 0xB0,
                                                 0x64, 0xE0, 0x00, 0xB0, 0x03, 0xE0, 0x01};
        bool skip = op == 0xE0 && e.codeRangeIs(kSkipCutIn, sizeof kSkipCutIn);
        if (!skip && gap > e.gs().controlValueCutIn) v = d;
    }
    int32_t r = (op & 4) ? e.round(v, op & 3) : addCompensation(v, k);
    if (op & 8) r = keepMinimumDistance(e, r, d);
    e.move(z1, p, wrapSub(r, e.projectPoint(z1->current[p], z0->current[rp0])));
    if (rp0IsHorizontalPhantom(e)) notePlainAxisMove(e, false);
    if (op & 0x10) e.rp[0] = p;
    return pos;
}

uint32_t opMSIRP(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(2, 0)) return e.codeEnd;
    int32_t distance = e.pop(), p = e.pop();
    TtZone *z0 = e.zp[0], *z1 = e.zp[1];
    if (!e.pointIn(z1, p) || !e.pointIn(z0, e.rp[0])) return e.codeEnd;
    if (z1 == &e.zones[0]) {
        FontPoint at = z0->unhinted[e.rp[0]];
        at = {wrapAdd(at.x, mul14(distance, e.pv[0])), wrapAdd(at.y, mul14(distance, e.pv[1]))};
        z1->unhinted[p] = z1->current[p] = at;
    }
    // The point is put at exactly the given distance from rp0; there is no rounding, cut-in or
    // minimum distance.
    e.move(z1, p, wrapSub(distance, e.projectPoint(z1->current[p], z0->current[e.rp[0]])));
    e.rp[1] = e.rp[0];
    e.rp[2] = p;
    if (op & 1) e.rp[0] = p;
    return pos;
}

// The looping instructions pop stored loop + 1 points (none when it is negative) and
// reset the loop to 0.
template <typename Visit>
uint32_t forEachLoopPoint(Exec& e, uint32_t pos, TtZone* zone, Visit visit) {
    int32_t count = e.loop < 0 ? 0 : e.loop + 1;
    // The loop goes back to one point before anything can fail, and so applies to a single
    // instruction. The stack is then checked for the whole count at once.
    e.loop = 0;
    if (!e.stackHas(static_cast<uint32_t>(count), 0)) return e.codeEnd;
    for (int32_t i = 0; i < count; ++i) {
        int32_t p = e.pop();
        if (!e.pointIn(zone, p)) return e.codeEnd;
        visit(static_cast<uint32_t>(p));
    }
    return pos;
}

uint32_t opALIGNRP(Exec& e, uint32_t pos, uint32_t) {
    TtZone *z0 = e.zp[0], *z1 = e.zp[1];
    // rp0 is checked once ahead of the loop, and not at all when there are no points to visit.
    if (e.loop >= 0 && !e.pointIn(z0, e.rp[0])) return e.codeEnd;
    return forEachLoopPoint(e, pos, z1, [&](uint32_t p) {
        e.move(z1, p, wrapSub(0, e.projectPoint(z1->current[p], z0->current[e.rp[0]])));
        if (rp0IsHorizontalPhantom(e)) notePlainAxisMove(e, false);
    });
}

uint32_t opALIGNPTS(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(2, 0)) return e.codeEnd;
    int32_t p1 = e.pop(), p2 = e.pop();
    if (!e.pointIn(e.zp[1], p1) || !e.pointIn(e.zp[0], p2)) return e.codeEnd;
    int32_t d = e.projectPoint(e.zp[1]->current[p1], e.zp[0]->current[p2]);
    // The two halves add up to d even when it is odd: for d = 5 one point moves by 2 and the other
    // by 2 − 5 = −3, and their projections meet.
    e.move(e.zp[0], p2, d >> 1);
    e.move(e.zp[1], p1, wrapSub(d >> 1, d));
    return pos;
}

uint32_t opFLIPPT(Exec& e, uint32_t pos, uint32_t) {
    TtZone* z = e.zp[0];
    return forEachLoopPoint(e, pos, z, [&](uint32_t p) { z->onCurve[p] ^= 1; });
}

uint32_t opFLIPRGON(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(2, 0)) return e.codeEnd;
    int32_t high = e.pop(), low = e.pop();
    TtZone* z = e.zp[0];
    if (!e.pointIn(z, high) || !e.pointIn(z, low)) return e.codeEnd;
    // The range includes both ends; when low is greater than high, nothing changes.
    for (int32_t p = low; p <= high; ++p) z->onCurve[p] |= 1;
    return pos;
}

uint32_t opUTP(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    int32_t p = e.pop();
    TtZone* z = e.zp[0];
    if (!e.pointIn(z, p)) return e.codeEnd;
    // Clears the touch flag for the axes the freedom vector has a part in, which hands the point
    // back to IUP there.
    if (e.fv[0]) z->touch[p] &= ~1;
    if (e.fv[1]) z->touch[p] &= ~2;
    return pos;
}

// The displacement of the reference point of SHP, SHC and SHZ, split along the freedom
// vector; false (with the error set) when the reference point is outside its zone.
bool shiftOfReference(Exec& e, uint32_t op, TtZone*& zone, int32_t& point, FontPoint& shift) {
    zone = (op & 1) ? e.zp[0] : e.zp[1];
    point = (op & 1) ? e.rp[1] : e.rp[2];
    if (!e.pointIn(zone, point)) return false;
    // Measures how far the reference point has been moved from its unhinted place. Bit 0 of the
    // opcode chooses rp1 in zp0, otherwise it is rp2 in zp1.
    int32_t d = e.projectPoint(zone->current[point], zone->unhinted[point]);
    if (e.projDotFree == kVectorOne)
        shift = {mul14(d, e.fv[0]), mul14(d, e.fv[1])};
    else
        shift = {fixMulDiv(d, e.fv[0], e.projDotFree), fixMulDiv(d, e.fv[1], e.projDotFree)};
    return true;
}

void shiftPoint(Exec& e, TtZone* z, uint32_t p, const FontPoint& shift, bool touch) {
    if (e.fv[0]) {
        z->current[p].x = wrapAdd(z->current[p].x, shift.x);
        if (touch) z->touch[p] |= 1;
    }
    if (e.fv[1]) {
        z->current[p].y = wrapAdd(z->current[p].y, shift.y);
        if (touch) z->touch[p] |= 2;
    }
}

uint32_t opSHP(Exec& e, uint32_t pos, uint32_t op) {
    TtZone* reference;
    int32_t point;
    FontPoint shift;
    // The shift is worked out once before the loop, so it stays the same even if the reference
    // point is itself among the points moved.
    if (!shiftOfReference(e, op, reference, point, shift)) return e.codeEnd;
    TtZone* z = e.zp[2];
    return forEachLoopPoint(e, pos, z, [&](uint32_t p) { shiftPoint(e, z, p, shift, true); });
}

// SHC and SHZ may run in glyph programs, and in `prep` only on the twilight zone.
bool shiftAllowed(Exec& e, const TtZone* zone) {
    if (e.g->program == kTtFpgm || (e.g->program == kTtPrep && zone != &e.zones[0]))
        return e.fail(kTtNotAllowedHere), false;
    return true;
}

uint32_t opSHC(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    int32_t contour = e.pop();
    TtZone* z = e.zp[2];
    if (!shiftAllowed(e, z)) return e.codeEnd;
    if (contour < 0 || contour >= z->contourCount) return e.fail(kTtBadContour);
    TtZone* reference;
    int32_t point;
    FontPoint shift;
    if (!shiftOfReference(e, op, reference, point, shift)) return e.codeEnd;
    uint32_t first = contour ? uint32_t{z->contourEnds[contour - 1]} + 1 : 0;
    // The contour end is held to the last point of the zone, so a contour list that reaches
    // further cannot index past the arrays.
    uint32_t last = std::min<uint32_t>(z->contourEnds[contour], z->pointCount ? z->pointCount - 1 : 0);
    // The reference point has already been moved by this amount; shifting it again would double
    // its displacement.
    for (uint32_t p = first; p <= last && z->pointCount; ++p)
        if (reference != z || p != static_cast<uint32_t>(point)) shiftPoint(e, z, p, shift, true);
    return pos;
}

uint32_t opSHZ(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    int32_t zoneNumber = e.pop();
    if (zoneNumber != 0 && zoneNumber != 1) return e.fail(kTtBadZone);
    TtZone* z = &e.zones[zoneNumber];
    if (!shiftAllowed(e, z)) return e.codeEnd;
    TtZone* reference;
    int32_t point;
    FontPoint shift;
    if (!shiftOfReference(e, op, reference, point, shift)) return e.codeEnd;
    if (!z->contourCount) return pos;
    // Stops after the last contour's end, which leaves the phantom points out. The points are not
    // marked as touched, so a later IUP may still interpolate them.
    uint32_t last = std::min<uint32_t>(z->contourEnds[z->contourCount - 1] + 1u, z->pointCount);
    for (uint32_t p = 0; p < last; ++p)
        if (reference != z || p != static_cast<uint32_t>(point)) shiftPoint(e, z, p, shift, false);
    return pos;
}

uint32_t opSHPIX(Exec& e, uint32_t pos, uint32_t) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    int32_t amount = e.pop();
    // The amount goes directly along the freedom vector, with no division by projDotFree: SHPIX
    // gives the length of the move itself, not of its projection.
    FontPoint shift{e.fv[0] ? mul14(amount, e.fv[0]) : 0, e.fv[1] ? mul14(amount, e.fv[1]) : 0};
    if (e.mode == 7 && e.glyphRun()) {
        static constexpr uint8_t kEqual[] = {0x4B, 0x54, 0x58, 0x38, 0x1B, 0x21, 0x21, 0x59};
        static constexpr uint8_t kRange[] = {0x4B, 0x53, 0x23, 0x4B, 0x51, 0x5A,
                                             0x58, 0x38, 0x1B, 0x21, 0x21, 0x59};
        static constexpr uint8_t kRolled[] = {0x23, 0x4B, 0x54, 0x58, 0x20, 0x20, 0x60,
                                              0xB0, 0x01, 0x60, 0x25, 0x8A, 0x38, 0x1B,
                                              0x23, 0x21, 0x59, 0xB8, 0xFF, 0xFF, 0x60};
        static constexpr uint8_t kMeasured[] = {0x20, 0x2F, 0xB0, 0x07, 0x2B, 0x5C, 0x58, 0x20, 0x20,
                                                0x47, 0x23, 0x46, 0x61, 0x6A, 0x20, 0x58, 0x20, 0x64,
                                                0x62, 0x38, 0x1B, 0x21, 0x21, 0x59, 0x1B, 0x21, 0x59};
        // In mode 7, function bodies identical to one of these three get no shift at all; the
        // fourth loses its x part and keeps y up to 64 units either way. The points are still
        // popped and marked as touched.
        if (e.codeRangeIs(kEqual, sizeof kEqual) || e.codeRangeIs(kRolled, sizeof kRolled) ||
            e.codeRangeIs(kMeasured, sizeof kMeasured)) {
            shift = {0, 0};
        } else if (e.codeRangeIs(kRange, sizeof kRange)) {
            shift.x = 0;
            if (shift.y < -64 || shift.y > 64) shift.y = 0;
        }
    }
    TtZone* z = e.zp[2];
    return forEachLoopPoint(e, pos, z, [&](uint32_t p) {
        FontPoint& point = z->current[p];
        if (e.fv[0]) point.x = wrapAdd(point.x, shift.x), z->touch[p] |= 1;
        if (e.fv[1]) point.y = wrapAdd(point.y, shift.y), z->touch[p] |= 2;
    });
}

uint32_t opIP(Exec& e, uint32_t pos, uint32_t) {
    TtZone *z0 = e.zp[0], *z1 = e.zp[1], *z2 = e.zp[2];
    int32_t rp1 = e.rp[1], rp2 = e.rp[2];
    if (e.loop >= 0 && (!e.pointIn(z0, rp1) || !e.pointIn(z1, rp2))) return e.codeEnd;
    // Font units serve for the proportions unless a twilight point may be involved, as those have
    // scaled positions alone.
    bool scaled = z0 == &e.zones[0] || z1 == &e.zones[0] || z2 == &e.zones[0] || e.g->interpolateScaled;
    const FontPoint* u0 = scaled ? z0->unhinted : z0->fontUnits;
    const FontPoint* u1 = scaled ? z1->unhinted : z1->fontUnits;
    const FontPoint* u2 = scaled ? z2->unhinted : z2->fontUnits;
    int32_t unhintedSpan = 0, currentSpan = 0;
    if (e.loop >= 0) {
        unhintedSpan = e.dualProjectPoint(u1[rp2], u0[rp1]);
        currentSpan = e.projectPoint(z1->current[rp2], z0->current[rp1]);
    }
    return forEachLoopPoint(e, pos, z2, [&](uint32_t p) {
        int32_t currentDistance = e.projectPoint(z2->current[p], z0->current[rp1]);
        int32_t target;
        // With both reference points at the same unhinted place there is no ratio to apply, so the
        // point keeps its unhinted distance from rp1.
        if (unhintedSpan == 0) {
            target = e.projectPoint(z2->unhinted[p], z0->unhinted[rp1]);
        } else {
            int32_t distance = e.projectPoint(u2[p], u0[rp1]);
            // Keeps the point's share of the span: a distance of 250 in an unhinted span of 1000
            // becomes 160 when the current span is 640.
            target = fixMulDiv(distance, currentSpan, unhintedSpan);
        }
        e.move(z2, p, wrapSub(target, currentDistance));
    });
}

// Interpolates the untouched points first..last (cyclically, exclusive of the two
// touched ends a and b) of one axis.
void interpolateRun(TtZone* z, uint32_t first, uint32_t last, uint32_t a, uint32_t b, int axis, bool scaled) {
    auto coord = [axis](const FontPoint& p) { return axis ? p.y : p.x; };
    auto ref = [axis](FontPoint& p) -> int32_t& { return axis ? p.y : p.x; };
    const FontPoint* u = scaled ? z->unhinted : z->fontUnits;
    uint32_t low = a, high = b;
    // The ends are ordered by their unhinted coordinate, so the comparisons below hold whichever
    // way the contour runs.
    if (coord(u[a]) >= coord(u[b])) low = b, high = a;
    int32_t uLow = coord(u[low]), uHigh = coord(u[high]);
    int32_t shiftLow = wrapSub(coord(z->current[low]), coord(z->unhinted[low]));
    int32_t shiftHigh = wrapSub(coord(z->current[high]), coord(z->unhinted[high]));
    int32_t curLow = coord(z->current[low]), curHigh = coord(z->current[high]);
    int32_t orgLow = coord(z->unhinted[low]), orgHigh = coord(z->unhinted[high]);
    int64_t unitSpan = int64_t{uHigh} - uLow, currentSpan = int64_t{curHigh} - curLow;
    // Spans under 32768 are interpolated with one rounded division, and the products fit easily in
    // 64 bits. Larger ones use a 16.16 ratio computed once, which is less exact.
    bool exact = std::llabs(unitSpan) < 32768 && std::llabs(currentSpan) < 32768;
    int32_t ratio = (!exact && unitSpan) ? fixDiv16(clampWide(currentSpan), clampWide(unitSpan)) : 0;
    for (uint32_t p = first; p <= last; ++p) {
        int32_t& c = ref(z->current[p]);
        int32_t org = coord(z->unhinted[p]);
        if (uLow == uHigh) {
            // Points outside the two ends, or between ends at the same coordinate, are not
            // stretched; they follow the nearer end's shift.
            c = wrapAdd(c, shiftLow);
        } else if (org <= orgLow) {
            c = wrapAdd(c, shiftLow);
        } else if (org >= orgHigh) {
            c = wrapAdd(c, shiftHigh);
        } else {
            int64_t offset = int64_t{coord(u[p])} - uLow;
            if (exact)
                c = clampWide(curLow + (currentSpan * offset + unitSpan / 2) / unitSpan);
            else
                c = wrapAdd(curLow, fixedProductSaturated(clampWide(offset), ratio));
        }
    }
}

uint32_t opIUP(Exec& e, uint32_t pos, uint32_t op) {
    TtZone* z = e.zp[2];
    bool allowed = e.glyphRun() || (e.g->program == kTtPrep && z == &e.zones[0]);
    if (!allowed) return e.fail(kTtNotAllowedHere);
    int axis = (op & 1) ? 0 : 1;
    uint8_t bit = static_cast<uint8_t>(1 << axis);
    bool scaled = e.g->interpolateScaled || z == &e.zones[0];
    uint32_t start = 0;
    for (int32_t c = 0; c < z->contourCount; ++c) {
        uint32_t end = z->contourEnds[c];
        // A contour end past the zone ends the pass, and one that lies before its start is
        // skipped, so damaged contour ends cannot lead to bad indexes.
        if (end >= z->pointCount) break;
        if (end < start) continue;
        uint32_t firstTouched = start;
        while (firstTouched <= end && !(z->touch[firstTouched] & bit)) ++firstTouched;
        // A contour without a touched point on this axis is left as it is.
        if (firstTouched <= end) {
            uint32_t previous = firstTouched;
            for (uint32_t p = firstTouched + 1; p <= end; ++p) {
                if (!(z->touch[p] & bit)) continue;
                if (p > previous + 1) interpolateRun(z, previous + 1, p - 1, previous, p, axis, scaled);
                previous = p;
            }
            // The run that wraps around the contour's end.
            if (previous == firstTouched) {
                FontPoint* cur = z->current;
                // With a single touched point there is nothing to interpolate between, so the rest
                // of the contour shifts along with it.
                int32_t shift = axis ? wrapSub(cur[previous].y, z->unhinted[previous].y)
                                     : wrapSub(cur[previous].x, z->unhinted[previous].x);
                for (uint32_t p = start; p <= end; ++p)
                    if (p != previous)
                        (axis ? cur[p].y : cur[p].x) = wrapAdd(axis ? cur[p].y : cur[p].x, shift);
            } else {
                // The last run goes from the last touched point past the contour's end to the
                // first touched one. It is handled as two index ranges that share the same pair of
                // ends.
                if (previous < end)
                    interpolateRun(z, previous + 1, end, previous, firstTouched, axis, scaled);
                if (firstTouched > start)
                    interpolateRun(z, start, firstTouched - 1, previous, firstTouched, axis, scaled);
            }
        }
        start = end + 1;
    }
    return pos;
}

uint32_t opDELTA(Exec& e, uint32_t pos, uint32_t op) {
    if (!e.stackHas(1, 0)) return e.codeEnd;
    uint32_t n = static_cast<uint32_t>(e.pop());
    if (uint64_t{n} * 2 > e.sp) return e.fail(kTtStackUnderflow);
    bool point = op == 0x5D || op == 0x71 || op == 0x72;
    int32_t variant = point ? (op == 0x5D ? 0 : op == 0x71 ? 1 : 2) : static_cast<int32_t>(op - 0x73);
    uint32_t base = e.sp - 2 * n;
    int32_t* pairs = e.g->stack + base;  // deepest first: argument, then point or cvt index
    e.sp = base;
    // Each variant covers 16 sizes from the delta base. With base 9, variant 0 serves 9 to 24
    // pixels per em and variant 1 serves 25 to 40; 12 pixels per em gives size 3.
    int32_t size = e.pixelsPerEm() - e.gs().deltaBase - 16 * variant;
    // Leaves after the pairs have been taken off the stack, so the program continues with the
    // right depth.
    if (size < 0 || size > 15) return pos;
    bool skipPoints = false;
    if (point && e.mode == 7 && e.glyphRun()) {
        bool diagonal = e.pv[0] != 0 && e.pv[1] != 0;
        // In mode 7 glyph programs, point deltas are dropped on the fine grid and for diagonal
        // projections. The point numbers are still checked below.
        if (diagonal || e.fineGrid()) skipPoints = true;
    }
    uint32_t lo = 0, hi = n;
    // Finds the first pair for this size by bisection, which relies on the pairs being sorted by
    // size with the smallest deepest. The loop after it stops at the first pair of another size.
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if ((pairs[2 * mid] & ~15) < size * 16)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (uint32_t i = lo; i < n; ++i) {
        int32_t argument = pairs[2 * i];
        if ((argument & ~15) != size * 16) break;
        int32_t target = pairs[2 * i + 1];
        // The low four bits skip zero: 0 to 7 mean −8 to −1, and 8 to 15 mean 1 to 8. Argument
        // nibble 10 gives step 3, and with a delta shift of 3 that is 192 >> 3 = 24, or 3/8 pixel.
        int32_t step = (argument & 15) - ((argument & 15) >= 8 ? 7 : 8);
        int32_t magnitude = (step * 64) >> std::min<uint32_t>(e.gs().deltaShift, 31);
        if (point) {
            if (!e.pointIn(e.zp[0], target)) return e.codeEnd;
            // Mode 7 also drops point moves of less than a whole pixel. cvt deltas are not
            // affected by either test.
            if (skipPoints || (e.mode == 7 && magnitude > -64 && magnitude < 64)) continue;
            e.move(e.zp[0], static_cast<uint32_t>(target), magnitude);
        } else {
            if (target < 0 || static_cast<uint32_t>(target) >= e.g->cvtCount) return e.fail(kTtBadCvt);
            e.cvtWriteAdd(static_cast<uint32_t>(target), magnitude);
        }
    }
    return pos;
}

struct DispatchTable {
    Handler handlers[256];
    constexpr DispatchTable() : handlers{} {
        // Opcodes without an entry fail as undefined. ENDF (0x2D) is among them: skipDefinition()
        // consumes it and leaves it out of the body, so a properly defined function does not
        // execute it.
        for (auto& h : handlers) h = opUndefined;
        auto set = [&](uint32_t from, uint32_t to, Handler h) {
            for (uint32_t op = from; op <= to; ++op) handlers[op] = h;
        };
        set(0x00, 0x01, opSVTCA);
        set(0x02, 0x03, opSPVTCA);
        set(0x04, 0x05, opSFVTCA);
        set(0x06, 0x07, opSPVTL);
        set(0x08, 0x09, opSFVTL);
        set(0x0A, 0x0A, opSPVFS);
        set(0x0B, 0x0B, opSFVFS);
        set(0x0C, 0x0D, opGPV);
        set(0x0E, 0x0E, opSFVTPV);
        set(0x0F, 0x0F, opISECT);
        set(0x10, 0x12, opSRP);
        set(0x13, 0x16, opSZP);
        set(0x17, 0x17, opSLOOP);
        set(0x18, 0x19, opRoundState);
        set(0x1A, 0x1A, opSetValue);
        set(0x1B, 0x1B, opELSE);
        set(0x1C, 0x1C, opJMPR);
        set(0x1D, 0x1F, opSetValue);
        set(0x20, 0x26, opStack);
        set(0x27, 0x27, opALIGNPTS);
        set(0x28, 0x28, opAdvanceWidth);
        set(0x29, 0x29, opUTP);
        set(0x2A, 0x2A, opLOOPCALL);
        set(0x2B, 0x2B, opCALL);
        set(0x2C, 0x2C, opFDEF);
        set(0x2E, 0x2F, opMDAP);
        set(0x30, 0x31, opIUP);
        set(0x32, 0x33, opSHP);
        set(0x34, 0x35, opSHC);
        set(0x36, 0x37, opSHZ);
        set(0x38, 0x38, opSHPIX);
        set(0x39, 0x39, opIP);
        set(0x3A, 0x3B, opMSIRP);
        set(0x3C, 0x3C, opALIGNRP);
        set(0x3D, 0x3D, opRoundState);
        set(0x3E, 0x3F, opMIAP);
        set(0x40, 0x41, opPush);
        set(0x42, 0x42, opWS);
        set(0x43, 0x43, opRS);
        set(0x44, 0x44, opWCVT);
        set(0x45, 0x45, opRCVT);
        set(0x46, 0x47, opGC);
        set(0x48, 0x48, opSCFS);
        set(0x49, 0x4A, opMD);
        set(0x4B, 0x4C, opMPPEM);
        set(0x4D, 0x4E, opFlip);
        set(0x50, 0x55, opBinary);
        set(0x56, 0x57, opUnary);
        set(0x58, 0x58, opIF);
        set(0x59, 0x59, opEIF);
        set(0x5A, 0x5B, opBinary);
        set(0x5C, 0x5C, opUnary);
        set(0x5D, 0x5D, opDELTA);
        set(0x5E, 0x5F, opSetValue);
        set(0x60, 0x63, opBinary);
        set(0x64, 0x6B, opUnary);
        set(0x70, 0x70, opWCVT);
        set(0x71, 0x75, opDELTA);
        set(0x76, 0x77, opSuperRound);
        set(0x78, 0x79, opJROx);
        set(0x7A, 0x7A, opRoundState);
        set(0x7C, 0x7D, opRoundState);
        set(0x80, 0x80, opFLIPPT);
        set(0x81, 0x81, opFLIPRGON);
        set(0x83, 0x84, opDefinedByFont);
        set(0x85, 0x85, opSetValue);
        set(0x86, 0x87, opSDPVTL);
        set(0x88, 0x88, opGETINFO);
        set(0x89, 0x89, opIDEF);
        set(0x8A, 0x8A, opStack);
        set(0x8B, 0x8C, opBinary);
        set(0x8D, 0x8D, opSetValue);
        set(0x8E, 0x8E, opINSTCTRL);
        set(0x8F, 0xAF, opDefinedByFont);
        set(0xB0, 0xBF, opPush);
        set(0xC0, 0xDF, opMDRP);
        set(0xE0, 0xFF, opMIRP);
    }
};
constexpr DispatchTable kDispatch;

uint32_t Exec::run(uint32_t position) {
    while (position < codeEnd && !error) {
        uint32_t opcode = code[position];
        // The budget is shared with the calls made from here, as Exec::call re-enters run() on the
        // same object. Together with the jump limit it ends programs that loop for ever.
        if (--instructionBudget <= 0) {
            fail(kTtInstructionBudget);
            break;
        }
        // While `fpgm` runs, FDEF, IDEF and the push instructions are the ones accepted. The push
        // opcodes are recognised by their non-zero data length.
        if (g->program == kTtFpgm && opcode != 0x2C && opcode != 0x89 && kPushLengths.bytes[opcode] == 0) {
            fail(kTtNotAllowedInFpgm);
            break;
        }
        // The handler gets the position behind the opcode, where inline data begins, and answers
        // with the next one to execute.
        position = kDispatch.handlers[opcode](*this, position + 1, opcode);
    }
    return position;
}

}  // namespace

int32_t ttRunProgram(const TtZone& twilight, const TtZone& glyph, const uint8_t* code, uint32_t codeStart,
                     uint32_t codeEnd, TtGlobalState& global, TtInstanceRecord& instance) {
    Exec e;
    e.g = &global;
    e.instance = &instance;
    e.zones[0] = twilight;
    e.zones[1] = glyph;
    // The three zone pointers start on the glyph zone even for set-up programs, which get an empty
    // one; `prep` has to select zone 0 before it can use twilight points.
    e.zp[0] = e.zp[1] = e.zp[2] = &e.zones[1];
    e.jumpBudget = global.jumpBudget;
    e.callBudget = global.callBudget;
    e.instructionBudget = global.instructionBudget;
    e.mode = instance.mode;
    e.oversamplingX = instance.oversamplingX;
    e.oversamplingY = instance.oversamplingY;
    e.fastPath = global.compensation[1] == 0 ? 1 : 0;
    e.code = code;
    e.codeStart = codeStart;
    e.codeEnd = codeEnd;
    e.codeProgram = global.program;
    if (global.program != kTtFpgm) {
        // Below 2 pixels per em, `prep` and glyph programs are not run, and the call reports
        // success.
        if (global.pixelsPerEm < 2) return 0;
        if (!global.scalesEqual) {
            e.adjustedCvt = true;
            e.fastPath = 0;
        }
        if (global.current.singleWidthFontUnits != 0) {
            // The scale may have changed since the width was set, so the scaled value is derived
            // again from the font units at the start of each run.
            global.current.singleWidthValue = global.scaleLarger.scale(global.current.singleWidthFontUnits);
            e.fastPath = 0;
        }
    }
    if (code && codeStart < codeEnd) e.run(codeStart);
    // The flag tells a failed glyph program from a failed set-up program. It is OR-ed into the
    // instance record below, where it outlives this run.
    if (e.error)
        e.resultFlags |= global.program == kTtGlyphProgram ? kTtGlyphProgramFailed : kTtSetUpProgramFailed;
    instance.resultFlags |= e.resultFlags;
    return e.error;
}

}  // namespace coreplayer
