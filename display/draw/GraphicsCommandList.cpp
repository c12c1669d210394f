/*
 * Records drawing calls as packed, variable-length records in one growing word buffer, and keeps
 * beside it the boxes, pen, line state and flags that summarise them. A record is opened by
 * append, filled in field by field and closed by finishRecord, which counts it, drops the meshes
 * built from the earlier contents and tells the owning object. Segments must extend the boxes from
 * the old pen before the pen moves, and before finishRecord, which may copy one box over the
 * other. Matrices, gradient stops and bitmap references live in side lists that records point
 * into, while path and triangle records hold ranges into a shared coordinate store. The end of the
 * file turns cubics into quadratics, measures them, and unpacks stored paths into whole-twip
 * steps.
 */
#include "display/draw/GraphicsCommandList.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/geom/CoordinateUnits.h"
#include "display/draw/BitmapDisplay.h"
#include "display/node/SObject.h"
#include "render/soft/fills/RColor.h"

namespace coreplayer {

using Zunder::CURVE;
using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

constexpr int32_t kFirstVersionWithFillBounds = 8;

// Goes through memcpy because records start on 4-byte words, so an 8-byte pointer field may fall
// on an address not aligned for it.
template <typename T>
void put(uint8_t* record, int at, T value) {
    std::memcpy(record + at, &value, sizeof(T));
}

void putPoint(uint8_t* record, int at, SPOINT p) {
    put<int32_t>(record, at, p.x);
    put<int32_t>(record, at + 4, p.y);
}

// Percent clamped to 0..100, times 255, truncated; NaN gives 0.
uint16_t storedAlpha(float alphaPercent) {
    // NaN fails both comparisons and comes through the clamp unchanged, so it has to be caught
    // before the integer conversion. 50 percent is stored as 12750 and 100 percent as 25500, which
    // fits 16 bits.
    const float clamped = alphaPercent < 0 ? 0.0f : alphaPercent > 100 ? 100.0f : alphaPercent;
    if (std::isnan(clamped)) return 0;
    return uint16_t(clamped * 255.0f);
}

int32_t versionOf(const SObject* object) {
    return object ? object->getSwfVersion() : SObject::kNoTimelineVersion;
}

// The rectangle grown by `by` on every side; empty when that inverts it.
SRECT grown(const SRECT& rect, int32_t by) {
    // An empty rectangle is handed back untouched, so growing cannot turn it into a real box
    // around nothing.
    if (rect.isEmpty()) return rect;
    SRECT out{rect.xmin - by, rect.xmax + by, rect.ymin - by, rect.ymax + by};
    if (out.xmin > out.xmax || out.ymin > out.ymax) out.setEmpty();
    return out;
}

}  // namespace

GraphicsCommandList::GraphicsCommandList() {
    strokeBounds.setEmpty();
    fillBounds.setEmpty();
}

GraphicsCommandList::~GraphicsCommandList() {
    releaseGpuMeshes();
}

// The pointer holds only until the next append, which may move the buffer. With no records the
// offset is 0 and there may be no buffer at all, so drawPath checks m_count first.
uint8_t* GraphicsCommandList::lastRecord() {
    return reinterpret_cast<uint8_t*>(m_words.get() + m_lastOffsetWords);
}

// Reserves the record and writes its header, but does not count it; the caller fills in the fields
// and then calls finishRecord. The returned pointer dies when a later append grows the buffer, so
// it must not be kept across another record.
uint8_t* GraphicsCommandList::append(Code code) {
    const size_t words = kRecordWords[code];
    if (m_usedWords + words > m_capacityWords) {
        // Capacity grows by half, from 100 words to 150 for instance; the larger of that and the
        // exact need is taken, so one step is enough whatever the record's size.
        const size_t grownWords = m_capacityWords == 0 ? kFirstBufferWords : m_capacityWords * 3 / 2;
        std::unique_ptr<uint32_t[]> bigger(new uint32_t[std::max(grownWords, m_usedWords + words)]);
        if (m_usedWords) std::memcpy(bigger.get(), m_words.get(), m_usedWords * 4);
        m_capacityWords = std::max(grownWords, m_usedWords + words);
        m_words = std::move(bigger);
    }
    uint8_t* record = reinterpret_cast<uint8_t*>(m_words.get() + m_usedWords);
    // Fields a caller leaves out therefore read as 0. A gradient fill relies on this for its
    // ignored flag, and an end of fill writes no field at all.
    std::memset(record, 0, words * 4);
    record[0] = code;
    // The length is kept in one byte, so no entry of kRecordWords may exceed 255.
    record[1] = uint8_t(words);
    m_lastOffsetWords = m_usedWords;
    m_usedWords += words;
    return record;
}

