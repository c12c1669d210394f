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
#include <optional>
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

uint32_t gpuStoredAlpha(uint16_t stored) {
    return uint32_t(stored / 100) & 0xFF;
}

std::unique_ptr<render::FillStyle> gpuSolidStyle(uint32_t argb) {
    auto style = std::make_unique<render::SolidFillStyle>();
    style->setColor(argb);
    return style;
}

std::unique_ptr<render::FillStyle> gpuGradientStyle(const List::FillCommand& fill) {
    const uint32_t flags = fill.gradientFlags;
    const int32_t focalField = int32_t(flags & List::kFocalMask) - ((flags & 0x100) ? 0x200 : 0);
    const bool spread = (flags & (List::kSpreadReflect | List::kSpreadRepeat)) != 0;
    const bool linear = fill.gradientType == List::kLinearGradient;
    auto style = std::make_unique<render::GradientFillStyle>();
    style->setType(focalField != 0 ? 2 : linear ? 0 : spread ? 2 : 1);
    style->setFocalPoint(float(focalField) / 256.0f);
    style->setSpread((flags & List::kSpreadReflect)  ? render::kMeshSpreadReflect
                     : (flags & List::kSpreadRepeat) ? render::kMeshSpreadRepeat
                                                     : render::kMeshSpreadPad);
    style->setInterpolation((flags & List::kLinearRgb) ? 1 : 0);
    style->setStops(fill.stops->count, fill.stops->colour, fill.stops->ratio);
    style->setGradientMatrix(*fill.matrix);
    return style;
}

std::unique_ptr<render::FillStyle> gpuBitmapStyle(render::GLDrawContext& gpu, const List::FillCommand& fill) {
    render::SBitmapCore* pixels = fill.bitmap->fillBitmap();
    bool translucent = false;
    render::TextureSource* texture = pixels ? meshTextureOf(gpu, *pixels, &translucent) : nullptr;
    // A BitmapData without pixels gives nothing to paint.
    if (!texture) return gpuSolidStyle(0);
    auto style = std::make_unique<render::BitmapFillStyle>();
    style->bitmap = texture;
    style->translucent = translucent ? 1 : 0;
    style->repeat = fill.repeatOff ? 0 : 1;
    style->smoothing = fill.smoothing ? 1 : 0;
    style->setMatrix(*fill.matrix);
    return style;
}

std::unique_ptr<render::FillStyle> gpuFillStyleOf(render::GLDrawContext& gpu, const List::FillCommand& fill) {
    switch (fill.code) {
        case List::kGradientFill:
            return gpuGradientStyle(fill);
        case List::kBitmapFill:
            return gpuBitmapStyle(gpu, fill);
        case List::kShaderFill:
            return gpuSolidStyle(kGpuShaderFillColor);
        default:
            return gpuSolidStyle(gpuStoredAlpha(fill.alpha) << 24 | (fill.rgb & 0xFFFFFF));
    }
}

render::StrokeCap gpuCapOf(uint32_t bits) {
    return bits == 1   ? render::StrokeCap::None
           : bits == 2 ? render::StrokeCap::Square
                       : render::StrokeCap::Round;
}

std::unique_ptr<render::LineStyle> gpuLineStyleOf(render::GLDrawContext& gpu,
                                                  const List::LineStyleCommand& line,
                                                  const List::FillCommand& colour) {
    auto style = std::make_unique<render::LineStyle>();
    const uint16_t flags = line.flags;
    style->setWidth(line.width);
    style->setMiterLimit(line.miter ? line.miter : kGpuDefaultMiter);
    const uint32_t join = (flags >> 4) & 3;
    style->stroke.join = join == 1   ? render::StrokeJoin::Bevel
                         : join == 2 ? render::StrokeJoin::Miter
                                     : render::StrokeJoin::Round;
    style->stroke.startCap = gpuCapOf((flags >> 6) & 3);
    style->stroke.endCap = gpuCapOf((flags >> 8) & 3);
    style->stroke.scaleMode = render::StrokeScaleMode(flags & List::kScaleModeMask);
    style->setFill(gpuFillStyleOf(gpu, colour));
    return style;
}

class GpuListReplay {
public:
    GpuListReplay(const List& list, render::GLDrawContext& gpu, render::ShapePathSink& sink, bool cubics)
        : m_list(list), m_gpu(gpu), m_sink(sink), m_cubics(cubics) {}

    std::unique_ptr<render::ShapeMeshGroup> run();

