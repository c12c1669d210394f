// The GPU drawing of a drawn object: its command list replayed once through the
// tessellator's pen into a mesh group, kept in the drawing context's mesh cache and
// remembered by the list until the cache evicts it or the list changes.
//
// The replay follows the software drawing's geometry so both renderers draw one list
// alike: a fill's subpaths are closed back to where they began with no stroke along the
// closing edge, a fill begun after segments starts at the pen, and the triangles of a
// drawTriangles record each cover their own area (they are sent turning one way under
// the non-zero rule, so overlapping triangles do not cancel). Meshes are restarted
// where the software drawing's paint order would otherwise be lost: at a fill change
// while a line style is active, at stored paths and triangle lists, and after 512
// stroked subpaths of one style.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "display/draw/BitmapDisplay.h"
#include "display/draw/GpuTreeDraw.h"
#include "display/draw/GraphicsCommandList.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/MeshCache.h"
#include "render/gpu/draw/TriangleListRecord.h"
#include "render/gpu/draw/TriangleMesh.h"
#include "render/gpu/tess/FillStyle.h"
#include "render/gpu/tess/LineStyle.h"
#include "render/gpu/tess/ShapeMesh.h"
#include "render/gpu/tess/ShapePathSink.h"
#include "render/soft/fills/RColor.h"