// Must come after the record's fields and bounds are written, since it may reset the fill box and
// let the object react to the change.
void GraphicsCommandList::finishRecord(SObject* object) {
    ++m_count;
    if (hasGpuMesh) releaseGpuMeshes();
    // maxMiterLimit only rises until the list is cleared, so the flag stays set even after a later
    // line style without miter joints.
    if (maxMiterLimit >= 1) hasMiter = 1;
    // For older movies the fill box is simply the stroke box. This also overrides what
    // extendBounds put into the fill box when it was called with no object, as cubics, paths and
    // triangles do.
    if (versionOf(object) < kFirstVersionWithFillBounds) fillBounds = strokeBounds;
    if (notifyOnChange && object) {
        object->setDirty(SObject::kDirty);
        object->freeCache();
    }
}

// With allBits the given colour is replaced by white and the record is marked ignored. Otherwise
// the top byte of the colour is dropped, as alpha travels in its own field.
void GraphicsCommandList::beginFill(SObject* object, int32_t colour, bool allBits, float alphaPercent) {
    uint8_t* record = append(kSolidFill);
    record[kFillIgnoredAt] = allBits ? 1 : 0;
    put<uint16_t>(record, kFillAlphaAt, storedAlpha(alphaPercent));
    put<uint32_t>(record, kFillRgbAt, allBits ? 0xFFFFFFu : uint32_t(colour) & 0xFFFFFFu);
    finishRecord(object);
}

void GraphicsCommandList::beginGradientFill(SObject* object, GradientType type, int count,
                                            const uint32_t* colours, double* alphaPercents,
                                            const int32_t* ratios, const Zunder::MATRIX& matrix,
                                            uint32_t flags, bool lineFill) {
    // Checks the count and the ratios before touching anything, so a refused gradient leaves no
    // record, no side-list entry and the caller's alphas unchanged. A count of 0 is accepted.
    if (count < 0 || count > kMaxGradientStops) return;
    for (int i = 0; i < count; ++i)
        if (ratios[i] < 0 || ratios[i] > 255) return;
    int ratioBytes[kMaxGradientStops];
    for (int i = 0; i < count; ++i) {
        ratioBytes[i] = ratios[i];
        // The reference makes this clamp write into the caller's own array: 130 becomes 100 there,
        // and NaN becomes 0.
        double& alpha = alphaPercents[i];
        alpha = std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 100.0);
    }
    auto stops = std::make_unique<render::GradientRecord>();
    render::makeGradientRecord(*stops, count, ratioBytes, colours, alphaPercents);
    // The matrix and the stops are allocated one by one, so the raw pointers stored in the record
    // stay good when the lists themselves reallocate. They live until clear or the destructor.
    m_matrices.push_back(std::make_unique<Zunder::MATRIX>(matrix));
    m_gradients.push_back(std::move(stops));
    uint8_t* record = append(kGradientFill);
    record[kLineFillAt] = lineFill ? 1 : 0;
    put<uint16_t>(record, kGradientTypeAt, uint16_t(type));
    put<const Zunder::MATRIX*>(record, kFillMatrixAt, m_matrices.back().get());
    put<const render::GradientRecord*>(record, kGradientStopsAt, m_gradients.back().get());
    put<uint32_t>(record, kGradientFlagsAt, flags);
    finishRecord(object);
}

