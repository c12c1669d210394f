#pragma once
// The drawing state of an object that scripts draw into: every drawing call appended as
// a packed record to one growable buffer, with the pen, the current line width and two
// running bounding boxes. Drawing replays the records into the object's render cache
// (GraphicsCommandListDraw.cpp), the same edges and colours shape records give, so
// drawn content paints, hit-tests and bounds like a timeline shape. Coordinates are
// integer twips; the script natives convert pixels before they call in.
//
// Record layout: byte 0 the command code, byte 1 the record length in 32-bit words
// (fixed per code, `kRecordWords`); the fields follow at the byte offsets given by the
// `k...At` constants below. The walks of the list (the software and GPU drawings, the
// reading back as graphics data, the copy) read the records through forEachCommand,
// which decodes each one into the command it stands for. Every appended record marks
// the object dirty and frees its render cache while `notifyOnChange` is set.
//
// On the GPU road the list is replayed once into a mesh group (GraphicsCommandListGpu.cpp)
// that the drawing context's mesh cache owns and the list remembers. The list forgets
// it when the cache evicts it; every appended record, a clear and the list's end
// destroy it, so a changed list is tessellated again on its next GPU draw.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "base/geom/CURVE.h"
#include "base/geom/MATRIX.h"
#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"
#include "render/soft/raster/GraphicsPathStore.h"

namespace render {
class BitmapDataCore;
class GLDrawContext;
class MeshCacheEntry;
class ShapeMeshGroup;
class ShapePathSink;
struct DrawState;
struct GradientRecord;
}  // namespace render

namespace coreplayer {

struct SObject;
struct RenderClipState;
struct Scale9Mapping;
class BitmapFillRef;

class GraphicsCommandList {
public:
    enum Code : uint8_t {
        kSolidFill = 0,
        kGradientFill = 1,
        kMoveTo = 2,
        kLineTo = 3,
        kCurveTo = 4,
        kCubicCurveTo = 5,
        kLineStyle = 6,
        kEndFill = 7,
        kBitmapFill = 8,
        kShaderFill = 9,
        kPathData = 10,
        kTriangles = 11,
        kCodeCount = 12,
    };
    static constexpr uint8_t kRecordWords[kCodeCount] = {3, 8, 3, 3, 5, 7, 4, 1, 6, 8, 7, 8};
    static constexpr size_t kFirstBufferWords = 280;

    // Solid fill (code 0).
    static constexpr int kFillIgnoredAt = 4, kLineFillAt = 5, kFillAlphaAt = 6, kFillRgbAt = 8;
    // moveTo (2): internal flag; lineTo (3): internal-rectangle flag; points from byte 4.
    static constexpr int kInternalMoveAt = 2, kRectangleEdgeAt = 3, kPointAt = 4;
    // curveTo (4): the control, then the anchor; cubicCurveTo (5): the two controls, then
    // the anchor. Each point is x, then y.
    static constexpr int kCurveControlAt = 4, kCurveAnchorAt = 12;
    static constexpr int kCubicControl1At = 4, kCubicControl2At = 12, kCubicAnchorAt = 20;
    // Gradient fill (1): type at 6 (1 linear, 0 radial), the owned matrix and stops, the
    // flags word.
    static constexpr int kGradientTypeAt = 6, kFillMatrixAt = 8, kGradientStopsAt = 16, kGradientFlagsAt = 24;
    // Bitmap fill (8): repeat-off and smoothing bytes, the owned matrix (at 8) and the
    // owned bitmap reference.
    static constexpr int kRepeatOffAt = 6, kSmoothingAt = 7, kBitmapRefAt = 16;
    // Path data (10): the command range, the coordinate range, the winding (2 non-zero,
    // else even-odd) and 1 when the record continues the path record before it.
    static constexpr int kPathCommandsAt = 4, kPathDataAt = 12, kPathWindingAt = 20, kPathContinuesAt = 24;
    static constexpr int32_t kEvenOddWinding = 1, kNonZeroWinding = 2;
    // Triangles (11): the vertex range (coordinates), the index range (commands), the
    // texture coordinate range and the culling (1 positive, -1 negative, 0 none).
    static constexpr int kTriangleVerticesAt = 4, kTriangleIndicesAt = 12, kTriangleUvtAt = 20,
                         kCullingAt = 28;
    // lineStyle (6).
    static constexpr int kNoLineAt = 2, kMiterAt = 4, kLineFlagsAt = 6, kLineWidthAt = 8, kLineAlphaAt = 10,
                         kLineRgbAt = 12;