namespace coreplayer {

using Zunder::SPOINT;

namespace {

using List = GraphicsCommandList;
using Store = render::GraphicsPathStore;

// A shader fill has no program on this road and is drawn opaque cyan.
constexpr uint32_t kGpuShaderFillColor = 0xFF00FFFF;
// Stroked subpaths of one line style kept in one mesh before it is restarted.
constexpr uint32_t kGpuSubpathsPerMesh = 512;
// A miter limit of 0 is taken as 3.0, as the software stroke takes it.
constexpr uint16_t kGpuDefaultMiter = 768;

uint32_t gpuStoredAlpha(const uint8_t* record, int at) {
    return uint32_t(List::field<uint16_t>(record, at) / 100) & 0xFF;
}

std::unique_ptr<render::FillStyle> gpuSolidStyle(uint32_t argb) {
    auto style = std::make_unique<render::SolidFillStyle>();
    style->setColor(argb);
    return style;
}

std::unique_ptr<render::FillStyle> gpuGradientStyle(const uint8_t* record) {
    const uint32_t flags = List::field<uint32_t>(record, List::kGradientFlagsAt);
    const int32_t focalField = int32_t(flags & List::kFocalMask) - ((flags & 0x100) ? 0x200 : 0);
    const bool spread = (flags & (List::kSpreadReflect | List::kSpreadRepeat)) != 0;
    const bool linear = List::field<uint16_t>(record, List::kGradientTypeAt) == List::kLinearGradient;
    auto style = std::make_unique<render::GradientFillStyle>();
    style->setType(focalField != 0 ? 2 : linear ? 0 : spread ? 2 : 1);
    style->setFocalPoint(float(focalField) / 256.0f);
    style->setSpread((flags & List::kSpreadReflect)  ? render::kMeshSpreadReflect
                     : (flags & List::kSpreadRepeat) ? render::kMeshSpreadRepeat
                                                     : render::kMeshSpreadPad);
    style->setInterpolation((flags & List::kLinearRgb) ? 1 : 0);
    const render::GradientRecord& stops = List::gradientStops(record);
    style->setStops(stops.count, stops.colour, stops.ratio);
    style->setGradientMatrix(List::fillMatrix(record));
    return style;
}

std::unique_ptr<render::FillStyle> gpuBitmapStyle(render::GLDrawContext& gpu, const uint8_t* record) {
    render::SBitmapCore* pixels = List::bitmapRef(record).fillBitmap();
    bool translucent = false;
    render::TextureSource* texture = pixels ? meshTextureOf(gpu, *pixels, &translucent) : nullptr;
    // A BitmapData without pixels gives nothing to paint.
    if (!texture) return gpuSolidStyle(0);
    auto style = std::make_unique<render::BitmapFillStyle>();
    style->bitmap = texture;
    style->translucent = translucent ? 1 : 0;
    style->repeat = record[List::kRepeatOffAt] ? 0 : 1;
    style->smoothing = record[List::kSmoothingAt] ? 1 : 0;
    style->setMatrix(List::fillMatrix(record));
    return style;
}

std::unique_ptr<render::FillStyle> gpuFillStyleOf(render::GLDrawContext& gpu, const uint8_t* record) {
    switch (record[0]) {
        case List::kGradientFill:
            return gpuGradientStyle(record);
        case List::kBitmapFill:
            return gpuBitmapStyle(gpu, record);
        case List::kShaderFill:
            return gpuSolidStyle(kGpuShaderFillColor);
        default:
            return gpuSolidStyle(gpuStoredAlpha(record, List::kFillAlphaAt) << 24 |
                                 (List::field<uint32_t>(record, List::kFillRgbAt) & 0xFFFFFF));
    }
}

render::StrokeCap gpuCapOf(uint32_t bits) {
    return bits == 1   ? render::StrokeCap::None
           : bits == 2 ? render::StrokeCap::Square
                       : render::StrokeCap::Round;
}

std::unique_ptr<render::LineStyle> gpuLineStyleOf(render::GLDrawContext& gpu, const uint8_t* record,
                                                  const uint8_t* lineFill) {
    auto style = std::make_unique<render::LineStyle>();
    const uint16_t flags = List::field<uint16_t>(record, List::kLineFlagsAt);
    style->setWidth(uint16_t(std::max<int16_t>(List::field<int16_t>(record, List::kLineWidthAt), 0)));
    const uint16_t miter = List::field<uint16_t>(record, List::kMiterAt);
    style->setMiterLimit(miter ? miter : kGpuDefaultMiter);
    const uint32_t join = (flags >> 4) & 3;
    style->stroke.join = join == 1   ? render::StrokeJoin::Bevel
                         : join == 2 ? render::StrokeJoin::Miter
                                     : render::StrokeJoin::Round;
    style->stroke.startCap = gpuCapOf((flags >> 6) & 3);
    style->stroke.endCap = gpuCapOf((flags >> 8) & 3);
    style->stroke.scaleMode = render::StrokeScaleMode(flags & List::kScaleModeMask);
    if (lineFill)
        style->setFill(gpuFillStyleOf(gpu, lineFill));
    else
        style->setFill(gpuSolidStyle(gpuStoredAlpha(record, List::kLineAlphaAt) << 24 |
                                     (List::field<uint32_t>(record, List::kLineRgbAt) & 0xFFFFFF)));
    return style;
}

class GpuListReplay {
public:
    GpuListReplay(const List& list, render::GLDrawContext& gpu, render::ShapePathSink& sink, bool cubics)
        : m_list(list), m_gpu(gpu), m_sink(sink), m_cubics(cubics) {}

