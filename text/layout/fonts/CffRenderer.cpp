/*
 * Turns one CFF charstring into device-space path elements, with optional vertical hinting and
 * stem darkening. Each glyph selects its FD, then refreshes the transform factors, then the
 * darkening amounts, an order that matters because later steps read the results of earlier ones.
 * The charstring interpreter next drives a glyph path through its slots; points stay in character
 * space until a segment is emitted, when they pass through a hint map, the rotation and the origin
 * on their way to the sink. Errors go to the shared status, which callers must check because false
 * is also the normal result.
 */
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
// draws the line back to the start, mapped with the contour's first hint map. With
// darkening every segment moves outward by an offset of its direction, and a queued
// segment's end meets the next one's start where their lines cross.
struct CffGlyphPath {
    // Must stay the first member: the slots receive a pointer to this field and `of` casts that
    // address back to the whole glyph path.
    CharstringPath path;
    PathSlots* sink = nullptr;
    const CffRenderer* renderer = nullptr;
    FontPoint origin;
    FontPoint current, start;  // character space, before offsets
    FontPoint currentDevice;
    bool moveIsPending = true;
    bool pathIsOpen = false;
    bool closing = false;
    bool queued = false;
    uint32_t queuedType = kPathLine;
    // A line fills entries 0 and 1, a cubic 0 to 3, so the end is entry 1 or 3 and the point that
    // gives its final direction is entry 0 or 2.
    FontPoint queuedPoints[4];              // offset points
    FontPoint contourStart, contourSecond;  // the first segment's offset points
    bool darken = false;
    bool reversed = false;
    int32_t darkenX = 0, darkenY = 0, miterLimit = 0;
    // Summed by offsetOf, and only while darkening is on; the sign tells cffRenderGlyph whether
    // the offsets assumed the right winding.
    int64_t area = 0;
    BlueZones blues;
    // `map` is rebuilt in place as masks change, so `firstMap` has to be a full copy taken at the
    // contour's start for the closing line to use.
    HintMap initialMap, firstMap, map;

    CharstringHints& hints() { return *path.hints; }

    FontPoint device(HintMap& hintMap, FontPoint p) {
        const CffRenderer& r = *renderer;
        // Only y is hinted: x is scaled linearly and sheared by the unhinted y. Rotation follows,
        // so stems are fitted before the glyph is turned.
        int32_t x = addSaturated(fixedProductSaturated(r.xScale, p.x), fixedProductSaturated(r.shear, p.y));
        int32_t y = hintMap.map(p.y);
        const int32_t* m = r.rotation;
        return {addSaturated(addSaturated(fixedProductSaturated(m[0], x), fixedProductSaturated(m[2], y)),
                             origin.x),
                addSaturated(addSaturated(fixedProductSaturated(m[1], x), fixedProductSaturated(m[3], y)),
                             origin.y)};
    }

    // The darkening offset of a segment from `a` to `b`, by its direction.
    FontPoint offsetOf(FontPoint a, FontPoint b) {
        if (!darken) return {};
        // Uses the direction as drawn, before `reversed` flips it below.
        signedAreaAdd(area, a.x, a.y, b.x, b.y);
        int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
        if (reversed) dx = -dx, dy = -dy;
        constexpr int32_t kSeven = 45875, kThree = 19661, kSeventeen = 111411;  // 0.7, 0.3, 1.7
        // Rightward segments stay put, leftward ones rise by 2y, upward ones move right and
        // downward ones left by x, both rising by y. A counterclockwise box 100 by 50 with offsets
        // 10 and 5 becomes 120 by 60, its bottom edge unmoved.
        int32_t x = darkenX, y = darkenY;
        if (dx >= 0) {
            if (dy >= 0) {
                if (dx > 2 * dy) return {};
                if (dy > 2 * dx) return {x, y};
                // Directions between the 2:1 slopes get a blend of their neighbours: y moves 0.3
                // here, between 0 and 1, and 1.7 for leftward diagonals, between 1 and 2.
                return {fixedProductSaturated(kSeven, x), fixedProductSaturated(kThree, y)};
            }
            if (dx > -2 * dy) return {};
            if (-dy > 2 * dx) return {-x, y};
            return {-fixedProductSaturated(kSeven, x), fixedProductSaturated(kThree, y)};
        }
        if (dy >= 0) {
            if (-dx > 2 * dy) return {0, addSaturated(y, y)};
            if (dy > -2 * dx) return {x, y};
            return {fixedProductSaturated(kSeven, x), fixedProductSaturated(kSeventeen, y)};
        }
        if (-dx > -2 * dy) return {0, addSaturated(y, y)};
        if (-dy > -2 * dx) return {-x, y};
        return {-fixedProductSaturated(kSeven, x), fixedProductSaturated(kSeventeen, y)};
    }