    // Line flags: bit 0 pixel hinting, bits 1-2 the scale mode, joints and caps as the
    // stroke builder takes them.
    static constexpr uint16_t kPixelHinting = 0x1;
    static constexpr uint16_t kScaleModeMask = 0x6;
    static constexpr uint16_t kScaleVertical = 0x2, kScaleHorizontal = 0x4, kScaleNone = 0x6;
    static constexpr uint16_t kBevelJoint = 0x10, kMiterJoint = 0x20;
    static constexpr uint16_t kNoCaps = 0x140, kSquareCaps = 0x280;
    static constexpr int32_t kMaxThicknessPixels = 255;

    // Gradient flags: bits 0-8 the focal ratio × 255 as a signed 9-bit value.
    static constexpr uint32_t kFocalMask = 0x1FF;
    static constexpr uint32_t kLinearRgb = 0x200, kSpreadReflect = 0x800, kSpreadRepeat = 0x1000;
    static constexpr int kMaxGradientStops = 16;
    enum GradientType : uint16_t { kRadialGradient = 0, kLinearGradient = 1 };

    GraphicsCommandList();
    ~GraphicsCommandList();
    GraphicsCommandList(const GraphicsCommandList&) = delete;
    GraphicsCommandList& operator=(const GraphicsCommandList&) = delete;

    // `object` may be null (no object to mark): bounds then follow the rules of current
    // movies. `colour` keeps its low 24 bits; `allBits` says the script's colour had all
    // 32 bits set, which the drawing ignores.
    void beginFill(SObject* object, int32_t colour, bool allBits, float alphaPercent);
    // `alphaPercents` are clamped to 0..100 in place. More than 16 stops, or a ratio
    // outside 0..255, appends nothing. `lineFill` makes it the fill of the line style.
    void beginGradientFill(SObject* object, GradientType type, int count, const uint32_t* colours,
                           double* alphaPercents, const int32_t* ratios, const Zunder::MATRIX& matrix,
                           uint32_t flags, bool lineFill);
    // `matrix` maps bitmap pixels to twips. The list holds the core and makes the
    // object a user of it.
    void beginBitmapFill(SObject* object, std::shared_ptr<render::BitmapDataCore> bitmap,
                         const Zunder::MATRIX& matrix, bool repeatOff, bool smooth, bool lineFill);
    // A whole path: `commands` (path command values) and `data` (x, y pairs in pixels)
    // kept in the path store, the coordinates as twips; nothing without a command and a
    // point. A path of the same winding as a path record just before continues it;
    // otherwise an internal move to the origin comes first.
    void drawPath(SObject* object, const int32_t* commands, uint32_t commandCount, const double* data,
                  uint32_t dataCount, int32_t winding);
    // A triangle mesh: vertices as x, y pairs in pixels (kept as twips), indices (three
    // a triangle; none takes the vertices three by three) and texture coordinates as
    // given; an internal move to the origin comes first.
    void drawTriangles(SObject* object, const double* vertices, uint32_t vertexCount, const int32_t* indices,
                       uint32_t indexCount, const double* uvt, uint32_t uvtCount, int32_t culling);
    void lineStyle(SObject* object, int32_t thicknessPixels, uint32_t colour, bool noLine, uint16_t flags,
                   int32_t miterLimit, float alphaPercent);
    void moveTo(SObject* object, int32_t x, int32_t y, bool internal = false);
    void lineTo(SObject* object, int32_t x, int32_t y, uint8_t rectangleEdge = 0);
    void curveTo(SObject* object, int32_t cx, int32_t cy, int32_t ax, int32_t ay);
    void cubicCurveTo(SObject* object, int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t ax,
                      int32_t ay);
    void endFill(SObject* object);
    // Empties the list (the buffer is kept) and frees what its records own; with an
    // object, marks it changed.
    void clear(SObject* object);
    // A new list for `object` holding this list's records, re-appended so that bounds and
    // flags are computed again; fills get their own copies of matrices and stops, and
    // bitmap fills a reference of their own to the same bitmap.
    std::unique_ptr<GraphicsCommandList> copyFor(SObject* object) const;