    std::unique_ptr<render::ShapeMeshGroup> run();

private:
    void begin() {
        m_sink.begin(1, 1);
        m_sink.moveTo(m_pen.x, m_pen.y);
        m_subpaths = 0;
        m_shapeState = kBegun;
    }
    // Finishes the current mesh with the styles made for it; false when the mesh cannot
    // be drawn (it had more edges or vertices than a mesh can index).
    bool flush();
    bool restart() {
        if (!flush()) return false;
        begin();
        sendFill();
        sendLine();
        return true;
    }
    bool ensureBegun() { return m_shapeState == kBegun || restart(); }
    void sendFill() {
        if (!m_fillRecord) return;
        m_fills.push_back(gpuFillStyleOf(m_gpu, m_fillRecord));
        m_sink.setFill1(uint32_t(m_fills.size()), m_evenOdd);
    }
    void sendLine() {
        if (!m_lineRecord) return;
        m_lines.push_back(gpuLineStyleOf(m_gpu, m_lineRecord, m_lineFill));
        m_sink.setLine(uint32_t(m_lines.size()));
    }
    // Back to the subpath's start along an edge of the fill alone.
    void closeFill() {
        if (!m_fillRecord || (m_pen.x == m_subpathStart.x && m_pen.y == m_subpathStart.y)) return;
        if (m_lineRecord) m_sink.setLine(0);
        m_sink.lineTo(m_subpathStart.x, m_subpathStart.y);
        m_pen = m_subpathStart;
        if (m_lineRecord) m_sink.setLine(uint32_t(m_lines.size()));
    }
    void lineTo(SPOINT to) {
        m_sink.lineTo(to.x, to.y);
        m_pen = to;
    }
    void cubicTo(SPOINT c1, SPOINT c2, SPOINT end);
    bool fillRecord(const uint8_t* r);
    bool path(const uint8_t* r);
    bool triangles(const uint8_t* r);
    bool record(const uint8_t* r);

    enum ShapeState { kBegun = 1, kNeedsRestart = 2 };