    // The list's commands, as forEachCommand hands them over; false when the mesh
    // cannot be built.
    bool fill(const List::FillCommand& fill);
    bool lineStyle(const List::LineStyleCommand& line);
    bool moveTo(const List::MoveCommand& move);
    bool lineTo(const List::LineCommand& line) {
        if (!ensureBegun()) return false;
        lineTo(line.to);
        return true;
    }
    bool curveTo(const List::CurveCommand& curve) {
        if (!ensureBegun()) return false;
        m_sink.curveTo(curve.control.x, curve.control.y, curve.anchor.x, curve.anchor.y);
        m_pen = curve.anchor;
        return true;
    }
    bool cubicCurveTo(const List::CubicCommand& cubic) {
        if (!ensureBegun()) return false;
        cubicTo(cubic.control1, cubic.control2, cubic.anchor);
        return true;
    }
    bool endFill();
    bool path(const List::PathCommand& path);
    bool triangles(const List::TrianglesCommand& mesh);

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
        if (!m_fill) return;
        m_fills.push_back(gpuFillStyleOf(m_gpu, *m_fill));
        m_sink.setFill1(uint32_t(m_fills.size()), m_evenOdd);
    }
    void sendLine() {
        if (!m_line) return;
        m_lines.push_back(gpuLineStyleOf(m_gpu, *m_line, m_lineFill ? *m_lineFill : m_line->colour));
        m_sink.setLine(uint32_t(m_lines.size()));
    }
    // Back to the subpath's start along an edge of the fill alone.
    void closeFill() {
        if (!m_fill || (m_pen.x == m_subpathStart.x && m_pen.y == m_subpathStart.y)) return;
        if (m_line) m_sink.setLine(0);
        m_sink.lineTo(m_subpathStart.x, m_subpathStart.y);
        m_pen = m_subpathStart;
        if (m_line) m_sink.setLine(uint32_t(m_lines.size()));
    }
    void lineTo(SPOINT to) {
        m_sink.lineTo(to.x, to.y);
        m_pen = to;
    }
    void cubicTo(SPOINT c1, SPOINT c2, SPOINT end);

    enum ShapeState { kBegun = 1, kNeedsRestart = 2 };

    const List& m_list;
    render::GLDrawContext& m_gpu;
    render::ShapePathSink& m_sink;
    bool m_cubics;
    std::unique_ptr<render::ShapeMeshGroup> m_group;
    std::vector<std::unique_ptr<render::FillStyle>> m_fills;
    std::vector<std::unique_ptr<render::LineStyle>> m_lines;
    // The open fill, the active line style and the fill that replaces its colour.
    std::optional<List::FillCommand> m_fill;
    std::optional<List::LineStyleCommand> m_line;
    std::optional<List::FillCommand> m_lineFill;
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
bool GpuListReplay::fill(const List::FillCommand& fill) {
    if (fill.lineFill) {
        if (!m_line) return true;
        m_lineFill.reset();
        if (fill.code != List::kShaderFill) m_lineFill = fill;
        if (!ensureBegun()) return false;
        sendLine();
        return true;
    }
    if (!ensureBegun()) return false;
    if (m_fill || m_line || m_replayedPath) {
        if (m_subpaths > kGpuSubpathsPerMesh - 1 || m_line) {
            closeFill();
            if (!flush()) return false;
            begin();
        } else {
            closeFill();
            ++m_subpaths;
        }
    }
    m_replayedPath = false;
    if (m_fill) m_sink.setFill1(0, true);
    m_fill.reset();
    m_subpathStart = m_pen;
    m_sink.moveTo(m_pen.x, m_pen.y);
    if (!fill.ignored) {
        m_fill = fill;
        sendFill();
    }
    sendLine();
    return true;
}

// A stored path, in a mesh of its own unless it continues the path just before it,
// with the open fill under the path's winding rule and the active line style. Each of
// its subpaths is closed for the fill at the next move and at its end.
bool GpuListReplay::path(const List::PathCommand& path) {
    m_evenOdd = path.winding != List::kNonZeroWinding;
    if (!(path.continues && m_shapeState == kNeedsRestart)) {
        closeFill();
        if (!flush()) return false;
        begin();
        sendFill();
        sendLine();
    }
    for (const List::PathStep& step : m_list.pathSteps(path, m_cubics)) {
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
bool GpuListReplay::triangles(const List::TrianglesCommand& mesh) {
    if (!m_fill && !m_line) return true;
    closeFill();
    if (!flush()) return false;
    begin();
    const Store& store = m_list.paths();
    const Store::Range vertices = mesh.vertices;
    const Store::Range indices = mesh.indices;
    const Store::Range uvt = mesh.uvt;
    const int32_t culling = mesh.culling;
    m_shapeState = kNeedsRestart;
    if (vertices.end > store.coordinates.count() || vertices.start > vertices.end ||
        indices.end > store.commands.count() || indices.start > indices.end)
        return true;
    const uint32_t vertexCount = (vertices.end - vertices.start) / 2;
    const bool indexed = indices.end > indices.start;
    if (m_fill && m_fill->code == List::kBitmapFill && !m_line) {
        std::unique_ptr<render::FillStyle> fill = gpuFillStyleOf(m_gpu, *m_fill);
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

bool GpuListReplay::moveTo(const List::MoveCommand& move) {
    if (!ensureBegun()) return false;
    closeFill();
    if (move.internal) return true;
    if (m_line && !m_fill && ++m_subpaths > kGpuSubpathsPerMesh) {
        if (!restart()) return false;
        m_subpaths = 1;
    }
    m_sink.moveTo(move.to.x, move.to.y);
    m_pen = m_subpathStart = move.to;
    return true;
}

bool GpuListReplay::lineStyle(const List::LineStyleCommand& line) {
    if (m_line) m_sink.setLine(0);
    m_line.reset();
    m_lineFill.reset();
    if (line.noLine) return true;
    m_line = line;
    if (m_shapeState == kBegun) sendLine();
    return true;
}

bool GpuListReplay::endFill() {
    if (!m_fill) return true;
    closeFill();
    m_sink.setFill1(0, true);
    m_fill.reset();
    m_sink.moveTo(m_pen.x, m_pen.y);
    return true;
}

std::unique_ptr<render::ShapeMeshGroup> GpuListReplay::run() {
    m_group = std::make_unique<render::ShapeMeshGroup>();
    begin();
    if (!m_list.forEachCommand(*this)) {
        m_sink.end();
        return nullptr;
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