void GraphicsCommandList::beginBitmapFill(SObject* object, std::shared_ptr<render::BitmapDataCore> bitmap,
                                          const Zunder::MATRIX& matrix, bool repeatOff, bool smooth,
                                          bool lineFill) {
    m_matrices.push_back(std::make_unique<Zunder::MATRIX>(matrix));
    // Each fill gets a reference of its own, built for this object, even when several fills share
    // one bitmap.
    m_bitmaps.push_back(std::make_unique<BitmapFillRef>(std::move(bitmap), object));
    uint8_t* record = append(kBitmapFill);
    record[kFillIgnoredAt] = 1;
    record[kLineFillAt] = lineFill ? 1 : 0;
    record[kRepeatOffAt] = repeatOff ? 1 : 0;
    record[kSmoothingAt] = smooth ? 1 : 0;
    put<const Zunder::MATRIX*>(record, kFillMatrixAt, m_matrices.back().get());
    put<BitmapFillRef*>(record, kBitmapRefAt, m_bitmaps.back().get());
    finishRecord(object);
}

void GraphicsCommandList::lineStyle(SObject* object, int32_t thicknessPixels, uint32_t colour, bool noLine,
                                    uint16_t flags, int32_t miter, float alphaPercent) {
    // Widths are whole pixels held as twips, so 3 pixels become 60. The product must fit the
    // record's 16-bit field, which bounds how large kMaxThicknessPixels can be.
    const int32_t width = std::clamp(thicknessPixels, 0, kMaxThicknessPixels) * 20;
    int32_t storedMiter = 0;
    // Without a miter joint the limit stays 0, which extendBounds reads as no miter reach. With
    // one it is at least 256, the value at which the reach equals one full line width.
    if (flags & kMiterJoint) storedMiter = std::clamp(miter, 256, 65535);
    lineWidth = width;
    miterLimit = storedMiter;
    maxMiterLimit = std::max(maxMiterLimit, storedMiter);
    // The two flags are independent: a mode with scale bits set that is not kScaleNone raises
    // both, while a line with no mode bits raises no hasNonNormalScale.
    if ((flags & kScaleModeMask) != 0) hasNonNormalScale = 1;
    if ((flags & kScaleModeMask) != kScaleNone) hasScalingLine = 1;
    uint8_t* record = append(kLineStyle);
    record[kNoLineAt] = noLine ? 1 : 0;
    put<uint16_t>(record, kMiterAt, uint16_t(storedMiter));
    put<uint16_t>(record, kLineFlagsAt, flags);
    put<uint16_t>(record, kLineWidthAt, uint16_t(width));
    put<uint16_t>(record, kLineAlphaAt, storedAlpha(alphaPercent));
    put<uint32_t>(record, kLineRgbAt, colour & 0xFFFFFFu);
    finishRecord(object);
}

void GraphicsCommandList::moveTo(SObject* object, int32_t x, int32_t y, bool internal) {
    uint8_t* record = append(kMoveTo);
    record[kInternalMoveAt] = internal ? 1 : 0;
    putPoint(record, kPointAt, SPOINT{x, y});
    // An internal move is recorded but leaves the pen where the drawing calls put it, so the next
    // lineTo still starts there. Moves never extend the boxes; only segments and triangles do.
    if (!internal) pen = SPOINT{x, y};
    finishRecord(object);
}

// Before SWF 8 only the stroke box grows, by the hull and the full line width; from
// SWF 8 the fill box takes the segment's tight bounds and the stroke box those grown by
// half the width (or the miter reach).
void GraphicsCommandList::extendBounds(SObject* object, const SRECT& hull, const SRECT& tight) {
    // The fill box is left alone here because finishRecord overwrites it for these versions. The
    // full width is added on each side, so a 20-twip line grows the hull by 20, not 10.
    if (versionOf(object) < kFirstVersionWithFillBounds) {
        SRECT::setUnion(strokeBounds, strokeBounds, grown(hull, lineWidth));
        return;
    }
    SRECT::setUnion(fillBounds, fillBounds, tight);
    // Rounded up so that an odd width is still covered: 5 twips give 3.
    int32_t half = (lineWidth + 1) / 2;
    // The miter reach can pass half the width by far: width 20 with limit 768 gives 20 * 1024 /
    // 512 = 40 against a half of 10.
    if (miterLimit >= 1)
        half = std::max<int32_t>(half, int32_t(int64_t(lineWidth) * (miterLimit + 256) / 512));
    SRECT::setUnion(strokeBounds, strokeBounds, grown(tight, half));
}