    // The records as forEachCommand hands them to its visitor, every field decoded.
    //
    // A fill record (solid, gradient, bitmap or shader fill), the line style's fill when
    // `lineFill` is set; only the fields of its code are set.
    struct FillCommand {
        Code code = kSolidFill;
        bool lineFill = false;
        // A solid fill whose script colour had all 32 bits set (the byte is read for
        // gradient fills too): it opens no fill.
        bool ignored = false;
        // A solid colour: the stored alpha (percent x 255) and the low 24 bits.
        uint16_t alpha = 0;
        uint32_t rgb = 0;
        GradientType gradientType = kRadialGradient;
        uint32_t gradientFlags = 0;
        const render::GradientRecord* stops = nullptr;
        // A gradient's or bitmap's matrix.
        const Zunder::MATRIX* matrix = nullptr;
        BitmapFillRef* bitmap = nullptr;
        bool repeatOff = false, smoothing = false;
    };
    struct LineStyleCommand {
        bool noLine = false;
        uint16_t miter = 0, flags = 0;
        uint16_t width = 0;  // twips
        // The line's own colour, as a solid fill.
        FillCommand colour;
    };
    struct MoveCommand {
        Zunder::SPOINT to;
        bool internal;
    };
    struct LineCommand {
        Zunder::SPOINT to;
        bool rectangleEdge;
    };
    struct CurveCommand {
        Zunder::SPOINT control, anchor;
    };
    struct CubicCommand {
        Zunder::SPOINT control1, control2, anchor;
    };
    // Ranges of the path store: a path's commands and coordinates; a mesh's vertices
    // (among the coordinates), indices (among the commands) and texture coordinates.
    struct PathCommand {
        render::GraphicsPathStore::Range commands, data;
        int32_t winding;
        bool continues;
    };
    struct TrianglesCommand {
        render::GraphicsPathStore::Range vertices, indices, uvt;
        int32_t culling;
    };
    // Every record in order, decoded once and handed to the visitor's fill, lineStyle,
    // moveTo, lineTo, curveTo, cubicCurveTo, endFill, path or triangles; a record of no
    // known code is skipped. A visitor's call that answers false ends the walk, and
    // forEachCommand then answers false.
    template <typename Visitor>
    bool forEachCommand(Visitor& visitor) const;

    // The software drawing into the object's render cache; bit 0 of `forHitTest` builds
    // for a hit test (colours bound, not prepared; strokes left out as for shapes).
    void drawEdges(SObject& object, const RenderClipState& state, int forHitTest) const;
    // The GPU drawing: the cached mesh group drawn with `state`, built first when the
    // list has none (`cubics` for content that stores cubic path commands). False, and
    // nothing drawn, when the list cannot be tessellated.
    bool drawWithGPU(render::GLDrawContext& gpu, const render::DrawState& state, const Scale9Mapping* scale9,
                     bool cubics);
    // The replay of every record into `sink`, one mesh per run of records that keeps
    // the paint order, styles made with `gpu`'s textures; null when a mesh cannot be built.
    std::unique_ptr<render::ShapeMeshGroup> emitShape(render::GLDrawContext& gpu, render::ShapePathSink& sink,
                                                      bool cubics) const;
    // The mesh cache's eviction callback: the list forgets `mesh`.
    static void forgetMesh(void* list, render::MeshCacheEntry* mesh);
    // Destroys the cached mesh group, if any.
    void releaseGpuMeshes();
    render::MeshCacheEntry* gpuMesh() const { return m_gpuMesh; }

    // While `hasMiter` is set, replaces `strokeBounds` by the box of the stroke outlines
    // built untransformed for `owner` (its render cache is left as it was).
    void refreshStrokeBounds(SObject& owner);

    // One command of a path record, wide moves and lines taken as plain ones, with its
    // points in twips.
    struct PathStep {
        render::GraphicsPathStore::Command command;
        Zunder::SPOINT points[3];
    };
    std::vector<PathStep> pathSteps(const PathCommand& path, bool cubics) const;

    uint32_t count() const { return m_count; }
    const render::GraphicsPathStore& paths() const { return m_paths; }
    static render::GraphicsPathStore::Range range(const uint8_t* record, int at) {
        return {field<uint32_t>(record, at), field<uint32_t>(record, at + 4)};
    }
    // The record at byte offset `offset` of the buffer, and the offset of the next one.
    const uint8_t* recordAt(size_t offset) const {
        return reinterpret_cast<const uint8_t*>(m_words.get()) + offset;
    }
    size_t usedBytes() const { return m_usedWords * 4; }
    size_t capacityWords() const { return m_capacityWords; }

