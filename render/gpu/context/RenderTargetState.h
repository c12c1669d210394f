#pragma once
// What every surface the drawing context draws into carries as a render target: its
// rectangle in pixels, the stack of scissor rectangles pushed on it, the bookkeeping of
// deferred clears, the depth value of the next single-coverage object, and the stencil
// levels of the clips pushed on it.
//
// Buffer bits are GL's: colour 0x4000, depth 0x100, stencil 0x400. A buffer is
// "undefined" from the push of the target until it is cleared; "in use" once a draw
// needs it; "requested" while a clear of it waits for the next draw.
//
// Stencil layout of an 8-bit buffer: clip level k (1 to 7) owns bit 1 << (7 - k), so 64
// for the first level and 1 for the seventh; bit 128 never belongs to a level. The bits
// no active level owns count winding while a stencil-and-cover fill runs.

#include <cstdint>
#include <vector>

#include "base/geom/SRECT.h"

namespace render {

class GLDrawContext;

constexpr uint32_t kColorBufferBit = 0x4000;
constexpr uint32_t kDepthBufferBit = 0x100;
constexpr uint32_t kStencilBufferBit = 0x400;
constexpr uint32_t kEveryBufferBit = kColorBufferBit | kDepthBufferBit | kStencilBufferBit;

class RenderTargetState {
public:
    virtual ~RenderTargetState() = default;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // Empties the scissor stack, drops depth writes and takes the whole surface as the
    // rectangle.
    virtual void resetRect() {
        scissorStack.clear();
        depthWrites = 0;
        rect = Zunder::SRECT{0, width(), 0, height()};
    }
    // Readies the surface for a frame or a pass; false when it cannot be drawn into.
    virtual bool prepare(GLDrawContext& context, bool keepBuffers) {
        resetRect();
        return true;
    }
    // Makes the surface GL's destination; the base only applies its scissor and its
    // depth and stencil state.
    virtual bool bind(GLDrawContext& context);
    // Turns what was drawn into the surface's result (a resolve, a copy).
    virtual bool finish(GLDrawContext& context) { return true; }
    // True when the surface is the display frame itself.
    virtual bool drawsToDisplayFrame() const { return false; }
    // The area (surface coordinates) a frame begun on the surface draws into; null once
    // the frame ended.
    virtual void setFrameArea(const Zunder::SRECT* area) {}
    // Whether the display context scales scissor rectangles from this target's size to
    // the drawable's.
    virtual bool scalesScissor() const { return false; }

    // Sets the scissor to the top rectangle (or turns it off) and applies the depth and
    // stencil state.
    void apply(GLDrawContext& context);
    // The top scissor rectangle, else the whole target, in target coordinates.
    const Zunder::SRECT& currentClip() const { return scissorStack.empty() ? rect : scissorStack.back(); }

    // Stencil levels: `pushLevel` gives the new level its bit (none past the seventh).
    void pushLevel(uint32_t stencilBits);
    void popLevel();

    uint8_t depthWrites = 0;
    Zunder::SRECT rect;
    std::vector<Zunder::SRECT> scissorStack;
    uint32_t undefinedBuffers = kEveryBufferBit;
    uint32_t clearColor = 0;
    uint8_t depthClearFlag = 0;
    uint32_t stencilClearMask = 0;
    uint32_t buffersInUse = 0;
    uint32_t clearRequests = 0;
    Zunder::SRECT colorClearRect;
    Zunder::SRECT depthClearRect;
    Zunder::SRECT stencilClearRect;
    float depth = 0.999f;
    float depthStep = 0.001f;
    uint32_t clipLevels = 0;
    uint32_t levelBit = 0;
    uint32_t stencilWriteBits = 0;
    uint32_t stencilTestBits = 0;
    uint32_t windingBits = 0;
    uint32_t coverBits = 0;

private:
    // The bit of each pushed level, so a pop restores the one below.
    std::vector<uint32_t> m_levelBits;
};

// A surface the context can begin a frame on: it answers its target state, or none.
class DrawSurface {
public:
    virtual ~DrawSurface() = default;
    virtual RenderTargetState* targetState() = 0;
};

}  // namespace render