void GraphicsCommandList::lineTo(SObject* object, int32_t x, int32_t y, uint8_t rectangleEdge) {
    CURVE segment;
    segment.setLine(pen, SPOINT{x, y});
    // The segment still starts at the old pen. A straight line has the same hull and tight box, so
    // one serves for both.
    extendBounds(object, segment.hullBounds(), segment.hullBounds());
    uint8_t* record = append(kLineTo);
    record[kRectangleEdgeAt] = rectangleEdge;
    putPoint(record, kPointAt, SPOINT{x, y});
    pen = SPOINT{x, y};
    finishRecord(object);
}

void GraphicsCommandList::curveTo(SObject* object, int32_t cx, int32_t cy, int32_t ax, int32_t ay) {
    CURVE segment;
    segment.set(pen, SPOINT{cx, cy}, SPOINT{ax, ay});
    // The hull takes in the control point and the tight box only the curve. From (0,0) over
    // (100,200) to (200,0) the hull reaches y 200, the curve only y 100.
    extendBounds(object, segment.hullBounds(), segment.tightBounds());
    uint8_t* record = append(kCurveTo);
    putPoint(record, kCurveControlAt, SPOINT{cx, cy});
    putPoint(record, kCurveAnchorAt, SPOINT{ax, ay});
    pen = SPOINT{ax, ay};
    finishRecord(object);
}

void GraphicsCommandList::cubicCurveTo(SObject* object, int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y,
                                       int32_t ax, int32_t ay) {
    const FloatPoint2 cubic[4] = {{float(pen.x), float(pen.y)},
                                  {float(c1x), float(c1y)},
                                  {float(c2x), float(c2y)},
                                  {float(ax), float(ay)}};
    const SRECT exact = cubicBounds(cubic);
    // Cubics take the rules of current movies in every version.
    extendBounds(nullptr, exact, exact);
    uint8_t* record = append(kCubicCurveTo);
    putPoint(record, kCubicControl1At, SPOINT{c1x, c1y});
    putPoint(record, kCubicControl2At, SPOINT{c2x, c2y});
    putPoint(record, kCubicAnchorAt, SPOINT{ax, ay});
    pen = SPOINT{ax, ay};
    finishRecord(object);
}

void GraphicsCommandList::drawPath(SObject* object, const int32_t* commands, uint32_t commandCount,
                                   const double* data, uint32_t dataCount, int32_t winding) {
    // Nothing is stored without at least one command and one coordinate pair. A trailing single
    // coordinate is then dropped, so 5 values count as 4.
    if (commandCount < 1 || dataCount < 2) return;
    dataCount -= dataCount % 2;
    // Every stored path ends with a move to the origin, which closes its last subpath.
    const render::GraphicsPathStore::Range commandRange = m_paths.commands.reserve(commandCount + 1);
    int32_t* storedCommands = m_paths.commands.data() + commandRange.start;
    std::copy(commands, commands + commandCount, storedCommands);
    storedCommands[commandCount] = render::GraphicsPathStore::kMoveTo;
    // The two extra values are the point of the added closing move. The data pointer is taken only
    // after the reserve, which may move the storage.
    const render::GraphicsPathStore::Range dataRange = m_paths.coordinates.reserve(dataCount + 2);
    float* storedData = m_paths.coordinates.data() + dataRange.start;
    // Input is in pixels and the store in twips: 1.5 becomes 30.
    for (uint32_t i = 0; i < dataCount; ++i) storedData[i] = float(data[i] * 20.0);
    storedData[dataCount] = storedData[dataCount + 1] = 0.0f;
    // Read before moveTo below appends, since that would both change the last record and possibly
    // move the buffer under this pointer.
    const uint8_t* last = m_count ? lastRecord() : nullptr;
    // A path directly after another with the same winding joins it, with no internal move between
    // them. Any other record in between, or a different winding, starts a new one.
    const bool continues = last && last[0] == kPathData && field<int32_t>(last, kPathWindingAt) == winding;
    if (!continues) moveTo(object, 0, 0, true);
    appendPath(object, commandRange, dataRange, winding, continues);
}