    template <typename T>
    static T field(const uint8_t* record, int at) {
        T value;
        std::memcpy(&value, record + at, sizeof(T));
        return value;
    }
    // What a fill record owns, through the pointers it holds.
    static const Zunder::MATRIX& fillMatrix(const uint8_t* record) {
        return *field<const Zunder::MATRIX*>(record, kFillMatrixAt);
    }
    static const render::GradientRecord& gradientStops(const uint8_t* record) {
        return *field<const render::GradientRecord*>(record, kGradientStopsAt);
    }
    static BitmapFillRef& bitmapRef(const uint8_t* record) {
        return *field<BitmapFillRef*>(record, kBitmapRefAt);
    }
    static Zunder::SPOINT point(const uint8_t* record, int at) {
        return {field<int32_t>(record, at), field<int32_t>(record, at + 4)};
    }

    Zunder::SRECT strokeBounds;
    Zunder::SRECT fillBounds;
    Zunder::SPOINT pen{0, 0};
    int32_t lineWidth = 0;
    int32_t miterLimit = 0;
    int32_t maxMiterLimit = 0;
    // Set again by the drawing when it closed an open fill implicitly.
    mutable uint8_t notifyOnChange = 1;
    uint8_t hasMiter = 0;
    uint8_t hasNonNormalScale = 0;
    uint8_t hasScalingLine = 0;
    // Set while the mesh cache holds a mesh group of this list.
    uint8_t hasGpuMesh = 0;

private:
    uint8_t* append(Code code);
    uint8_t* lastRecord();
    void finishRecord(SObject* object);
    void extendBounds(SObject* object, const Zunder::SRECT& hull, const Zunder::SRECT& tight);
    void appendTriangles(SObject* object, render::GraphicsPathStore::Range vertices,
                         render::GraphicsPathStore::Range indices, render::GraphicsPathStore::Range uvt,
                         int32_t culling);
    void appendPath(SObject* object, render::GraphicsPathStore::Range commands,
                    render::GraphicsPathStore::Range data, int32_t winding, bool continues);

    render::GraphicsPathStore m_paths;
    // What fill records own; their records point at them.
    std::vector<std::unique_ptr<Zunder::MATRIX>> m_matrices;
    std::vector<std::unique_ptr<render::GradientRecord>> m_gradients;
    std::vector<std::unique_ptr<BitmapFillRef>> m_bitmaps;
    std::unique_ptr<uint32_t[]> m_words;
    size_t m_capacityWords = 0;
    size_t m_usedWords = 0;
    size_t m_lastOffsetWords = 0;
    uint32_t m_count = 0;
    // Owned by the drawing context's mesh cache; the drawing context has one mesh mode,
    // so one slot is enough.
    render::MeshCacheEntry* m_gpuMesh = nullptr;
};

template <typename Visitor>
bool GraphicsCommandList::forEachCommand(Visitor& visitor) const {
    // The visitor's answer when it gives one; a call that answers nothing walks on.
    auto walksOn = [](auto&& call) {
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            return true;
        } else {
            return bool(call());
        }
    };
    size_t offset = 0;
    for (uint32_t i = 0; i < m_count && offset < usedBytes(); ++i) {
        const uint8_t* r = recordAt(offset);
        if (r[1] == 0) break;
        offset += size_t{r[1]} * 4;
        bool more = true;
        switch (r[0]) {
            case kSolidFill:
            case kGradientFill:
            case kBitmapFill:
            case kShaderFill: {
                FillCommand fill;
                fill.code = Code(r[0]);
                fill.lineFill = r[kLineFillAt] != 0;
                if (fill.code == kSolidFill) {
                    fill.ignored = r[kFillIgnoredAt] != 0;
                    fill.alpha = field<uint16_t>(r, kFillAlphaAt);
                    fill.rgb = field<uint32_t>(r, kFillRgbAt);
                } else if (fill.code == kGradientFill) {
                    fill.ignored = r[kFillIgnoredAt] != 0;
                    fill.gradientType = GradientType(field<uint16_t>(r, kGradientTypeAt));
                    fill.gradientFlags = field<uint32_t>(r, kGradientFlagsAt);
                    fill.stops = &gradientStops(r);
                    fill.matrix = &fillMatrix(r);
                } else if (fill.code == kBitmapFill) {
                    fill.repeatOff = r[kRepeatOffAt] != 0;
                    fill.smoothing = r[kSmoothingAt] != 0;
                    fill.matrix = &fillMatrix(r);
                    fill.bitmap = &bitmapRef(r);
                }
                more = walksOn([&] { return visitor.fill(fill); });
                break;
            }
            case kLineStyle: {
                LineStyleCommand line;
                line.noLine = r[kNoLineAt] != 0;
                line.miter = field<uint16_t>(r, kMiterAt);
                line.flags = field<uint16_t>(r, kLineFlagsAt);
                line.width = field<uint16_t>(r, kLineWidthAt);
                line.colour.alpha = field<uint16_t>(r, kLineAlphaAt);
                line.colour.rgb = field<uint32_t>(r, kLineRgbAt);
                more = walksOn([&] { return visitor.lineStyle(line); });
                break;
            }
            case kMoveTo:
                more = walksOn([&] {
                    return visitor.moveTo(MoveCommand{point(r, kPointAt), r[kInternalMoveAt] != 0});
                });
                break;
            case kLineTo:
                more = walksOn([&] {
                    return visitor.lineTo(LineCommand{point(r, kPointAt), r[kRectangleEdgeAt] != 0});
                });
                break;
            case kCurveTo:
                more = walksOn([&] {
                    return visitor.curveTo(CurveCommand{point(r, kCurveControlAt), point(r, kCurveAnchorAt)});
                });
                break;
            case kCubicCurveTo:
                more = walksOn([&] {
                    return visitor.cubicCurveTo(CubicCommand{
                        point(r, kCubicControl1At), point(r, kCubicControl2At), point(r, kCubicAnchorAt)});
                });
                break;
            case kEndFill:
                more = walksOn([&] { return visitor.endFill(); });
                break;
            case kPathData:
                more = walksOn([&] {
                    return visitor.path(PathCommand{range(r, kPathCommandsAt), range(r, kPathDataAt),
                                                    field<int32_t>(r, kPathWindingAt),
                                                    field<uint32_t>(r, kPathContinuesAt) != 0});
                });
                break;
            case kTriangles:
                more = walksOn([&] {
                    return visitor.triangles(
                        TrianglesCommand{range(r, kTriangleVerticesAt), range(r, kTriangleIndicesAt),
                                         range(r, kTriangleUvtAt), field<int32_t>(r, kCullingAt)});
                });
                break;
            default:
                break;
        }
        if (!more) return false;
    }
    return true;
}

