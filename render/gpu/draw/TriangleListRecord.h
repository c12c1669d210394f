#pragma once
// What a drawTriangles call hands the triangle-mesh builder, built on the caller's
// stack. The record points at the caller's arrays and owns none of them; a pointer is
// kept only when its count says there is something to read (indices need a count of
// at least 1, uvt data a kind of 2 or 3).

#include <cstdint>

namespace render {

class FillStyle;

enum UvtKind : uint32_t { kUvtNone = 1, kUvtUV = 2, kUvtUVT = 3 };

struct TriangleListRecord {
    const float* vertices = nullptr;  // x, y pairs
    uint32_t vertexCount = 0;         // pairs
    const float* uvt = nullptr;
    uint8_t hasT = 0;  // three values per vertex
    const int32_t* indices = nullptr;
    int32_t indexCount = 0;
    uint32_t culling = 0;
    const FillStyle* style = nullptr;

    TriangleListRecord() = default;
    ~TriangleListRecord() { init(); }
    TriangleListRecord(const TriangleListRecord&) = delete;
    TriangleListRecord& operator=(const TriangleListRecord&) = delete;

    void init() {
        vertices = nullptr;
        vertexCount = 0;
        uvt = nullptr;
        hasT = 0;
        indices = nullptr;
        indexCount = 0;
        culling = 0;
        style = nullptr;
    }
    void setVertices(const float* pairs, uint32_t pairCount) {
        vertices = pairs;
        vertexCount = pairCount;
    }
    void setIndices(const int32_t* list, int32_t count) {
        indices = count >= 1 ? list : nullptr;
        indexCount = count;
    }
    void setUvt(const float* list, uint32_t kind) {
        uvt = kind >= kUvtUV ? list : nullptr;
        hasT = kind == kUvtUVT;
    }
    void setCulling(uint32_t mode) { culling = mode; }
    void setStyle(const FillStyle* fill) { style = fill; }
};

}  // namespace render