// Counts are of values, not points: vertexCount is two per vertex. Indices go into the same store
// as path commands, and only their range tells the two apart.
void GraphicsCommandList::drawTriangles(SObject* object, const double* vertices, uint32_t vertexCount,
                                        const int32_t* indices, uint32_t indexCount, const double* uvt,
                                        uint32_t uvtCount, int32_t culling) {
    const render::GraphicsPathStore::Range vertexRange = m_paths.coordinates.reserve(vertexCount);
    float* storedVertices = m_paths.coordinates.data() + vertexRange.start;
    for (uint32_t i = 0; i < vertexCount; ++i) storedVertices[i] = float(vertices[i] * 20.0);
    // Missing indices or uvt reserve nothing, and their ranges go into the record without any data
    // being copied.
    const render::GraphicsPathStore::Range indexRange = m_paths.commands.reserve(indices ? indexCount : 0);
    if (indices) std::copy(indices, indices + indexCount, m_paths.commands.data() + indexRange.start);
    const render::GraphicsPathStore::Range uvtRange = m_paths.uvt.reserve(uvt ? uvtCount : 0);
    if (uvt)
        for (uint32_t i = 0; i < uvtCount; ++i) m_paths.uvt.data()[uvtRange.start + i] = float(uvt[i]);
    moveTo(object, 0, 0, true);
    appendTriangles(object, vertexRange, indexRange, uvtRange, culling);
}

// The bounds of every vertex, the stroke box grown by the line's reach.
void GraphicsCommandList::appendTriangles(SObject* object, render::GraphicsPathStore::Range vertices,
                                          render::GraphicsPathStore::Range indices,
                                          render::GraphicsPathStore::Range uvt, int32_t culling) {
    SRECT box;
    box.setEmpty();
    const float* points = m_paths.coordinates.data();
    // Stops before an unpaired last coordinate. The box covers the vertices whether or not an
    // index uses them, and the pen is not moved.
    for (uint32_t i = vertices.start; i + 1 < vertices.end; i += 2) {
        const SPOINT p{int32_t(std::lrintf(points[i])), int32_t(std::lrintf(points[i + 1]))};
        SRECT::setUnion(box, box, SRECT{p.x, p.x, p.y, p.y});
    }
    // With no vertices the box is still empty, and the list's boxes are left as they were.
    if (!box.isEmpty()) extendBounds(nullptr, box, box);
    uint8_t* record = append(kTriangles);
    put<uint32_t>(record, kTriangleVerticesAt, vertices.start);
    put<uint32_t>(record, kTriangleVerticesAt + 4, vertices.end);
    put<uint32_t>(record, kTriangleIndicesAt, indices.start);
    put<uint32_t>(record, kTriangleIndicesAt + 4, indices.end);
    put<uint32_t>(record, kTriangleUvtAt, uvt.start);
    put<uint32_t>(record, kTriangleUvtAt + 4, uvt.end);
    put<int32_t>(record, kCullingAt, culling);
    finishRecord(object);
}

// The bounds of the path's segments from the pen, by the rules of current movies; the
// pen ends at the path's last point, the origin of its final move.
void GraphicsCommandList::appendPath(SObject* object, render::GraphicsPathStore::Range commands,
                                     render::GraphicsPathStore::Range data, int32_t winding, bool continues) {
    // pathSteps takes the same choice from its caller instead; the two must agree for these bounds
    // to fit the steps that are read back.
    const bool cubics = versionOf(object) >= 13;
    FloatPoint2 at{float(pen.x), float(pen.y)};
    auto rounded = [](float v) { return int32_t(std::lrintf(v)); };
    // Follows the path in floats and rounds only when a segment is measured, so rounding does not
    // build up from one segment to the next.
    m_paths.walk(commands, data, cubics, [&](render::GraphicsPathStore::Command command, const float* p) {
        using Store = render::GraphicsPathStore;
        SRECT box;
        switch (command) {
            case Store::kMoveTo:
            case Store::kWideMoveTo:
                // A move only shifts the start of the next segment; returning here skips the
                // bounds call, so a point that nothing is drawn from adds no area.
                at = {p[0], p[1]};
                return;
            case Store::kLineTo:
            case Store::kWideLineTo: {
                CURVE segment;
                segment.setLine(SPOINT{rounded(at.x), rounded(at.y)}, SPOINT{rounded(p[0]), rounded(p[1])});
                box = segment.hullBounds();
                at = {p[0], p[1]};
                break;
            }
            case Store::kCurveTo: {
                CURVE segment;
                segment.set(SPOINT{rounded(at.x), rounded(at.y)}, SPOINT{rounded(p[0]), rounded(p[1])},
                            SPOINT{rounded(p[2]), rounded(p[3])});
                box = segment.tightBounds();
                at = {p[2], p[3]};
                break;
            }
            case Store::kCubicCurveTo: {
                const FloatPoint2 cubic[4] = {at, {p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]}};
                box = cubicBounds(cubic);
                at = {p[4], p[5]};
                break;
            }
            default:
                return;
        }
        extendBounds(nullptr, box, box);
    });
    pen = SPOINT{rounded(at.x), rounded(at.y)};
    // Only ranges are recorded; the points stay in m_paths. That is why copyFor has to copy that
    // store along with the records.
    uint8_t* record = append(kPathData);
    put<uint32_t>(record, kPathCommandsAt, commands.start);
    put<uint32_t>(record, kPathCommandsAt + 4, commands.end);
    put<uint32_t>(record, kPathDataAt, data.start);
    put<uint32_t>(record, kPathDataAt + 4, data.end);
    put<int32_t>(record, kPathWindingAt, winding);
    put<uint32_t>(record, kPathContinuesAt, continues ? 1 : 0);
    finishRecord(object);
}

