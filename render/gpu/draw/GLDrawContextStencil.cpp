// The drawing context's clip masks, stencil-and-cover fills, single coverage, and the
// colour-mask, depth and stencil state every draw runs under.

#include <cstdint>

#include "base/geom/MATRIX.h"
#include "base/geom/SRECT.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/soft/raster/FixedPoint.h"

namespace render {

// Depth 0 gives bit 1 and depth 2 gives bit 4; `popClip` works the bit out again from the depth it
// returns to.
void GLDrawContext::incrementClipDepth() {
    clipBit = 1u << (clipDepth & 31);
    ++clipDepth;
}

// Marking `clipBit` in `usedClipBits` tells `popClip` that this depth owns a stencil level as well
// as a scissor rectangle. The clear spares the bits in `stencilTestBits`, because the enclosing
// clips still test them; the new level's bit joins them only once its mask is finished.
void GLDrawContext::pushStencilLevel(RenderTargetState* target) {
    usedClipBits |= clipBit;
    target->pushLevel(stencilBits);
    target->stencilWriteBits = target->levelBit;
    target->buffersInUse |= kStencilBufferBit;
    requestStencilClear(stencilMask & ~target->stencilTestBits);
}

// The bounds go on first, so that the stencil clear asked for by `pushStencilLevel` is held to
// them. While suspended the depth still grows but no stencil level is taken, and `popClip` then
// drops the rectangle alone.
void GLDrawContext::beginClipMask(const Zunder::SRECT& bounds) {
    RenderTargetState* target = topTarget();
    if (writingClipMask || !target) return;
    pushClipRect(bounds);
    incrementClipDepth();
    writingClipMask = 1;
    if (suspended) return;
    pushStencilLevel(target);
    applyDepthStencilState(target);
}

void GLDrawContext::endClipMask() {
    RenderTargetState* target = topTarget();
    if (!writingClipMask || !target) return;
    writingClipMask = 0;
    // Not set when the mask was begun while suspended. Otherwise the level's bit turns from
    // written to tested, so later draws reach only the pixels the mask marked.
    if (usedClipBits & clipBit) {
        target->stencilWriteBits = 0;
        target->stencilTestBits |= target->levelBit;
    }
    applyDepthStencilState(target);
}

void GLDrawContext::popClip() {
    RenderTargetState* target = topTarget();
    if (!target || clipDepth == 0) return;
    if (usedClipBits & clipBit) {
        target->popLevel();
        // The dropped level's bit still holds its mask, so the stencil counts as undefined again
        // and the next level can ask for a clear.
        target->undefinedBuffers |= kStencilBufferBit;
        if (target->clipLevels == 0 && maskMode == 0) target->buffersInUse &= ~kStencilBufferBit;
        applyDepthStencilState(target);
        usedClipBits &= ~clipBit;
    }
    popClipRect();
    --clipDepth;
    clipBit = clipDepth == 0 ? 0 : 1u << ((clipDepth - 1) & 31);
}

// An upright rectangle needs only the scissor. A rotated or skewed one uses its bounding box as
// the scissor and is also drawn into a stencil level of its own, which cuts off the corners the
// box leaves in.
void GLDrawContext::pushRectClip(const Zunder::SRECT& rect, const Zunder::MATRIX* matrix) {
    RenderTargetState* target = topTarget();
    if (!target) return;
    flushClears();
    if (writingClipMask) {
        // Inside a mask the rectangle adds nothing; the level keeps `popClip` balanced.
        target->scissorStack.push_back(target->currentClip());
        incrementClipDepth();
        return;
    }
    Zunder::SRECT area = rect;
    if (matrix) {
        matrix->transformRect(rect, area);
        if (!area.isEmpty()) {
            const int shift = subPixelShift(int32_t(coordinateScale));
            area =
                Zunder::SRECT{area.xmin >> shift, area.xmax >> shift, area.ymin >> shift, area.ymax >> shift};
        }
    }
    pushClipRect(area);
    incrementClipDepth();
    if (!matrix || !matrix->isRotatedOrSkewed() || suspended) return;

    pushStencilLevel(target);
    // Set before the state is applied, so that the draw gets the `GL_REPLACE` operation that marks
    // the level's bit.
    writingClipMask = 1;
    applyDepthStencilState(target);
    DrawState state;
    state.matrix = *matrix;
    if (setupFill(&state, nullptr, 0, &maskFill, nullptr, 0, nullptr))
        drawRect(float(rect.xmin), float(rect.ymin), float(rect.xmax), float(rect.ymax));
    writingClipMask = 0;
    target->stencilTestBits |= target->levelBit;
    target->stencilWriteBits = 0;
    applyDepthStencilState(target);
}

void GLDrawContext::beginStencilFill(bool evenOdd) {
    RenderTargetState* target = topTarget();
    if (!target) return;
    flushClears();
    maskMode = 1;
    evenOddMask = evenOdd;
    // The fill counts in the bits no clip holds: with a `stencilMask` of 0xFF and one clip testing
    // 0x40, that leaves 0xBF. This comes before `stencilWriteBits` is zeroed below, or the bit of
    // the mask being written would be used for counting too.
    target->windingBits = stencilMask & ~(target->stencilWriteBits | target->stencilTestBits);
    target->buffersInUse |= kStencilBufferBit;
    if (writingClipMask) target->stencilWriteBits = 0;
    applyDepthStencilState(target);
}

void GLDrawContext::accumulateStencilFill() {
    RenderTargetState* target = topTarget();
    if (!target) return;
    maskMode = 2;
    applyDepthStencilState(target);
}

void GLDrawContext::coverStencilFill() {
    RenderTargetState* target = topTarget();
    if (!target) return;
    maskMode = 3;
    // The counted bits turn from written to tested. Inside a clip mask the level's bit, held back
    // since `beginStencilFill`, becomes writable again and takes the filled shape.
    target->coverBits = target->windingBits;
    target->windingBits = 0;
    if (writingClipMask) target->stencilWriteBits = target->levelBit;
    applyDepthStencilState(target);
}

void GLDrawContext::endStencilFill() {
    RenderTargetState* target = topTarget();
    if (!target) return;
    maskMode = 0;
    target->coverBits = 0;
    // A fill ended before its cover pass would otherwise keep writing winding.
    target->windingBits = 0;
    // Old counts stay behind in the stencil, so a later clip level must be able to have them
    // cleared.
    target->undefinedBuffers |= kStencilBufferBit;
    if (target->clipLevels == 0) target->buffersInUse &= ~kStencilBufferBit;
    applyDepthStencilState(target);
}

// Each object gets a depth of its own, and the not-equal test paints a pixel once: the first write
// stores that depth and overlapping parts then fail. With a step of 0.25 after an unstepped clear,
// `depth` starts at 0.75 and the first object takes 0.5.
void GLDrawContext::beginSingleCoverage() {
    RenderTargetState* target = topTarget();
    if (!target) return;
    // A depth clear still waiting would reset the depth after this step and give the
    // object the depth of the one before it: run it first.
    target->buffersInUse |= kDepthBufferBit;
    flushClears();
    target->depth -= target->depthStep;
    if (target->depth <= -1.0f) {
        // Every depth has been handed out since the depth was cleared, so pixels of an
        // earlier object may hold the one the next object would take again, and the
        // not-equal test would drop this object there: clear the whole target's depth.
        setScissorRect(nullptr);
        // This also puts `depth` back one step below the cleared value, so the object can use it
        // as it stands.
        clearNow(kDepthBufferBit);
        setScissorRect(target->scissorStack.empty() ? nullptr : &target->scissorStack.back());
    }
    singleCoverage = 1;
    applyDepthStencilState(target);
}

void GLDrawContext::endSingleCoverage() {
    singleCoverage = 0;
    if (RenderTargetState* target = topTarget()) applyDepthStencilState(target);
}

void GLDrawContext::applyDepthStencilState(RenderTargetState* target) {
    if (!target || suspended) return;
    const GLFunctions& g = gl();
    if ((maskMode == 0 || maskMode == 3) && !writingClipMask) {
        g.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (target->depthWrites || singleCoverage) {
            g.glDepthMask(GL_TRUE);
            g.glEnable(GL_DEPTH_TEST);
            g.glDepthFunc(singleCoverage ? GL_NOTEQUAL : GL_ALWAYS);
        } else {
            g.glDepthMask(GL_FALSE);
            g.glDisable(GL_DEPTH_TEST);
        }
    } else {
        // `beginFrame` sets `maskWritesColor` to paint its clear colour with the same draws that
        // mark the mask.
        const GLboolean color = maskMode == 3 || maskWritesColor ? GL_TRUE : GL_FALSE;
        g.glColorMask(color, color, color, color);
        g.glDepthMask(GL_FALSE);
        g.glDisable(GL_DEPTH_TEST);
    }

    const uint32_t write = target->stencilWriteBits | target->windingBits;
    const uint32_t test = target->stencilTestBits | target->coverBits;
    if (write == 0 && test == 0) {
        g.glDisable(GL_STENCIL_TEST);
        return;
    }
    g.glEnable(GL_STENCIL_TEST);
    // A cover pass needs the stored value to exceed the reference. With a clip bit of 0x40, a
    // pixel holding 0x41 (inside, count 1) passes and one holding 0x40 (inside, count 0) fails.
    // Other passes need the tested clip bits to be equal, so a nested mask is marked only inside
    // the outer ones.
    g.glStencilFunc(target->coverBits == 0 ? GL_EQUAL : GL_LESS,
                    GLint(target->stencilWriteBits | target->stencilTestBits), test);
    g.glStencilMask(write);
    if (maskMode == 1) {
        // The first pass wipes old counts under the geometry it draws.
        g.glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
    } else if (maskMode == 2) {
        if (evenOddMask) {
            // A second overlap flips the bits back to zero, so an even count lies outside the
            // fill.
            g.glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
        } else {
            // Opposite directions cancel out. Wrapping keeps a count that drops below zero
            // non-zero, where clamping would lose it.
            g.glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
            g.glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
        }
    } else {
        g.glStencilOp(GL_KEEP, GL_KEEP, writingClipMask ? GL_REPLACE : GL_KEEP);
    }
}

}  // namespace render
