#pragma once
// The path builder: turns every segment drawn through the pen into oriented, monotone
// `ShapeEdge`s of a new `ShapeMesh`, files each under the fill paths of its two fill
// styles (an edge with one style on both sides bounds neither) and under the line path
// of its line style, and records the joins and subpath marks strokes need.
//
// One segment is always held back (pending) so that the subpath's end is known when it
// is emitted: a subpath ends at a moveTo, a style change or `end`. A stroked subpath
// that ends where it began is closed: it gets a join at its start and no subpath marks;
// an open one keeps the start mark on its first edge and gets the end mark on its last.
// Only the first edge emitted in a subpath carries the start mark.

#include <cstdint>
#include <memory>

#include "render/gpu/tess/ShapePathSink.h"

namespace render {

struct FillPath;
struct LinePath;
struct ShapeEdge;

class ShapePathBuilder final : public ShapePathSink {
public:
    ShapePathBuilder();
    ~ShapePathBuilder() override;

    void begin(uint32_t fillStyleCount, uint32_t lineStyleCount) override;
    std::unique_ptr<ShapeMesh> end() override;
    void setFill0(uint32_t index, bool evenOdd) override;
    void setFill1(uint32_t index, bool evenOdd) override;
    void setLine(uint32_t index) override;
    void moveTo(int32_t x, int32_t y) override;
    void lineTo(int32_t x, int32_t y) override;
    void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) override;
    // Every coordinate difference is formed in 64 bits, so the flag is kept for the
    // pen's callers but changes no result.
    void setWideArithmetic(uint16_t wide) override { m_wideArithmetic = wide; }
    void setSingleFillMode(bool on) override { m_singleFillMode = on; }
    void setFillRuleOverride(bool on, bool evenOdd) override;
    void setClientMemoryMeshes(bool on) override { m_clientMemoryMeshes = on; }

    uint32_t fillCount() const { return m_fillCount; }

private:
    struct Point {
        int32_t x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };

    void closeSubpath();
    void emitPending();
    void beginSegment(Point secondPoint);
    void recordJoin(Point previous, Point joint, Point next);
    void clearStartMarkOfClosedSubpath();
    FillPath* selectFillPath(FillPath* current, uint32_t index, bool evenOdd);
    void applyFillSelection(uint32_t& index, bool& evenOdd);
    void selectFill(uint32_t& fill, FillPath*& path, uint32_t index, bool evenOdd);
    void addEdge(ShapeEdge edge, int splitDepth);

    uint32_t m_fill0 = 0, m_fill1 = 0, m_line = 0;
    std::unique_ptr<ShapeMesh> m_mesh;
    FillPath* m_fill0Path = nullptr;
    FillPath* m_fill1Path = nullptr;
    LinePath* m_linePath = nullptr;
    Point m_current;
    Point m_pendingStart;
    Point m_pendingPrevious;
    Point m_subpathStart;
    Point m_subpathSecond;
    bool m_pendingIsStraight = false;
    bool m_noPending = true;
    bool m_singleFillMode = false;
    bool m_fillRuleOverride = false;
    bool m_overrideEvenOdd = true;
    bool m_clientMemoryMeshes = false;
    uint16_t m_wideArithmetic = 0;
    uint16_t m_edgeFlags = 0;
    uint32_t m_fillCount = 0;
    // Mesh edge index of the first edge emitted in the current subpath; a closing
    // subpath clears the start mark only from its own edges.
    size_t m_subpathFirstEdge = 0;
};

}  // namespace render