void GraphicsCommandList::endFill(SObject* object) {
    append(kEndFill);
    finishRecord(object);
}

// The word buffer and its capacity are kept for refilling. The records go out of use before the
// side lists they point into are emptied. Unlike finishRecord, the object is told whatever
// notifyOnChange says.
void GraphicsCommandList::clear(SObject* object) {
    releaseGpuMeshes();
    m_count = 0;
    m_usedWords = 0;
    m_lastOffsetWords = 0;
    strokeBounds.setEmpty();
    fillBounds.setEmpty();
    hasMiter = 0;
    hasNonNormalScale = 0;
    m_paths.clear();
    m_matrices.clear();
    m_gradients.clear();
    m_bitmaps.clear();
    pen = SPOINT{0, 0};
    lineWidth = 0;
    miterLimit = 0;
    // Has to be reset together with hasMiter, or the next finishRecord would set that flag again
    // from the old maximum.
    maxMiterLimit = 0;
    if (object) {
        object->setDirty(SObject::kDirty);
        object->freeCache();
    }
}

// Replaying through the ordinary calls rebuilds boxes, pen and line state under the new object's
// version, so a copy for a movie of another version can have different bounds.
std::unique_ptr<GraphicsCommandList> GraphicsCommandList::copyFor(SObject* object) const {
    // Each record appended again to the copy, its stored alphas and stops kept as they are.
    struct Copying {
        GraphicsCommandList& copy;
        SObject* object;

        void fill(const FillCommand& fill) {
            switch (fill.code) {
                case kSolidFill:
                    copy.beginFill(object, int32_t(fill.rgb), fill.ignored, 0.0f);
                    // The stored alpha is written straight over the placeholder, which avoids a
                    // trip through percent and its truncation. lastRecord still means this fill,
                    // as finishRecord appends nothing.
                    put<uint16_t>(copy.lastRecord(), kFillAlphaAt, fill.alpha);
                    return;
                case kGradientFill: {
                    const render::GradientRecord& stops = *fill.stops;
                    uint32_t colours[kMaxGradientStops];
                    double alphas[kMaxGradientStops];
                    int32_t ratios[kMaxGradientStops];
                    for (int stop = 0; stop < stops.count; ++stop) {
                        colours[stop] = stops.colour[stop] & 0xFFFFFFu;
                        // Placeholders only: the whole stops record is overwritten after the call.
                        alphas[stop] = 0;
                        ratios[stop] = stops.ratio[stop];
                    }
                    copy.beginGradientFill(object, fill.gradientType, stops.count, colours, alphas, ratios,
                                           *fill.matrix, fill.gradientFlags, fill.lineFill);
                    // The stops as they are, alphas included.
                    *copy.m_gradients.back() = stops;
                    return;
                }
                case kBitmapFill:
                    // The pixels are shared with the source list, while the copy gets its own
                    // reference tied to the new object.
                    copy.beginBitmapFill(object, fill.bitmap->sharedCore(), *fill.matrix, fill.repeatOff,
                                         fill.smoothing, fill.lineFill);
                    return;
                default:
                    return;
            }
        }
        void lineStyle(const LineStyleCommand& line) {
            // The stored width is always a whole number of pixels times 20, so converting back
            // loses nothing: 60 gives 3, which is stored as 60 again. The stored miter likewise
            // passes the clamp unchanged.
            copy.lineStyle(object, twipsToWholePixels(line.width), line.colour.rgb, line.noLine, line.flags,
                           line.miter, 0.0f);
            put<uint16_t>(copy.lastRecord(), kLineAlphaAt, line.colour.alpha);
        }
        void moveTo(const MoveCommand& move) { copy.moveTo(object, move.to.x, move.to.y, move.internal); }
        void lineTo(const LineCommand& line) {
            copy.lineTo(object, line.to.x, line.to.y, line.rectangleEdge ? 1 : 0);
        }
        void curveTo(const CurveCommand& curve) {
            copy.curveTo(object, curve.control.x, curve.control.y, curve.anchor.x, curve.anchor.y);
        }
        void cubicCurveTo(const CubicCommand& cubic) {
            copy.cubicCurveTo(object, cubic.control1.x, cubic.control1.y, cubic.control2.x, cubic.control2.y,
                              cubic.anchor.x, cubic.anchor.y);
        }
        void endFill() { copy.endFill(object); }
        void path(const PathCommand& path) {
            // Calls appendPath, not drawPath: the data is already in twips and closed, and any
            // internal move before it is a record of its own that is replayed separately.
            copy.appendPath(object, path.commands, path.data, path.winding, path.continues);
        }
        void triangles(const TrianglesCommand& mesh) {
            copy.appendTriangles(object, mesh.vertices, mesh.indices, mesh.uvt, mesh.culling);
        }
    };
    auto copy = std::make_unique<GraphicsCommandList>();
    // Must precede the replay, because path and triangle records measure their bounds from this
    // store and keep the same ranges.
    copy->m_paths = m_paths;
    Copying copying{*copy, object};
    forEachCommand(copying);
    return copy;
}

