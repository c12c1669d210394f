#include "text/layout/fonts/CffRenderer.h"

#include <algorithm>
#include <cstring>

#include "text/layout/fonts/CffCharstring.h"
#include "text/layout/fonts/CffHintMap.h"
#include "text/layout/fonts/FontInstance.h"

namespace coreplayer {

namespace {

constexpr uint32_t kOutlineUnreadable = fontErrorCode(0x149, kModuleRenderer, kFontMalformed);
constexpr uint32_t kBitmapUnreadable = fontErrorCode(0x1BC, kModuleRenderer, kFontMalformed);
constexpr uint32_t kNoCffTable = fontErrorCode(0x1C2, kModuleRenderer, kFontMissingTable);
constexpr uint32_t kGlyphPathNoMemory = fontErrorCode(0x1C8, kModuleRenderer, kFontNoMemory);

// The glyph path of one glyph: character-space points mapped to device space through
// the current hint map and emitted as path elements. A move waits until the contour's
// first segment, so that an empty contour leaves nothing; each segment is queued and
// emitted when the next one arrives (or the contour closes), mapped with the hint map
// in force then, so that a mask change takes effect at the segment after it. A close
// draws the line back to the start, mapped with the contour's first hint map.
struct CffGlyphPath {
    CharstringPath path;
    PathSlots* sink = nullptr;
    const CffRenderer* renderer = nullptr;
    FontPoint origin;
    FontPoint current, start;  // character space
    FontPoint currentDevice;
    bool moveIsPending = true;
    bool pathIsOpen = false;
    bool closing = false;
    bool queued = false;
    uint32_t queuedType = kPathLine;
    FontPoint queuedPoints[4];
    FontPoint contourStart, contourSecond;  // the first segment's points
    BlueZones blues;
    HintMap initialMap, firstMap, map;

    CharstringHints& hints() { return *path.hints; }

    FontPoint device(HintMap& hintMap, FontPoint p) {
        const CffRenderer& r = *renderer;
        int32_t x = addSaturated(fixMul16(r.xScale, p.x), fixMul16(r.shear, p.y));
        int32_t y = hintMap.map(p.y);
        const int32_t* m = r.rotation;
        return {addSaturated(addSaturated(fixMul16(m[0], x), fixMul16(m[2], y)), origin.x),
                addSaturated(addSaturated(fixMul16(m[1], x), fixMul16(m[3], y)), origin.y)};
    }

    void buildMap() { map.build(hints(), hints().mask, false); }

    void emitLine(FontPoint end) {
        if (end.x == currentDevice.x && end.y == currentDevice.y) return;
        PathElement element{kPathLine, currentDevice, {end}};
        sink->lineTo(sink, element);
        currentDevice = end;
    }

    void pushMove(FontPoint point) {
        if (!map.valid) startContour(start);
        PathElement move{kPathMove, currentDevice, {device(map, point)}};
        sink->moveTo(sink, move);
        currentDevice = move.points[0];
        contourStart = point;
    }

    // Emits the queued segment and the join to the next segment's start.
    void pushQueued(HintMap& hintMap, FontPoint next, bool close) {
        if (queuedType == kPathLine) {
            emitLine(device(close ? firstMap : hintMap, queuedPoints[1]));
        } else {
            PathElement element{kPathCubic,
                                currentDevice,
                                {device(hintMap, queuedPoints[1]), device(hintMap, queuedPoints[2]),
                                 device(hintMap, queuedPoints[3])}};
            sink->cubicTo(sink, element);
            currentDevice = element.points[2];
        }
        emitLine(device(close ? firstMap : hintMap, next));
    }

    void segment(uint32_t type, std::initializer_list<FontPoint> points, bool newMap) {
        FontPoint p0 = current;
        if (moveIsPending) {
            pushMove(p0);
            moveIsPending = false;
            pathIsOpen = true;
            contourSecond = *points.begin();
        }
        if (queued) pushQueued(map, p0, false);
        queued = true;
        queuedType = type;
        queuedPoints[0] = p0;
        uint32_t i = 1;
        for (FontPoint p : points) queuedPoints[i++] = p;
        if (newMap) buildMap();
        current = *(points.end() - 1);
    }

