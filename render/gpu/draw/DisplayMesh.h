#pragma once
// What a mesh group holds and draws: the tessellated meshes of shapes (`ShapeMesh`) and
// the meshes of drawn triangle lists. A mesh owns the styles it is given.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace coreplayer {
struct Scale9Mapping;
}

namespace render {

class FillStyle;
class GLDrawContext;
class LineStyle;
struct DrawState;

class DisplayMesh {
public:
    virtual ~DisplayMesh() = default;

    bool draw(GLDrawContext* context, const DrawState& state, const coreplayer::Scale9Mapping* scale9) {
        return drawWithOverride(context, state, scale9, nullptr);
    }
    // With `overrideFill` every fill is drawn with that style and no stroke is drawn.
    // False when the mesh cannot draw (unusable, or the GPU ran out of memory).
    virtual bool drawWithOverride(GLDrawContext* context, const DrawState& state,
                                  const coreplayer::Scale9Mapping* scale9, FillStyle* overrideFill) = 0;
    virtual uint32_t fillStyleCount() const = 0;
    virtual uint32_t lineStyleCount() const = 0;
    virtual void setFillStyle(uint32_t index, std::unique_ptr<FillStyle> style) = 0;
    virtual void setLineStyle(uint32_t index, std::unique_ptr<LineStyle> style) = 0;
    virtual bool isEmpty() const = 0;
    virtual void trim() = 0;
    // The bytes the mesh cache accounts to the mesh; styles are not counted.
    virtual size_t byteSize() const = 0;
    // Draws from the arrays from now on; any GPU copies are released.
    virtual void useClientMemory() = 0;
};

}  // namespace render