// Subdivides until the quadratic through the cubic's ends and middle has its control
// within the tolerance of the cubic's own first control; once one piece is accepted,
// every later piece is cut to the same depth.
namespace {

// Writes control and end pairs to out in curve order; each piece starts where the previous one
// ended. acceptedDepth is -1 until the first piece is accepted, and out must hold two points per
// pair.
struct CubicApproximation {
    float tolerance, scale;
    int acceptedDepth = -1;
    FloatPoint2* out;
    int pairs = 0;

    void run(const FloatPoint2 (&p)[4], int depth) {
        // The cubic's point at its middle, from the weights 1/8, 3/8, 3/8, 1/8. The control q then
        // makes the quadratic pass through it: heights 0, 40, 40, 0 give mid 30 and q 60.
        const FloatPoint2 mid{p[0].x / 8 + 3 * p[1].x / 8 + 3 * p[2].x / 8 + p[3].x / 8,
                              p[0].y / 8 + 3 * p[1].y / 8 + 3 * p[2].y / 8 + p[3].y / 8};
        const FloatPoint2 q{2 * mid.x - (p[0].x + p[3].x) / 2, 2 * mid.y - (p[0].y + p[3].y) / 2};
        bool accept;
        if (acceptedDepth < 0) {
            // A quadratic written as a cubic has its first control at a third of the start plus
            // two thirds of q. In that example this is 40, equal to the real control, so the error
            // on that axis is 0.
            const float ex = (p[0].x * 0.33333334f + q.x * 0.6666667f - p[1].x) * scale;
            const float ey = (p[0].y * 0.33333334f + q.y * 0.6666667f - p[1].y) * scale;
            // Squares are compared to save a root. The depth limit ends the recursion after at
            // most 32 pieces, also when NaN makes the comparison fail each time.
            accept = ex * ex + ey * ey < (2 * tolerance) * (2 * tolerance) || depth >= 5;
            if (accept) acceptedDepth = depth;
        } else {
            accept = depth >= acceptedDepth;
        }
        if (accept) {
            out[2 * pairs] = q;
            out[2 * pairs + 1] = p[3];
            ++pairs;
            return;
        }
        auto half = [](FloatPoint2 a, FloatPoint2 b) {
            return FloatPoint2{(a.x + b.x) / 2, (a.y + b.y) / 2};
        };
        // Halves the cubic by repeated midpoints; both halves share centre exactly, so no gap
        // opens between the pieces.
        const FloatPoint2 p01 = half(p[0], p[1]), p12 = half(p[1], p[2]), p23 = half(p[2], p[3]);
        const FloatPoint2 p012 = half(p01, p12), p123 = half(p12, p23);
        const FloatPoint2 centre = half(p012, p123);
        const FloatPoint2 first[4] = {p[0], p01, p012, centre};
        const FloatPoint2 second[4] = {centre, p123, p23, p[3]};
        // The first half must run first: it keeps the output in order, and it makes the piece at
        // the curve's start the one that sets the depth for the rest.
        run(first, depth + 1);
        run(second, depth + 1);
    }
};

}  // namespace