    void line(FontPoint to) {
        bool newMap = hints().mask.isNew && !closing;
        if (to.x == current.x && to.y == current.y && !newMap) return;
        segment(kPathLine, {to}, newMap);
    }

    void curve(FontPoint p1, FontPoint p2, FontPoint p3) {
        segment(kPathCubic, {p1, p2, p3}, hints().mask.isNew);
    }

    void close() {
        if (!pathIsOpen) return;
        closing = true;
        line(start);
        if (queued) pushQueued(map, contourStart, true);
        moveIsPending = true;
        pathIsOpen = closing = queued = false;
    }

    void startContour(FontPoint at) {
        close();
        current = start = at;
        moveIsPending = true;
        if (!map.valid || hints().mask.isNew) buildMap();
        firstMap = map;
    }

    // A counter mask builds its own map at once; it places the stems it covers.
    void counterMask() {
        HintMap counter;
        counter.init(&blues, &initialMap, map.scale, map.hinted);
        counter.build(hints(), hints().counterMask, false);
    }

    static CffGlyphPath* of(CharstringPath* path) { return reinterpret_cast<CffGlyphPath*>(path); }
    static void moveToSlot(CharstringPath* self, int32_t x, int32_t y) { of(self)->startContour({x, y}); }
    static void lineToSlot(CharstringPath* self, int32_t x, int32_t y) { of(self)->line({x, y}); }
    static void curveToSlot(CharstringPath* self, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                            int32_t y3) {
        of(self)->curve({x1, y1}, {x2, y2}, {x3, y3});
    }
    static void closeSlot(CharstringPath* self) { of(self)->close(); }
    static void counterMaskSlot(CharstringPath* self) { of(self)->counterMask(); }
};

// The decomposition of the transform multiplied by the font matrix, and the monochrome
// threshold of the nominal stems at this size.
void setUpTransform(CffRenderer& r, const int32_t transform[4], uint32_t oversampling) {
    const int32_t* matrix = cffFontMatrix(r.cff);
    bool same = r.setUp && oversampling == r.oversampling &&
                std::memcmp(transform, r.cachedTransform, sizeof r.cachedTransform) == 0 &&
                std::memcmp(matrix, r.cachedFontMatrix, sizeof r.cachedFontMatrix) == 0;
    if (same) return;
    DecomposedTransform t =
        decomposeTransform(transform[0], transform[1], transform[2], transform[3], oversampling);
    r.ppem = t.yScale;
    r.xScale = addSaturated(fracMul(matrix[0], t.xScale), fracMul(matrix[1], t.shear));
    r.shear = addSaturated(fracMul(matrix[2], t.xScale), fracMul(matrix[3], t.shear));
    r.yScale = fracMul(matrix[3], t.yScale);
    std::memcpy(r.rotation, t.rotation, sizeof r.rotation);
    std::memcpy(r.cachedTransform, transform, sizeof r.cachedTransform);
    std::memcpy(r.cachedFontMatrix, matrix, sizeof r.cachedFontMatrix);
    r.oversampling = oversampling;
    r.setUp = true;

    int32_t emRatioX = fracMul(matrix[0], 1000 * kFixedOne);
    int32_t emRatioY = fracMul(matrix[3], 1000 * kFixedOne);
    int32_t stemWidthX = cffStdVW(r.cff) >= kFixedOne ? cffStdVW(r.cff) : fixDiv16(75 * kFixedOne, emRatioX);
    int32_t stemWidthY = fixDiv16((cffHasWideVerticalStems(r.cff) ? 75 : 110) * kFixedOne, emRatioY);
    int64_t xPixels = fixMul16(stemWidthX, fracMul(matrix[0], r.ppem)) / 2;
    int64_t yPixels = fixMul16(stemWidthY, fracMul(matrix[3], r.ppem));
    int64_t threshold = (255 * std::min(xPixels, yPixels) + 0x8000) >> 16;
    r.monoThreshold = static_cast<uint32_t>(std::clamp<int64_t>(threshold, 0, 128));
}

}  // namespace

bool cffRendererOpen(CffRenderer& renderer, FontAllocator* allocator, FontStatus* status, SfntFont* font) {
    renderer.allocator = allocator;
    renderer.status = status;
    renderer.font = font;
    renderer.cursor.stream = fontTableStream(font, FontTableSlot::Cff);
    renderer.cursor.status = status;
    renderer.cursor.position = 0;
    if (!renderer.cursor.stream) {
        setFirstError(status, kNoCffTable);
        return false;
    }
    renderer.cff = cffOpen(allocator, status, renderer.cursor);
    return renderer.cff != nullptr;
}

void cffRendererClose(CffRenderer& renderer) {
    cffClose(renderer.cff);
    renderer.cff = nullptr;
}

uint32_t cffRendererGlyphCount(const CffRenderer& renderer) {
    return cffGlyphCount(renderer.cff);
}

void cffRenderGlyph(CffRenderer& renderer, uint32_t glyph, const int32_t transform[4], uint32_t oversampling,
                    FontPoint origin, uint32_t flags, PathSlots* sink, bool bitmap, FontPoint& advance) {
    advance = {};
    if (failed(renderer.status)) return;
    CffFont* cff = renderer.cff;
    if (glyph >= cffGlyphCount(cff)) glyph = 0;
    cffSelectFdForGlyph(cff, glyph);
    CharstringReader reader;
    if (failed(renderer.status) || cffCharstringReader(cff, glyph, reader)) {
        setFirstError(renderer.status, bitmap ? kBitmapUnreadable : kOutlineUnreadable);
        return;
    }
    setUpTransform(renderer, transform, oversampling);
    // The glyph path holds four hint maps: it lives in the renderer's memory, not on the
    // call stack.
    CffGlyphPath* path = fontNew<CffGlyphPath>(renderer.allocator);
    if (!path) {
        setFirstError(renderer.status, kGlyphPathNoMemory);
        releaseCharstringReader(reader);
        return;
    }
    path->path = {CffGlyphPath::moveToSlot, CffGlyphPath::lineToSlot, CffGlyphPath::curveToSlot,
                  CffGlyphPath::closeSlot, CffGlyphPath::counterMaskSlot};
    path->sink = sink;
    path->renderer = &renderer;
    path->origin = origin;
    FaceMetrics metrics = faceMetrics(renderer.font);
    uint32_t em = unitsPerEm(renderer.font) ? unitsPerEm(renderer.font) : 1000;
    bool faceEm = int64_t{metrics.ascender} - metrics.descender == em;
    int32_t emBottom = shiftUpSaturated(faceEm ? metrics.descender : -120, 16);
    int32_t emTop = shiftUpSaturated(faceEm ? metrics.ascender : 880, 16);
    buildBlueZones(path->blues, cff, renderer.yScale, emBottom, emTop, (flags & kCffDarkening) != 0);
    bool hinting = (flags & kCffHinting) != 0;
    path->initialMap.init(&path->blues, &path->initialMap, renderer.yScale, hinting);
    path->firstMap.init(&path->blues, &path->initialMap, renderer.yScale, hinting);
    path->map.init(&path->blues, &path->initialMap, renderer.yScale, hinting);
    int32_t width = 0;
    interpretCharstring(cff, reader, &path->path, nullptr, &width);
    fontDelete(renderer.allocator, path);
    if (failed(renderer.status)) return;
    int32_t length = fixMul16(renderer.xScale, width);
    advance = {fixMul16(renderer.rotation[0], length), fixMul16(renderer.rotation[1], length)};
}

}  // namespace coreplayer