    const List& m_list;
    render::GLDrawContext& m_gpu;
    render::ShapePathSink& m_sink;
    bool m_cubics;
    std::unique_ptr<render::ShapeMeshGroup> m_group;
    std::vector<std::unique_ptr<render::FillStyle>> m_fills;
    std::vector<std::unique_ptr<render::LineStyle>> m_lines;
    const uint8_t* m_fillRecord = nullptr;
    const uint8_t* m_lineRecord = nullptr;
    const uint8_t* m_lineFill = nullptr;
    SPOINT m_pen{0, 0}, m_subpathStart{0, 0};
    ShapeState m_shapeState = kBegun;
    uint32_t m_subpaths = 0;
    bool m_evenOdd = true;
    bool m_replayedPath = false;
};

bool GpuListReplay::flush() {
    std::unique_ptr<render::ShapeMesh> mesh = m_sink.end();
    if (!mesh || !mesh->isUsable()) return false;
    for (size_t i = 0; i < m_fills.size(); ++i) mesh->setFillStyle(uint32_t(i + 1), std::move(m_fills[i]));
    for (size_t i = 0; i < m_lines.size(); ++i) mesh->setLineStyle(uint32_t(i + 1), std::move(m_lines[i]));
    m_fills.clear();
    m_lines.clear();
    if (!mesh->isEmpty()) m_group->append(std::move(mesh));
    return true;
}

// The cubic from the pen as quadratics measured at a fifth of a twip's scale, each with
// its points rounded to twips; the last ends at the anchor exactly.
void GpuListReplay::cubicTo(SPOINT c1, SPOINT c2, SPOINT end) {
    const FloatPoint2 points[4] = {{float(m_pen.x), float(m_pen.y)},
                                   {float(c1.x), float(c1.y)},
                                   {float(c2.x), float(c2.y)},
                                   {float(end.x), float(end.y)}};
    FloatPoint2 pieces[2 * kMaxCubicPieces];
    const int pairs = approximateCubic(points, 4.0f, 0.2f, pieces);
    for (int i = 0; i < pairs; ++i) {
        const SPOINT pieceEnd = i + 1 == pairs ? end
                                               : SPOINT{int32_t(std::lrintf(pieces[2 * i + 1].x)),
                                                        int32_t(std::lrintf(pieces[2 * i + 1].y))};
        m_sink.curveTo(int32_t(std::lrintf(pieces[2 * i].x)), int32_t(std::lrintf(pieces[2 * i].y)),
                       pieceEnd.x, pieceEnd.y);
    }
    m_pen = end;
}

// A fill record: the fill of the line style, or a new fill that ends the open one. A
// solid or gradient fill whose colour had all 32 bits set ends the open fill and opens
// none, as the software drawing ignores it.
bool GpuListReplay::fillRecord(const uint8_t* r) {
    if (r[List::kLineFillAt]) {
        if (!m_lineRecord) return true;
        m_lineFill = r[0] == List::kShaderFill ? nullptr : r;
        if (!ensureBegun()) return false;
        sendLine();
        return true;
    }
    if (!ensureBegun()) return false;
    if (m_fillRecord || m_lineRecord || m_replayedPath) {
        if (m_subpaths > kGpuSubpathsPerMesh - 1 || m_lineRecord) {
            closeFill();
            if (!flush()) return false;
            begin();
        } else {
            closeFill();
            ++m_subpaths;
        }
    }
    m_replayedPath = false;
    if (m_fillRecord) m_sink.setFill1(0, true);
    m_fillRecord = nullptr;
    m_subpathStart = m_pen;
    m_sink.moveTo(m_pen.x, m_pen.y);
    const bool ignored = (r[0] == List::kSolidFill || r[0] == List::kGradientFill) && r[List::kFillIgnoredAt];
    if (!ignored) {
        m_fillRecord = r;
        sendFill();
    }
    sendLine();
    return true;
}

// A stored path, in a mesh of its own unless it continues the path just before it,
// with the open fill under the path's winding rule and the active line style. Each of
// its subpaths is closed for the fill at the next move and at its end.
bool GpuListReplay::path(const uint8_t* r) {
    m_evenOdd = List::field<int32_t>(r, List::kPathWindingAt) != List::kNonZeroWinding;
    const bool continues = List::field<uint32_t>(r, List::kPathContinuesAt) != 0;
    if (!(continues && m_shapeState == kNeedsRestart)) {
        closeFill();
        if (!flush()) return false;
        begin();
        sendFill();
        sendLine();
    }
    for (const List::PathStep& step : m_list.pathSteps(r, m_cubics)) {
        switch (step.command) {
            case Store::kMoveTo:
                closeFill();
                m_sink.moveTo(step.points[0].x, step.points[0].y);
                m_pen = m_subpathStart = step.points[0];
                break;
            case Store::kLineTo:
                lineTo(step.points[0]);
                break;
            case Store::kCurveTo:
                m_sink.curveTo(step.points[0].x, step.points[0].y, step.points[1].x, step.points[1].y);
                m_pen = step.points[1];
                break;
            case Store::kCubicCurveTo:
                cubicTo(step.points[0], step.points[1], step.points[2]);
                break;
            default:
                break;
        }
    }
    closeFill();
    m_evenOdd = true;
    m_subpathStart = m_pen;
    m_shapeState = kNeedsRestart;
    m_replayedPath = true;
    return true;
}

// A triangle list in a mesh of its own: a textured mesh when the open fill is a bitmap
// fill and no line style is active, else every triangle as a closed outline of the fill
// and the line style. The first index outside the vertices ends the list; culling drops
// triangles by their turn in the list's own coordinates.
bool GpuListReplay::triangles(const uint8_t* r) {
    if (!m_fillRecord && !m_lineRecord) return true;
    closeFill();
    if (!flush()) return false;
    begin();
    const Store& store = m_list.paths();
    const Store::Range vertices = List::range(r, List::kTriangleVerticesAt);
    const Store::Range indices = List::range(r, List::kTriangleIndicesAt);
    const Store::Range uvt = List::range(r, List::kTriangleUvtAt);
    const int32_t culling = List::field<int32_t>(r, List::kCullingAt);
    m_shapeState = kNeedsRestart;
    if (vertices.end > store.coordinates.count() || vertices.start > vertices.end ||
        indices.end > store.commands.count() || indices.start > indices.end)
        return true;
    const uint32_t vertexCount = (vertices.end - vertices.start) / 2;
    const bool indexed = indices.end > indices.start;
    if (m_fillRecord && m_fillRecord[0] == List::kBitmapFill && !m_lineRecord) {
        std::unique_ptr<render::FillStyle> fill = gpuFillStyleOf(m_gpu, m_fillRecord);
        const uint32_t uvtCount =
            uvt.end <= store.uvt.count() && uvt.end > uvt.start ? uvt.end - uvt.start : 0;
        render::TriangleListRecord triangles;
        triangles.setVertices(store.coordinates.data() + vertices.start, vertexCount);
        if (indexed)
            triangles.setIndices(store.commands.data() + indices.start, int32_t(indices.end - indices.start));
        if (vertexCount && uvtCount == 2 * vertexCount)
            triangles.setUvt(store.uvt.data() + uvt.start, render::kUvtUV);
        else if (vertexCount && uvtCount == 3 * vertexCount)
            triangles.setUvt(store.uvt.data() + uvt.start, render::kUvtUVT);
        triangles.setCulling(uint32_t(culling));
        triangles.setStyle(fill.get());
        if (std::unique_ptr<render::TriangleMesh> mesh = render::buildTriangleMesh(triangles))
            m_group->append(std::move(mesh));
        return true;
    }
    const bool evenOdd = m_evenOdd;
    m_evenOdd = false;
    sendFill();
    sendLine();
    m_evenOdd = evenOdd;
    const uint32_t count = indexed ? (indices.end - indices.start) / 3 : vertexCount / 3;
    auto vertex = [&](uint32_t i) {
        const float* p = store.coordinates.data() + vertices.start + 2 * size_t{i};
        return SPOINT{int32_t(std::lrintf(p[0])), int32_t(std::lrintf(p[1]))};
    };
    for (uint32_t t = 0; t < count; ++t) {
        SPOINT corner[3];
        for (uint32_t j = 0; j < 3; ++j) {
            uint32_t index = 3 * t + j;
            if (indexed) {
                const int32_t given = store.commands.data()[indices.start + 3 * t + j];
                if (given < 0 || uint32_t(given) >= vertexCount) return true;
                index = uint32_t(given);
            }
            corner[j] = vertex(index);
        }
        if (culledTriangle(corner, culling)) continue;
        const int64_t cross = (int64_t(corner[1].x) - corner[0].x) * (int64_t(corner[2].y) - corner[1].y) -
                              (int64_t(corner[1].y) - corner[0].y) * (int64_t(corner[2].x) - corner[1].x);
        if (cross < 0) std::swap(corner[1], corner[2]);
        m_sink.moveTo(corner[0].x, corner[0].y);
        m_sink.lineTo(corner[1].x, corner[1].y);
        m_sink.lineTo(corner[2].x, corner[2].y);
        m_sink.lineTo(corner[0].x, corner[0].y);
    }
    m_pen = m_subpathStart = SPOINT{0, 0};
    m_sink.moveTo(0, 0);
    return true;
}

bool GpuListReplay::record(const uint8_t* r) {
    switch (r[0]) {
        case List::kSolidFill:
        case List::kGradientFill:
        case List::kBitmapFill:
        case List::kShaderFill:
            return fillRecord(r);
        case List::kMoveTo: {
            if (!ensureBegun()) return false;
            closeFill();
            if (r[List::kInternalMoveAt]) return true;
            if (m_lineRecord && !m_fillRecord && ++m_subpaths > kGpuSubpathsPerMesh) {
                if (!restart()) return false;
                m_subpaths = 1;
            }
            const SPOINT to{List::field<int32_t>(r, List::kPointAt),
                            List::field<int32_t>(r, List::kPointAt + 4)};
            m_sink.moveTo(to.x, to.y);
            m_pen = m_subpathStart = to;
            return true;
        }
        case List::kLineTo:
            if (!ensureBegun()) return false;
            lineTo({List::field<int32_t>(r, List::kPointAt), List::field<int32_t>(r, List::kPointAt + 4)});
            return true;
        case List::kCurveTo:
            if (!ensureBegun()) return false;
            m_sink.curveTo(List::field<int32_t>(r, 4), List::field<int32_t>(r, 8),
                           List::field<int32_t>(r, 12), List::field<int32_t>(r, 16));
            m_pen = {List::field<int32_t>(r, 12), List::field<int32_t>(r, 16)};
            return true;
        case List::kCubicCurveTo:
            if (!ensureBegun()) return false;
            cubicTo({List::field<int32_t>(r, 4), List::field<int32_t>(r, 8)},
                    {List::field<int32_t>(r, 12), List::field<int32_t>(r, 16)},
                    {List::field<int32_t>(r, 20), List::field<int32_t>(r, 24)});
            return true;
        case List::kLineStyle:
            if (m_lineRecord) m_sink.setLine(0);
            m_lineRecord = nullptr;
            m_lineFill = nullptr;
            if (r[List::kNoLineAt]) return true;
            m_lineRecord = r;
            if (m_shapeState == kBegun) sendLine();
            return true;
        case List::kEndFill:
            if (!m_fillRecord) return true;
            closeFill();
            m_sink.setFill1(0, true);
            m_fillRecord = nullptr;
            m_sink.moveTo(m_pen.x, m_pen.y);
            return true;
        case List::kPathData:
            return path(r);
        case List::kTriangles:
            return triangles(r);
        default:
            return true;
    }
}

std::unique_ptr<render::ShapeMeshGroup> GpuListReplay::run() {
    m_group = std::make_unique<render::ShapeMeshGroup>();
    begin();
    size_t offset = 0;
    for (uint32_t i = 0; i < m_list.count() && offset < m_list.usedBytes(); ++i) {
        const uint8_t* r = m_list.recordAt(offset);
        if (r[1] == 0) break;
        if (r[0] < List::kCodeCount && !record(r)) {
            m_sink.end();
            return nullptr;
        }
        offset += size_t{r[1]} * 4;
    }
    closeFill();
    if (!flush()) return nullptr;
    return std::move(m_group);
}

}  // namespace

std::unique_ptr<render::ShapeMeshGroup> GraphicsCommandList::emitShape(render::GLDrawContext& gpu,
                                                                       render::ShapePathSink& sink,
                                                                       bool cubics) const {
    try {
        return GpuListReplay(*this, gpu, sink, cubics).run();
    } catch (const std::bad_alloc&) {
        sink.end();
        return nullptr;
    }
}

void GraphicsCommandList::forgetMesh(void* list, render::MeshCacheEntry* mesh) {
    auto* self = static_cast<GraphicsCommandList*>(list);
    if (self->m_gpuMesh == mesh) self->m_gpuMesh = nullptr;
    self->hasGpuMesh = self->m_gpuMesh ? 1 : 0;
}

void GraphicsCommandList::releaseGpuMeshes() {
    render::MeshCacheEntry* mesh = m_gpuMesh;
    m_gpuMesh = nullptr;
    hasGpuMesh = 0;
    if (!mesh) return;
    mesh->setEvictionCallback(nullptr, nullptr);
    delete mesh;
}

bool GraphicsCommandList::drawWithGPU(render::GLDrawContext& gpu, const render::DrawState& state,
                                      const Scale9Mapping* scale9, bool cubics) {
    if (!m_gpuMesh) {
        std::unique_ptr<render::ShapeMeshGroup> built = emitShape(gpu, gpu.pathBuilder, cubics);
        if (!built) return false;
        m_gpuMesh = built.get();
        hasGpuMesh = 1;
        built->setEvictionCallback(&GraphicsCommandList::forgetMesh, this);
        gpu.meshCache.add(std::move(built));
    }
    return static_cast<render::ShapeMeshGroup*>(m_gpuMesh)->draw(&gpu, state, scale9);
}

}  // namespace coreplayer