// Returns the number of pairs, a power of two from 1 to 32, so room for 64 points is enough for
// any input. measureScale brings the error into the units of tolerance.
int approximateCubic(const FloatPoint2 (&cubic)[4], float tolerance, float measureScale, FloatPoint2* out) {
    CubicApproximation state{tolerance, measureScale, -1, out, 0};
    state.run(cubic, 0);
    return state.pairs;
}

// Starts from the end points and adds each axis's turning points, so control points the curve
// never reaches do not widen the box.
SRECT cubicBounds(const FloatPoint2 (&p)[4]) {
    float xmin = std::min(p[0].x, p[3].x), xmax = std::max(p[0].x, p[3].x);
    float ymin = std::min(p[0].y, p[3].y), ymax = std::max(p[0].y, p[3].y);
    auto at = [](float p0, float p1, float p2, float p3, float t) {
        const float u = 1 - t;
        return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    };
    auto extend = [&](float p0, float p1, float p2, float p3, float& lo, float& hi) {
        // Coefficients of the slope a*t*t + b*t + c. For 0, 40, 40, 0 they are 0, -240 and 120, so
        // the linear case gives t = 0.5 and a height of 30, below the controls' 40.
        const float a = -3 * p0 + 9 * p1 - 9 * p2 + 3 * p3;
        const float b = 6 * p0 - 12 * p1 + 6 * p2;
        const float c = -3 * p0 + 3 * p1;
        float roots[2];
        int n = 0;
        if (a != 0) {
            const float discriminant = b * b - 4 * a * c;
            // A negative discriminant means the slope never changes sign on this axis, so the end
            // points already bound it.
            if (discriminant >= 0) {
                const float root = std::sqrt(discriminant);
                roots[n++] = (-b + root) / (2 * a);
                roots[n++] = (-b - root) / (2 * a);
            }
        } else if (b != 0) {
            roots[n++] = -c / b;
        }
        for (int i = 0; i < n; ++i) {
            // Written as a negation so that a NaN root is skipped too. Roots at 0 or 1 are the end
            // points, which are already counted.
            if (!(roots[i] > 0 && roots[i] < 1)) continue;
            const float v = at(p0, p1, p2, p3, roots[i]);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    };
    extend(p[0].x, p[1].x, p[2].x, p[3].x, xmin, xmax);
    extend(p[0].y, p[1].y, p[2].y, p[3].y, ymin, ymax);
    return SRECT{int32_t(std::lrint(xmin)), int32_t(std::lrint(xmax)), int32_t(std::lrint(ymin)),
                 int32_t(std::lrint(ymax))};
}

std::vector<GraphicsCommandList::PathStep> GraphicsCommandList::pathSteps(const PathCommand& path,
                                                                          bool cubics) const {
    using Store = render::GraphicsPathStore;
    std::vector<PathStep> steps;
    m_paths.walk(path.commands, path.data, cubics, [&](Store::Command command, const float* p) {
        // The wide forms are folded into the plain ones first, so callers handle fewer commands
        // and kPointsOf is looked up for the plain form.
        if (command == Store::kWideMoveTo) command = Store::kMoveTo;
        if (command == Store::kWideLineTo) command = Store::kLineTo;
        PathStep step{command, {}};
        // Points a command does not use stay zero from the initialiser; a cubic fills all three.
        for (int i = 0; i < Store::kPointsOf[command] && i < 3; ++i)
            step.points[i] = {int32_t(std::lrintf(p[2 * i])), int32_t(std::lrintf(p[2 * i + 1]))};
        steps.push_back(step);
    });
    return steps;
}

}  // namespace coreplayer
