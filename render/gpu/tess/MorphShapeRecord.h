#pragma once
// Morph shapes on the GPU: the reader records the paired start and end outlines of a
// morph character once into a `MorphShapeRecord`, a compact command stream whose points
// carry both values. Drawing at a ratio replays the stream into the path builder with
// every point interpolated, sets the morph styles to the same ratio and draws the
// resulting mesh; the mesh is kept until a draw asks for another ratio. Morph meshes
// always draw from client memory, since they are rebuilt whenever the ratio moves.
//
// The record owns its styles. While a mesh exists the styles are lent to it (moved into
// its tables) and taken back before the mesh is destroyed, so a style is never owned
// twice and never destroyed with a mesh.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/tess/FillStyle.h"
#include "render/gpu/tess/LineStyle.h"

namespace coreplayer {
struct Scale9Mapping;
}

namespace render {

class GLDrawContext;
class ShapeMesh;
class ShapePathSink;
struct DrawState;

struct MorphPoint {
    int32_t x = 0, y = 0;
};

// a + truncate(ratio × float(b − a)), the difference formed in 64 bits; the result
// stays within 32 bits.
int32_t morphCoordinate(int32_t a, int32_t b, float ratio);

class MorphShapeRecord {
public:
    enum Command : uint8_t {
        kMoveTo = 0,
        kLineTo = 1,
        kCurveTo = 2,
        kFill0 = 3,
        kFill1 = 4,
        kLine = 5,
        kWideFill0 = 6,
        kWideFill1 = 7,
        kWideLine = 8,
    };

    // Replays go into `builder`, which must outlive the record.
    MorphShapeRecord(ShapePathSink* builder, uint32_t fillStyleCount, uint32_t lineStyleCount);
    virtual ~MorphShapeRecord();
    MorphShapeRecord(const MorphShapeRecord&) = delete;
    MorphShapeRecord& operator=(const MorphShapeRecord&) = delete;

    // Replays at the ratio when it differs from the current mesh's and draws the mesh;
    // false when there is no mesh or it cannot draw.
    virtual bool draw(GLDrawContext* context, const DrawState& state, const coreplayer::Scale9Mapping* scale9,
                      float ratio);
    virtual uint32_t fillStyleCount() const { return uint32_t(m_fillStyles.size()) - 1; }
    virtual uint32_t lineStyleCount() const { return uint32_t(m_lineStyles.size()) - 1; }
    // Index 0 and indices past the tables are refused.
    virtual void setFillStyle(uint32_t index, std::unique_ptr<FillStyle> style);
    virtual void setLineStyle(uint32_t index, std::unique_ptr<LineStyle> style);
    // Coordinates, commands and style tables at their capacity, plus the current mesh.
    virtual size_t byteSize() const;

    // The mesh for the ratio, replayed only when the ratio differs from the current
    // mesh's; null when the replay gave no mesh.
    ShapeMesh* meshFor(float ratio);
    ShapeMesh* mesh() const { return m_mesh.get(); }
    float ratio() const { return m_ratio; }
    // How many times the stream was replayed.
    uint32_t replayCount() const { return m_replays; }

    // Recording.
    void addPointCommand(Command command, const MorphPoint* points, size_t count);
    // The one-byte form below 256, else the index as four little-endian bytes.
    void addStyleCommand(Command shortForm, uint32_t index);
    const std::vector<uint8_t>& commands() const { return m_commands; }
    const std::vector<int32_t>& coordinates() const { return m_coordinates; }

private:
    void replay(float ratio);
    // Takes the lent styles back and destroys the mesh.
    void releaseMesh();

    std::vector<int32_t> m_coordinates;
    std::vector<uint8_t> m_commands;
    std::unique_ptr<ShapeMesh> m_mesh;
    ShapePathSink* m_builder;
    std::vector<std::unique_ptr<FillStyle>> m_fillStyles;
    std::vector<std::unique_ptr<LineStyle>> m_lineStyles;
    float m_ratio = 0.0f;
    uint32_t m_replays = 0;
};

// The pen the reader drives for morph shapes: each point comes as its start and end
// value. Nothing happens outside `begin` .. `end`, except `setWideArithmetic`, which
// goes to the builder at once.
class MorphPathSink {
public:
    virtual ~MorphPathSink() = default;
    virtual void setWideArithmetic(uint16_t wide) = 0;
    virtual void begin(uint32_t fillStyleCount, uint32_t lineStyleCount) = 0;
    virtual std::unique_ptr<MorphShapeRecord> end() = 0;
    virtual void setFill0(uint32_t index) = 0;
    virtual void setFill1(uint32_t index) = 0;
    virtual void setLine(uint32_t index) = 0;
    virtual void moveTo(MorphPoint start, MorphPoint end) = 0;
    virtual void lineTo(MorphPoint start, MorphPoint end) = 0;
    virtual void curveTo(MorphPoint startControl, MorphPoint startAnchor, MorphPoint endControl,
                         MorphPoint endAnchor) = 0;
};

class MorphShapeRecorder final : public MorphPathSink {
public:
    explicit MorphShapeRecorder(ShapePathSink* builder) : m_builder(builder) {}

    void setWideArithmetic(uint16_t wide) override;
    void begin(uint32_t fillStyleCount, uint32_t lineStyleCount) override;
    std::unique_ptr<MorphShapeRecord> end() override { return std::move(m_record); }
    void setFill0(uint32_t index) override;
    void setFill1(uint32_t index) override;
    void setLine(uint32_t index) override;
    void moveTo(MorphPoint start, MorphPoint end) override;
    void lineTo(MorphPoint start, MorphPoint end) override;
    void curveTo(MorphPoint startControl, MorphPoint startAnchor, MorphPoint endControl,
                 MorphPoint endAnchor) override;

private:
    std::unique_ptr<MorphShapeRecord> m_record;
    ShapePathSink* m_builder;
};

}  // namespace render