    static FontPoint plus(FontPoint p, FontPoint offset) {
        return {addSaturated(p.x, offset.x), addSaturated(p.y, offset.y)};
    }

    // Where the lines through u0-u1 and v0-v1 cross, snapped to an axis-aligned line
    // within 0.1 unit of it; false when they are parallel or the point lies beyond the
    // miter limit of the midpoint of the two ends that meet (u1 and v0).
    bool intersect(FontPoint u0, FontPoint u1, FontPoint v0, FontPoint v1, FontPoint& at) const {
        // Dividing by 32 keeps the cross products in range. Two lengths of 1000 units (65536000
        // each) would multiply to about 6.5e10 and saturate; reduced to 2048000 they give
        // 64000000. The ratio `s` is unaffected, since both products shrink alike.
        auto reduce = [](int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} - b + 0x10) >> 5); };
        FontPoint u{reduce(u1.x, u0.x), reduce(u1.y, u0.y)}, v{reduce(v1.x, v0.x), reduce(v1.y, v0.y)};
        FontPoint w{reduce(v0.x, u0.x), reduce(v0.y, u0.y)};
        auto perp = [](FontPoint a, FontPoint b) {
            return subSaturated(fixedProductSaturated(a.x, b.y), fixedProductSaturated(a.y, b.x));
        };
        int32_t denominator = perp(u, v);
        if (denominator == 0) return false;
        // The position of the crossing along u0-u1 as a fraction; it may be below 0 or above 1,
        // when the segment has to be shortened past its start or extended to meet the other.
        int32_t s = fixDiv16(perp(w, v), denominator);
        at = {addSaturated(u0.x, fixedProductSaturated(s, subSaturated(u1.x, u0.x))),
              addSaturated(u0.y, fixedProductSaturated(s, subSaturated(u1.y, u0.y)))};
        constexpr int32_t kSnap = 6554;
        auto near = [](int32_t a, int32_t b) { return std::abs(int64_t{a} - b) < kSnap; };
        if (u0.x == u1.x && near(at.x, u0.x)) at.x = u0.x;
        if (u0.y == u1.y && near(at.y, u0.y)) at.y = u0.y;
        if (v0.x == v1.x && near(at.x, v0.x)) at.x = v1.x;
        if (v0.y == v1.y && near(at.y, v0.y)) at.y = v1.y;
        // Nearly parallel lines cross far away, and accepting that point would draw a spike. With
        // darkening of 10 and 5 units the limit is 20 on each axis.
        int64_t midX = (int64_t{u1.x} + v0.x) / 2, midY = (int64_t{u1.y} + v0.y) / 2;
        return std::abs(at.x - midX) <= miterLimit && std::abs(at.y - midY) <= miterLimit;
    }

    // Stems placed by an earlier map keep their device edges, so the order in which maps are built
    // affects the result.
    void buildMap() { map.build(hints(), hints().mask, false); }

    void emitLine(FontPoint end) {
        // Compared in device space, which drops the connecting lines pushQueued asks for when two
        // segments already meet.
        if (end.x == currentDevice.x && end.y == currentDevice.y) return;
        PathElement element{kPathLine, currentDevice, {end}};
        sink->lineTo(sink, element);
        currentDevice = end;
    }

    void pushMove(FontPoint point) {
        // Reached when a charstring draws before any move: the contour then starts at the default
        // point 0, 0. startContour sets moveIsPending again, so segment clears that flag only
        // after this call.
        if (!map.valid) startContour(start);
        PathElement move{kPathMove, currentDevice, {device(map, point)}};
        sink->moveTo(sink, move);
        currentDevice = move.points[0];
        contourStart = point;
    }

    // Emits the queued segment, joined to the next segment's start (which moves to the
    // join when the two lines meet there).
    void pushQueued(HintMap& hintMap, FontPoint& next, FontPoint nextSecond, bool close) {
        // A reference, so that a join found below replaces the stored end before it is mapped.
        FontPoint& end = queuedPoints[queuedType == kPathLine ? 1 : 3];
        FontPoint before = queuedPoints[queuedType == kPathLine ? 0 : 2];
        FontPoint join;
        bool joined = (end.x != next.x || end.y != next.y) && intersect(before, end, next, nextSecond, join);
        if (joined) end = join;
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
        // Ends that do not join are bridged by a line. On closing the line is drawn even after a
        // join, because the contour's move was already emitted at the unjoined start.
        if (!joined || close) emitLine(device(close ? firstMap : hintMap, next));
        if (joined) next = join;
    }

    void segment(uint32_t type, FontPoint p0, std::initializer_list<FontPoint> points, bool newMap,
                 FontPoint end) {
        if (moveIsPending) {
            pushMove(p0);
            moveIsPending = false;
            pathIsOpen = true;
            contourSecond = *points.begin();
        }
        // Must precede both the storing of p0, which a join may move, and buildMap, which would
        // otherwise map the previous segment with the new mask's stems.
        if (queued) pushQueued(map, p0, *points.begin(), false);
        queued = true;
        queuedType = type;
        queuedPoints[0] = p0;
        uint32_t i = 1;
        for (FontPoint p : points) queuedPoints[i++] = p;
        if (newMap) buildMap();
        current = end;
    }

    void line(FontPoint to) {
        // A mask still pending at the close belongs to the next contour, whose startContour builds
        // it.
        bool newMap = hints().mask.isNew && !closing;
        // A zero-length line is kept when a new mask waits, since passing it on is what flushes
        // the queue and rebuilds the map.
        if (to.x == current.x && to.y == current.y && !newMap) return;
        FontPoint offset = offsetOf(current, to);
        segment(kPathLine, plus(current, offset), {plus(to, offset)}, newMap, to);
    }

    void curve(FontPoint p1, FontPoint p2, FontPoint p3) {
        // The two ends are offset separately by their own tangents, so a curve turning from
        // upright to level moves from one offset to the other along its length.
        FontPoint first = offsetOf(current, p1), last = offsetOf(p2, p3);
        segment(kPathCubic, plus(current, first), {plus(p1, first), plus(p2, last), plus(p3, last)},
                hints().mask.isNew, p3);
    }

    void close() {
        if (!pathIsOpen) return;
        closing = true;
        line(start);
        if (queued) {
            // A copy, because pushQueued writes the join back into its argument.
            FontPoint next = contourStart;
            pushQueued(map, next, contourSecond, true);
        }
        moveIsPending = true;
        pathIsOpen = closing = queued = false;
    }

    void startContour(FontPoint at) {
        // The previous contour's last segments must go out before the map is rebuilt for this one.
        close();
        current = start = at;
        moveIsPending = true;
        if (!map.valid || hints().mask.isNew) buildMap();
        firstMap = map;
    }

    // A counter mask builds its own map at once; it places the stems it covers.
    void counterMask() {
        // The map is discarded; what lasts is the placement recorded on the stems, which later
        // maps keep.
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

// Stem darkening for this glyph's FD and size, and the monochrome threshold of its
// nominal stems.
void setUpDarkening(CffRenderer& r, bool enabled) {
    const int32_t* matrix = cffFontMatrix(r.cff);
    // The floor of 4 pixels bounds the division by size in cffComputeDarkening; the threshold
    // below uses the real size.
    int32_t ppem = std::max(r.ppem, 4 * kFixedOne);
    int32_t emRatioX = fracMul(matrix[0], 1000 * kFixedOne);
    int32_t emRatioY = fracMul(matrix[3], 1000 * kFixedOne);
    // A standard width under one unit counts as absent and becomes 75 thousandths of the em: with
    // an em ratio of 0.5 that is 150 font units.
    r.stemWidthX = cffStdVW(r.cff) >= kFixedOne ? cffStdVW(r.cff) : fixDiv16(75 * kFixedOne, emRatioX);
    r.darkenX = cffComputeDarkening(emRatioX, ppem, r.stemWidthX, 0, enabled);
    r.stemWidthY = fixDiv16((cffHasWideVerticalStems(r.cff) ? 75 : 110) * kFixedOne, emRatioY);
    r.darkenY = cffComputeDarkening(emRatioY, ppem, r.stemWidthY, 0, enabled);
    int64_t xPixels =
        fixedProductSaturated(addSaturated(r.darkenX, r.stemWidthX), fracMul(matrix[0], r.ppem)) / 2;
    int64_t yPixels =
        fixedProductSaturated(addSaturated(r.darkenY, r.stemWidthY), fracMul(matrix[3], r.ppem));
    // Takes the smaller of half the vertical stem's width and the full horizontal stem's height.
    // Undarkened stems of 75 and 110 units at 10 pixels per em, matrix scale 0.001, give 0.375 and
    // 1.1 pixels, hence 96; half a pixel or more gives 128.
    int64_t threshold = (255 * std::min(xPixels, yPixels) + 0x8000) >> 16;
    r.monoThreshold = static_cast<uint32_t>(std::clamp<int64_t>(threshold, 0, 128));
}

// The decomposition of the transform multiplied by the font matrix.
void setUpTransform(CffRenderer& r, const int32_t transform[4], uint32_t oversampling) {
    const int32_t* matrix = cffFontMatrix(r.cff);
    // The factors depend on these three inputs alone. The font matrix is compared too, as it can
    // change between glyphs while the transform does not.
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
    // Cleared so that no stale pointer remains; the glyph count and render functions pass it on
    // unchecked, so the renderer must be opened again first.
    renderer.cff = nullptr;
}

uint32_t cffRendererGlyphCount(const CffRenderer& renderer) {
    return cffGlyphCount(renderer.cff);
}

bool cffRenderGlyph(CffRenderer& renderer, uint32_t glyph, const int32_t transform[4], uint32_t oversampling,
                    FontPoint origin, uint32_t flags, bool reversed, PathSlots* sink, bool bitmap,
                    FontPoint& advance) {
    // Zeroed first, so every failure leaves a zero advance.
    advance = {};
    if (failed(renderer.status)) return false;
    CffFont* cff = renderer.cff;
    if (glyph >= cffGlyphCount(cff)) glyph = 0;
    // Comes before the matrix, stem widths and zones are read, since those belong to the selected
    // FD.
    cffSelectFdForGlyph(cff, glyph);
    CharstringReader reader;
    // A true result from cffCharstringReader means failure.
    if (failed(renderer.status) || cffCharstringReader(cff, glyph, reader)) {
        setFirstError(renderer.status, bitmap ? kBitmapUnreadable : kOutlineUnreadable);
        return false;
    }
    setUpTransform(renderer, transform, oversampling);
    setUpDarkening(renderer, (flags & kCffDarkening) != 0);
    // The glyph path holds four hint maps: it lives in the renderer's memory, not on the
    // call stack.
    CffGlyphPath* path = fontNew<CffGlyphPath>(renderer.allocator);
    if (!path) {
        setFirstError(renderer.status, kGlyphPathNoMemory);
        releaseCharstringReader(reader);
        return false;
    }
    path->path = {CffGlyphPath::moveToSlot, CffGlyphPath::lineToSlot, CffGlyphPath::curveToSlot,
                  CffGlyphPath::closeSlot, CffGlyphPath::counterMaskSlot};
    path->sink = sink;
    path->renderer = &renderer;
    path->origin = origin;
    FaceMetrics metrics = faceMetrics(renderer.font);
    uint32_t em = unitsPerEm(renderer.font) ? unitsPerEm(renderer.font) : 1000;
    // The face's metrics serve as the em box only when they span exactly one em, as 880 and -120
    // do for 1000 units; otherwise those two values are used.
    bool faceEm = int64_t{metrics.ascender} - metrics.descender == em;
    int32_t emBottom = shiftUpSaturated(faceEm ? metrics.descender : -120, 16);
    int32_t emTop = shiftUpSaturated(faceEm ? metrics.ascender : 880, 16);
    buildBlueZones(path->blues, cff, renderer.yScale, emBottom, emTop, (flags & kCffDarkening) != 0,
                   renderer.darkenY);
    path->darkenX = renderer.darkenX;
    path->darkenY = renderer.darkenY;
    path->darken = renderer.darkenX != 0 || renderer.darkenY != 0;
    path->reversed = reversed;
    path->miterLimit = static_cast<int32_t>(std::min<int64_t>(
        INT32_MAX, 2 * std::max(std::abs(int64_t{path->darkenX}), std::abs(int64_t{path->darkenY}))));
    bool hinting = (flags & kCffHinting) != 0;
    // The maps keep pointers to `blues` and `initialMap` inside this object, so it must not be
    // moved or copied while in use.
    path->initialMap.init(&path->blues, &path->initialMap, renderer.yScale, hinting);
    path->firstMap.init(&path->blues, &path->initialMap, renderer.yScale, hinting);
    path->map.init(&path->blues, &path->initialMap, renderer.yScale, hinting);
    int32_t width = 0;
    interpretCharstring(cff, reader, &path->path, nullptr, &width);
    // Asked only of the first run, so a rerun with `reversed` cannot request another. Read before
    // the path is deleted.
    bool wrongWinding = path->darken && !reversed && path->area < 0;
    fontDelete(renderer.allocator, path);
    if (failed(renderer.status)) return false;
    int32_t length = fixedProductSaturated(renderer.xScale, width);
    advance = {fixedProductSaturated(renderer.rotation[0], length),
               fixedProductSaturated(renderer.rotation[1], length)};
    return wrongWinding;
}

int32_t cffComputeDarkening(int32_t emRatio, int32_t ppem, int32_t stemWidth, int32_t bolden, bool enabled) {
    int32_t amount = 0;
    // An em ratio below about 0.01 gets no darkening at all, not even the `bolden` half.
    if (emRatio < 655 || (!enabled && bolden == 0)) return 0;
    if (enabled) {
        int32_t s =
            fixedProductSaturated(addSaturated(bolden, stemWidth), emRatio);  // stem width per 1000 em
        // The stem width in thousandths of a pixel. The total darkening in the same measure is 400
        // up to half a pixel, falls to 275 at one pixel, holds to 1.667 and reaches about zero at
        // 2.333; wider stems get none. The pieces meet at their limits, so darkening does not jump
        // with size.
        int32_t p = fixedProductSaturated(s, ppem);
        int32_t darken = 0;
        if (p < 500 * kFixedOne)
            darken = fixDiv16(400 * kFixedOne, ppem);
        else if (p < 1000 * kFixedOne)
            darken = subSaturated(fixDiv16(525 * kFixedOne, ppem), s / 4);
        else if (p < 1667 * kFixedOne)
            darken = fixDiv16(275 * kFixedOne, ppem);
        else if (p < 2333 * kFixedOne)
            darken = subSaturated(fixDiv16(963 * kFixedOne, ppem), fixedProductSaturated(s, 27066));
        // Converts to font units and halves for one side. A 75-unit stem at 10 pixels per em,
        // ratio 1, has p = 750, so darken is 52.5 - 18.75 = 33.75 and each side moves 16.875
        // units.
        amount = fixDiv16(darken, addSaturated(emRatio, emRatio));
    }
    return addSaturated(amount, bolden / 2);
}

}  // namespace coreplayer
