/*
 * Walks a glyph's bytes, pushing numbers onto an operand stack and letting operators use them up
 * as hints, path calls or jumps into subroutines. `interpretCharstring` sets up the stem lists,
 * lends them to the path and runs one `Interpreter`, whose loop reads from the innermost open
 * reader until endchar, an error or the end of the budget. Current point, width and operand stack
 * are shared by all nesting levels. Stems count until the hint mask becomes valid, at the first
 * drawing operator or hintmask. In a CID-keyed font `cffSelectFdForGlyph` must have run first,
 * because the widths and local subroutines come from the selected font DICT.
 */
#include "text/layout/fonts/CffCharstring.h"

#include <cstdlib>

#include "text/layout/fonts/FixedPoint.h"

namespace coreplayer {

namespace {

constexpr uint32_t kTooManyStems = fontErrorCode(0x74, kModuleCffInterpreter, kFontLimit);
constexpr uint32_t kBudgetSpent = fontErrorCode(0x26A, kModuleCffInterpreter, kFontLimit);
constexpr uint32_t kTooDeep = fontErrorCode(0x31F, kModuleCffInterpreter, kFontLimit);
constexpr uint32_t kNoGlobalSubr = fontErrorCode(0x332, kModuleCffInterpreter, kFontLimit);
constexpr uint32_t kNoLocalSubr = fontErrorCode(0x338, kModuleCffInterpreter, kFontLimit);
constexpr uint32_t kReturnAtTop = fontErrorCode(0x341, kModuleCffInterpreter, kFontLimit);
constexpr uint32_t kEndcharOperands = fontErrorCode(0x54B, kModuleCffInterpreter, kFontLimit);

// The slots of the flex operators (dx1, dy1 … dx5, dy5) that take an operand.
constexpr bool kHflexSlots[10] = {1, 0, 1, 1, 1, 0, 1, 0, 1, 0};
constexpr bool kFlexSlots[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// The zeros are the y of points 3 and 4, which repeat the y of point 2. The table takes 8 operands
// and the closing dx makes 9.
constexpr bool kHflex1Slots[10] = {1, 1, 1, 1, 1, 0, 1, 0, 1, 1};

// State of one glyph's run. `m_frames` points into `m_subroutines` of the same object, so an
// interpreter must not be copied or moved while it runs.
class Interpreter {
public:
    Interpreter(CffFont* font, CharstringPath* path, CharstringHints& hints)
        : m_font(font), m_status(font->status), m_path(path), m_hints(hints) {
        m_stack.status = m_status;
    }

    // Takes over `reader` and releases it on every way out of the loop. The width starts as the
    // font's default, so a charstring that gives none still reports one.
    void run(CharstringReader& reader, int32_t* advanceWidth) {
        m_width = cffDefaultWidthX(m_font);
        m_frames[0] = &reader;
        uint32_t budget = kCharstringBudget;
        while (!failed(m_status) && !m_ended) {
            if (--budget == 0) {
                setFirstError(m_status, kBudgetSpent);
                break;
            }
            CharstringReader& r = *m_frames[m_depth];
            // Running out of bytes acts as the missing operator: return (11) inside a subroutine,
            // endchar (14) at the top level.
            uint32_t b0 = r.atEnd() ? (m_depth ? 11 : 14) : r.next();
            if (b0 >= 32) {
                pushNumber(r, b0);
            } else if (b0 == 28) {
                // The high byte is read in its own statement because C++ does not fix the order in
                // which the two sides of `|` are evaluated.
                uint32_t high = r.next();
                m_stack.push(static_cast<int16_t>(high << 8 | r.next()), kCffInteger);
            } else {
                operate(b0 == 12 ? 1200 + r.next() : b0);
            }
        }
        // After an error or an endchar inside a subroutine, frames are still open; those closed by
        // a return have already been released and lie above `m_depth`.
        for (uint32_t i = m_depth; i > 0; --i) releaseCharstringReader(*m_frames[i]);
        releaseCharstringReader(reader);
        *advanceWidth = m_width;
    }

private:
    // Decodes the number forms that start at 32. One byte gives -107 to 107 (246 is 107), two
    // bytes give 108 to 1131 (250, 255 is 768 + 255 + 108) or the same range negated.
    void pushNumber(CharstringReader& r, uint32_t b0) {
        if (b0 <= 246) {
            m_stack.push(int32_t(b0) - 139, kCffInteger);
        } else if (b0 <= 250) {
            m_stack.push(int32_t(b0 - 247) * 256 + int32_t(r.next()) + 108, kCffInteger);
        } else if (b0 <= 254) {
            m_stack.push(-int32_t(b0 - 251) * 256 - int32_t(r.next()) - 108, kCffInteger);
        } else {
            // The four bytes are a 16.16 value already, so 00 01 80 00 is 1.5. Its type stays
            // fixed, which makes it unusable as a subroutine number.
            uint32_t value = 0;
            for (int i = 0; i < 4; ++i) value = value << 8 | r.next();
            m_stack.push(static_cast<int32_t>(value), kCffFixed);
        }
    }

    int32_t at(uint32_t n) const { return m_stack.at(n); }
    uint32_t count() const { return m_stack.count(); }

    // The width of an operator that takes an even number of operands.
    void evenWidthRule() {
        // Stem operands come in pairs, so an odd one out at the bottom of the stack is the width,
        // given as a difference from nominalWidthX.
        if (!m_widthSeen && (count() & 1)) m_width = addSaturated(at(0), cffNominalWidthX(m_font));
        m_widthSeen = true;
    }

    // Appends the operand pairs as stems, with each pair's first value relative to the previous
    // stem's second edge. Operands 10 20 30 40 give the stems 10 to 30 and 60 to 100.
    void addStems(GrowableArray<StemHint>& list) {
        evenWidthRule();
        if (m_hints.mask.valid) return;
        int32_t edge = 0;
        // Starts at 1 when the count is odd, stepping over the width operand.
        for (uint32_t i = count() & 1; i + 1 < count(); i += 2) {
            StemHint stem;
            stem.edge1 = addSaturated(edge, at(i));
            stem.edge2 = addSaturated(stem.edge1, at(i + 1));
            edge = stem.edge2;
            // Stems beyond what any mask may cover are counted but not kept: a mask over
            // them fails, and a glyph cannot grow the lists without bound.
            if (++m_hints.declared <= HintMask::kMostStems) list.append(stem);
        }
    }

    // The glyph's first hint map is built at its first drawing operator; from then on
    // the mask is valid and stems are no longer collected.
    void beginDrawing() {
        // Even with no stems declared this marks the mask valid, which is what ends stem
        // collection in `addStems`.
        if (!m_hints.mask.valid) m_hints.mask.setAll(m_hints.declared);
    }

    // Callers pop their coordinates first and pass 0 as `coordinates`, so whatever is still on the
    // stack at the first move is the width.
    void moveTo(uint32_t coordinates, int32_t dx, int32_t dy) {
        if (!m_widthSeen && count() > coordinates)
            m_width = addSaturated(m_stack.popFixed(), cffNominalWidthX(m_font));
        m_widthSeen = true;
        beginDrawing();
        m_x = addSaturated(m_x, dx);
        m_y = addSaturated(m_y, dy);
        m_path->moveTo(m_path, m_x, m_y);
    }

    void lineBy(int32_t dx, int32_t dy) {
        m_x = addSaturated(m_x, dx);
        m_y = addSaturated(m_y, dy);
        m_path->lineTo(m_path, m_x, m_y);
    }

    void curveBy(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t dx3, int32_t dy3) {
        int32_t x1 = addSaturated(m_x, dx1), y1 = addSaturated(m_y, dy1);
        int32_t x2 = addSaturated(x1, dx2), y2 = addSaturated(y1, dy2);
        m_x = addSaturated(x2, dx3);
        m_y = addSaturated(y2, dy3);
        m_path->curveTo(m_path, x1, y1, x2, y2, m_x, m_y);
    }

    // Draws curves while six operands remain beyond the last `leave`. `i` is the caller's index
    // and ends at the first unused operand.
    void curveGroupsOfSix(uint32_t& i, uint32_t leave) {
        while (i + 6 + leave <= count() && !failed(m_status)) {
            curveBy(at(i), at(i + 1), at(i + 2), at(i + 3), at(i + 4), at(i + 5));
            i += 6;
        }
    }

    // vhcurveto and hvcurveto: curves alternating between vertical and horizontal starts.
    void alternatingCurves(bool horizontal) {
        for (uint32_t i = 0; i + 4 <= count() && !failed(m_status); i += 4) {
            // When exactly five operands are left, the fifth is the end point's other coordinate,
            // so the last curve need not end on an axis. With 9 operands the first curve uses 0 to
            // 3 and the second uses 4 to 8.
            int32_t last = count() - i == 5 ? at(i + 4) : 0;
            if (horizontal)
                curveBy(at(i), 0, at(i + 1), at(i + 2), last, at(i + 3));
            else
                curveBy(0, at(i), at(i + 1), at(i + 2), at(i + 3), last);
            horizontal = !horizontal;
        }
    }

    // Draws a flex as two plain curves. `p` holds absolute points, x at even and y at odd indexes;
    // the first ten values follow `slots` and the last point depends on the operator.
    void flex(const bool* slots, uint32_t op) {
        int32_t startX = m_x, startY = m_y;
        int32_t p[12];
        int32_t prevX = m_x, prevY = m_y;
        uint32_t operand = 0;
        for (int slot = 0; slot < 10; ++slot) {
            bool isX = (slot & 1) == 0;
            int32_t previous = isX ? prevX : prevY;
            // A slot without an operand repeats the previous value on its own axis, and `operand`
            // advances just for slots that take one.
            p[slot] = slots[slot] ? addSaturated(previous, at(operand++)) : previous;
            if (isX)
                prevX = p[slot];
            else
                prevY = p[slot];
        }
        // The slot takes no operand, so without this the point would keep the y of the one before
        // it.
        if (op == 1234) p[9] = startY;  // hflex: y5 is the start y
        if (op == 1235) {
            p[10] = addSaturated(p[8], at(operand));
            p[11] = addSaturated(p[9], at(operand + 1));
        } else if (op == 1237) {
            // flex1 gives one operand for the last point. It runs along the axis with the larger
            // total movement, and the other axis returns to the start; a tie counts as vertical.
            // The difference is taken in 64 bits because two 32-bit coordinates can lie further
            // apart than 32 bits hold.
            int64_t dx = int64_t{p[8]} - startX, dy = int64_t{p[9]} - startY;
            if (std::llabs(dx) <= std::llabs(dy))
                p[10] = startX, p[11] = addSaturated(p[9], at(operand));
            else
                p[10] = addSaturated(p[8], at(operand)), p[11] = startY;
        } else {
            p[10] = addSaturated(p[8], at(operand));
            p[11] = startY;
        }
        // A missing operand has set an error in `at`, so neither curve is sent and the current
        // point stays put.
        if (failed(m_status)) return;
        m_path->curveTo(m_path, p[0], p[1], p[2], p[3], p[4], p[5]);
        m_path->curveTo(m_path, p[6], p[7], p[8], p[9], p[10], p[11]);
        m_x = p[10];
        m_y = p[11];
    }

    void hintMask(bool counter) {
        CharstringReader& r = *m_frames[m_depth];
        // Values left before a mask are implied vertical stems, taken only while stems
        // are still being collected; the mask bytes always follow the operator.
        addStems(m_hints.vertical);
        uint32_t stems = m_hints.declared;
        // This bound also keeps the byte loop below inside the mask's 12 bytes.
        if (stems > HintMask::kMostStems) {
            setFirstError(m_status, kTooManyStems);
            return;
        }
        HintMask& mask = counter ? m_hints.counterMask : m_hints.mask;
        mask.setCount(stems);
        for (uint32_t i = 0; i < mask.byteCount; ++i) mask.bytes[i] = static_cast<uint8_t>(r.next());
        // A charstring that ends within the mask leaves an error, and the path is then not told
        // about the incomplete mask.
        if (counter && !failed(m_status) && m_path->counterMask) m_path->counterMask(m_path);
    }

    void call(bool global) {
        // The number is still biased; the reader functions of the font add the bias and check the
        // range.
        int32_t number = m_stack.popInteger();
        if (failed(m_status)) return;
        if (m_depth >= kMostSubroutineDepth) {
            setFirstError(m_status, kTooDeep);
            return;
        }
        // The reader for level n + 1 lives in slot n. If opening fails it is not entered in
        // `m_frames`, so `run` does not release it.
        CharstringReader& next = m_subroutines[m_depth];
        uint32_t failedOpen =
            global ? cffGlobalSubrReader(m_font, number, next) : cffLocalSubrReader(m_font, number, next);
        if (failedOpen) {
            setFirstError(m_status, global ? kNoGlobalSubr : kNoLocalSubr);
            return;
        }
        // Execution moves into the subroutine simply because the loop reads from the frame at
        // `m_depth`; the caller's reader keeps its position for the return.
        m_frames[++m_depth] = &next;
    }

    void endchar() {
        // One operand is the width alone, five are the width in front of the four accent operands.
        if (!m_widthSeen && (count() == 1 || count() == 5))
            m_width = addSaturated(at(0), cffNominalWidthX(m_font));
        m_widthSeen = true;
        m_path->closePath(m_path);
        // The accented-character forms (four or five operands) are not composed.
        if (count() >= 2) setFirstError(m_status, kEndcharOperands);
        m_ended = true;
    }

    void operate(uint32_t op) {
        uint32_t i = 0;
        switch (op) {
            case 1:
            case 18:
                addStems(m_hints.horizontal);
                break;
            case 3:
            case 23:
                addStems(m_hints.vertical);
                break;
            case 4: {
                int32_t dy = m_stack.popFixed();
                moveTo(0, 0, dy);
                break;
            }
            case 21: {
                // Operands are popped from the top, so y comes before x.
                int32_t dy = m_stack.popFixed();
                int32_t dx = m_stack.popFixed();
                moveTo(0, dx, dy);
                break;
            }
            case 22: {
                int32_t dx = m_stack.popFixed();
                moveTo(0, dx, 0);
                break;
            }
            case 5:
                beginDrawing();
                for (; i + 1 < count() && !failed(m_status); i += 2) lineBy(at(i), at(i + 1));
                break;
            case 6:
            case 7: {
                beginDrawing();
                bool horizontal = op == 6;
                for (; i < count() && !failed(m_status); ++i, horizontal = !horizontal)
                    horizontal ? lineBy(at(i), 0) : lineBy(0, at(i));
                break;
            }
            case 8:
                beginDrawing();
                curveGroupsOfSix(i, 0);
                break;
            case 24:
                beginDrawing();
                curveGroupsOfSix(i, 2);
                if (i + 2 <= count()) lineBy(at(i), at(i + 1));
                break;
            case 25:
                beginDrawing();
                // Lines are drawn while more than six operands remain; the last six are kept for
                // the curve. With 8 operands that is one line and one curve.
                for (; count() - i > 6 && i + 1 < count() && !failed(m_status); i += 2)
                    lineBy(at(i), at(i + 1));
                curveGroupsOfSix(i, 0);
                break;
            case 26:
            case 27: {
                beginDrawing();
                int32_t first = 0;
                // An odd operand count means the first curve starts with an offset on the other
                // axis; the loop resets it to 0 for later curves.
                if (count() & 1) first = at(i++);
                for (; i + 4 <= count() && !failed(m_status); i += 4, first = 0) {
                    if (op == 26)
                        curveBy(first, at(i), at(i + 1), at(i + 2), 0, at(i + 3));
                    else
                        curveBy(at(i), first, at(i + 1), at(i + 2), at(i + 3), 0);
                }
                break;
            }
            case 30:
            case 31:
                beginDrawing();
                alternatingCurves(op == 31);
                break;
            case 1234:
                beginDrawing();
                flex(kHflexSlots, op);
                break;
            case 1235:
            case 1237:
                beginDrawing();
                flex(kFlexSlots, op);
                break;
            case 1236:
                beginDrawing();
                flex(kHflex1Slots, op);
                break;
            case 10:
            case 29:
                call(op == 29);
                return;
            case 11:
                if (m_depth == 0) {
                    setFirstError(m_status, kReturnAtTop);
                    return;
                }
                releaseCharstringReader(*m_frames[m_depth--]);
                return;  // the values a subroutine leaves are its caller's operands
            case 14:
                endchar();
                break;
            case 19:
            case 20:
                hintMask(op == 20);
                break;
            // An operator without a case draws nothing, and its operands are dropped below.
            default:
                break;
        }
        m_stack.clear();
    }

    CffFont* m_font;
    FontStatus* m_status;
    CharstringPath* m_path;
    CharstringHints& m_hints;
    CffOperandStack m_stack;
    CharstringReader* m_frames[kMostSubroutineDepth + 1] = {};
    CharstringReader m_subroutines[kMostSubroutineDepth];
    uint32_t m_depth = 0;
    int32_t m_x = 0, m_y = 0;
    int32_t m_width = 0;
    // Set by the first stem, mask, move or endchar operator; after that, surplus operands are no
    // longer taken for a width.
    bool m_widthSeen = false;
    bool m_ended = false;
};

}  // namespace

// Rounds up to whole bytes, so 9 stems take 2. It does not limit `stems`; callers must keep it at
// or below `kMostStems`.
void HintMask::setCount(uint32_t stems) {
    count = stems;
    byteCount = (stems + 7) / 8;
    valid = isNew = true;
}

void HintMask::setAll(uint32_t stems) {
    setCount(stems > kMostStems ? kMostStems : stems);
    for (uint32_t i = 0; i < byteCount; ++i) bytes[i] = 0xFF;
    // With 11 stems the second byte covers 3 and becomes 0xE0. With no stems `count & 7` is 0, so
    // the index cannot go below zero.
    if (count & 7) bytes[byteCount - 1] = static_cast<uint8_t>(0xFF << (8 - (count & 7)));
}

void interpretCharstring(CffFont* font, CharstringReader& reader, CharstringPath* path, HintMask* outMask,
                         int32_t* advanceWidth) {
    CharstringHints hints;
    hints.horizontal.init(font->allocator, font->status);
    hints.vertical.init(font->allocator, font->status);
    path->hints = &hints;
    Interpreter(font, path, hints).run(reader, advanceWidth);
    if (outMask) *outMask = hints.mask;
    // `hints` lives on this stack frame, so the path must not keep the pointer after the return.
    path->hints = nullptr;
    hints.horizontal.release();
    hints.vertical.release();
}

}  // namespace coreplayer