// The cubic from p0 through controls p1, p2 to p3 as quadratics: pairs of control and
// anchor (at most 32 pairs) appended to `out`, the pair count answered. Distances are
// measured after scaling by `measureScale`; a piece is accepted when its control lies
// within 2 × `tolerance` of the cubic's first control, or at depth 5.
constexpr int kMaxCubicPieces = 32;
struct FloatPoint2 {
    float x, y;
};
int approximateCubic(const FloatPoint2 (&cubic)[4], float tolerance, float measureScale, FloatPoint2* out);
// The exact bounds of a cubic in twips, rounded with lrint.
Zunder::SRECT cubicBounds(const FloatPoint2 (&cubic)[4]);

// The cubic from `from` through `c1`, `c2` to `end` cut by approximateCubic (measured
// at unit scale), each piece handed to `each`(control, piece end) with its points
// rounded; the last piece ends at `end` exactly.
template <typename Each>
void forEachCubicPiece(Zunder::SPOINT from, Zunder::SPOINT c1, Zunder::SPOINT c2, Zunder::SPOINT end,
                       float tolerance, Each&& each) {
    const FloatPoint2 points[4] = {{float(from.x), float(from.y)},
                                   {float(c1.x), float(c1.y)},
                                   {float(c2.x), float(c2.y)},
                                   {float(end.x), float(end.y)}};
    FloatPoint2 pieces[2 * kMaxCubicPieces];
    const int pairs = approximateCubic(points, tolerance, 1.0f, pieces);
    for (int i = 0; i < pairs; ++i) {
        const Zunder::SPOINT control{int32_t(std::lrintf(pieces[2 * i].x)),
                                     int32_t(std::lrintf(pieces[2 * i].y))};
        const Zunder::SPOINT pieceEnd = i + 1 == pairs
                                            ? end
                                            : Zunder::SPOINT{int32_t(std::lrintf(pieces[2 * i + 1].x)),
                                                             int32_t(std::lrintf(pieces[2 * i + 1].y))};
        each(control, pieceEnd);
    }
}

// Whether a mesh's culling (1 positive, -1 negative, 0 none) drops the triangle: k times
// the cross product of its edges is not negative.
inline bool culledTriangle(const Zunder::SPOINT (&corner)[3], int32_t culling) {
    if (culling == 0) return false;
    const float cross = float(corner[1].x - corner[0].x) * float(corner[2].y - corner[1].y) -
                        float(corner[1].y - corner[0].y) * float(corner[2].x - corner[1].x);
    return float(culling) * cross >= 0;
}

}  // namespace coreplayer
