#pragma once
// The pen that vector outlines are drawn through on their way to the GPU tessellator:
// style selections and moveTo/lineTo/curveTo calls in twips between `begin` and `end`.
// The shape record reader, the morph replay and the drawing API drive it.

#include <cstdint>
#include <memory>

namespace render {

class ShapeMesh;

class ShapePathSink {
public:
    virtual ~ShapePathSink() = default;

    virtual void begin(uint32_t fillStyleCount, uint32_t lineStyleCount) = 0;
    // Finishes the mesh and hands it to the caller.
    virtual std::unique_ptr<ShapeMesh> end() = 0;
    virtual void setFill0(uint32_t index, bool evenOdd) = 0;
    virtual void setFill1(uint32_t index, bool evenOdd) = 0;
    virtual void setLine(uint32_t index) = 0;
    virtual void moveTo(int32_t x, int32_t y) = 0;
    virtual void lineTo(int32_t x, int32_t y) = 0;
    virtual void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) = 0;
    virtual void setWideArithmetic(uint16_t wide) = 0;
    virtual void setSingleFillMode(bool on) = 0;
    virtual void setFillRuleOverride(bool on, bool evenOdd) = 0;
    virtual void setClientMemoryMeshes(bool on) = 0;
};

}  // namespace render
