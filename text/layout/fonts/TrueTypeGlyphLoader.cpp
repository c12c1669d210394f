/*
 * Builds the outline of a TrueType glyph as points in 26.6 pixels and turns contours into path
 * calls. ttLoadGlyphZone clears the caller's zone and hands it to a ZoneBuilder, which finds the
 * glyph through loca, maps its glyf bytes and appends points, descending into components for
 * composites. Simple and composite elements share the one zone, so each element remembers the base
 * index where its own points start. With a hinting engine set, each element passes through
 * hintElement once its points are in place, children before their parent. ttReadMaxProfile
 * supplies the limits that the builder enforces, while ttRefitToUnhinted and ttEmitContours work
 * on finished point arrays.
 */
#include "text/layout/fonts/TrueTypeGlyphLoader.h"

#include "text/layout/fonts/TrueTypeHintingEngine.h"

#include <algorithm>
#include <cstdlib>

namespace coreplayer {

namespace {

// A bounds-checked big-endian cursor over one glyph's bytes.
struct GlyphBytes {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t position = 0;
    // Sticky: after one failed read every later read returns 0 and moves nothing, even if bytes
    // remain. Callers can therefore do several reads and test the flag once, as long as they do so
    // before trusting the values.
    bool overrun = false;

    // The sum is taken in 64 bits so that a large count cannot wrap around and pass the test.
    bool has(uint32_t count) const { return !overrun && uint64_t{position} + count <= length; }
    uint32_t u8() {
        if (!has(1)) return overrun = true, 0;
        return data[position++];
    }
    uint32_t u16() {
        if (!has(2)) return overrun = true, 0;
        uint32_t value = uint32_t(data[position]) << 8 | data[position + 1];
        position += 2;
        return value;
    }
    int32_t s16() { return static_cast<int16_t>(u16()); }
    void skip(uint32_t count) {
        if (!has(count))
            overrun = true;
        else
            position += count;
    }
};

// The glyph's bytes mapped as a window on glyf; released on every path.
struct GlyphWindow {
    FontStream* glyf = nullptr;
    StreamWindow window;
    ~GlyphWindow() {
        if (glyf) glyf->releaseWindow(glyf, &window);
    }
};

// The glyph's range: long offsets need glyph × 4 + 8 bytes of loca (5129), a second
// offset not above the first is followed to the next larger one, and the range is
// clamped to the glyf table.
int32_t glyphRange(const TtGlyphLoader& loader, uint32_t glyph, GlyphRange& range) {
    const SfntFont* font = loader.font;
    FontStream* loca = font->stream(FontTableSlot::Loca);
    FontStream* glyf = font->stream(FontTableSlot::Glyf);
    if (!loca || !glyf) return kTtNoTableData;
    FontStatus local = 0;
    StreamReader in{loca, &local};
    uint32_t locaLength = loca->length(loca);
    uint32_t start = 0, end = 0;
    if (font->indexToLocFormat) {
        // The entry and its successor are both needed, because a glyph's length is the difference
        // of the two offsets.
        if (uint64_t{glyph} * 4 + 8 > locaLength) return kTtTableTooShort;
        start = in.u32(glyph * 4);
        end = in.u32(glyph * 4 + 4);
        // Runs only when the offsets go backwards; equal offsets leave the loop alone and mean an
        // empty glyph. With entries 1000, 0, 0, 1400 the first glyph starts at 1000 and the walk
        // stops at 1400, giving 400 bytes. The bound includes index numGlyphs because loca has one
        // entry more than there are glyphs.
        for (uint32_t next = glyph + 2; end < start && next <= loader.maxp.numGlyphs; ++next) {
            if (uint64_t{next} * 4 + 4 > locaLength) break;
            end = in.u32(next * 4);
        }
    } else {
        if (uint64_t{glyph} * 2 + 4 > locaLength) return kTtTableTooShort;
        // Short offsets are stored halved, so an entry of 50 means byte 100.
        start = 2 * in.u16(glyph * 2);
        end = 2 * in.u16(glyph * 2 + 2);
    }
    if (local) return kTtNoTableData;
    uint32_t glyfLength = glyf->length(glyf);
    // A start past the table or a range without bytes is not an error: it yields length 0, which
    // load treats as a glyph without an outline.
    if (start >= glyfLength || end <= start) return range = {start, 0}, kTtOk;
    range = {start, std::min(end, glyfLength) - start};
    return kTtOk;
}

struct Matrix {
    int32_t xx = kFixedOne, yx = 0, xy = 0, yy = kFixedOne;  // x' = xx·x + xy·y, y' = yx·x + yy·y
    bool isIdentity() const { return xx == kFixedOne && yy == kFixedOne && yx == 0 && xy == 0; }
};

enum ComponentFlag : uint32_t {
    kArgsAreWords = 0x0001,
    kArgsAreXyValues = 0x0002,
    kRoundToGrid = 0x0004,
    kHaveScale = 0x0008,
    kMoreComponents = 0x0020,
    kHaveXyScale = 0x0040,
    kHaveTwoByTwo = 0x0080,
    kHaveInstructions = 0x0100,
    kUseMyMetrics = 0x0200,
    kScaledOffset = 0x0800,
    kUnscaledOffset = 0x1000,
};

class ZoneBuilder {
public:
    // The scalers are copied because loadComposite changes them for a component and puts them
    // back. Each point and contour limit is the larger of the simple and the composite maximum,
    // since the zone holds the sum of all components. Depth is raised to at least 1 and the
    // component count to at least 3, so a profile with zeros there still admits a plain composite.
    ZoneBuilder(const TtGlyphLoader& loader, TtGlyphZone& zone)
        : m_loader(loader), m_x(loader.x), m_y(loader.y), m_zone(zone) {
        const MaxProfile& maxp = loader.maxp;
        m_pointLimit = std::max(maxp.maxPoints, maxp.maxCompositePoints);
        m_contourLimit = std::max(maxp.maxContours, maxp.maxCompositeContours);
        m_depthLimit = std::max<uint32_t>(maxp.maxComponentDepth, 1);
        m_componentLimit = std::max<uint32_t>(maxp.maxComponentElements, 3);
    }

    // Appends glyph `glyph`'s points and contours to the zone and sets its phantom
    // points (in 26.6); `depth` counts the composites above it.
    int32_t load(uint32_t glyph, uint32_t depth, FontPoint phantom[4]);

private:
    int32_t loadSimple(GlyphBytes& bytes, int32_t contours, FontPoint phantom[4]);
    int32_t loadComposite(GlyphBytes& bytes, uint32_t depth, FontPoint phantom[4]);
    void setPhantoms(uint32_t glyph, int32_t xMin, int32_t yMax, FontPoint phantom[4]);
    int32_t hintElement(uint32_t base, uint32_t contourBase, bool composite, FontPoint phantom[4],
                        const uint8_t* code, uint32_t length);
    FontPoint scaled(int32_t x, int32_t y) const { return {m_x.scale(x), m_y.scale(y)}; }

    const TtGlyphLoader& m_loader;
    // The scalers of the element being loaded: the loader's, or for a hinted component
    // with a scaling transform the loader's times the transform's scale factors.
    TtScaler m_x, m_y;
    // True while a component is loaded at its own scale; hintElement hands it to the engine for
    // the length of the element's program.
    bool m_interpolateScaled = false;
    // The font-unit phantom points of the element last set up.
    FontPoint m_phantomUnits[8] = {};
    TtGlyphZone& m_zone;
    uint32_t m_pointLimit, m_contourLimit, m_depthLimit, m_componentLimit;
};

// Places the origin and advance points around the box. With xMin 50, bearing 20 and advance 600
// the origin is x 30 and the advance point x 630. Without vertical metrics yMax cancels out: the
// top point lands on the ascender and the bottom one on the descender. Entries 4 to 7 pair each
// origin with the box edge it belongs to, and only hintElement uses them.
void ZoneBuilder::setPhantoms(uint32_t glyph, int32_t xMin, int32_t yMax, FontPoint phantom[4]) {
    FontStatus local = 0;
    const SfntFont* font = m_loader.font;
    int32_t advanceWidth = horizontalAdvance(&local, font, glyph);
    int32_t bearing = leftSideBearing(&local, font, glyph);
    int32_t advanceHeight, topBearing;
    if (hasVerticalMetrics(font)) {
        advanceHeight = verticalAdvance(&local, font, glyph);
        topBearing = topSideBearing(&local, font, glyph);
    } else {
        advanceHeight = font->ascender - font->descender;
        topBearing = font->ascender - yMax;
    }
    // Font units are 16-bit, so these sums fit.
    int32_t originX = xMin - bearing, originY = yMax + topBearing;
    FontPoint* u = m_phantomUnits;
    u[0] = {originX, 0}, u[1] = {originX + advanceWidth, 0}, u[2] = {0, originY};
    u[3] = {0, originY - advanceHeight}, u[4] = {originX, 0}, u[5] = {xMin, 0}, u[6] = {0, originY};
    u[7] = {0, yMax};
    phantom[0] = scaled(originX, 0);
    phantom[1] = scaled(originX + advanceWidth, 0);
    phantom[2] = scaled(0, originY);
    phantom[3] = scaled(0, originY - advanceHeight);
}

// Dispatches on the contour count: positive is a simple glyph, 0 is empty and -1 is a composite.
// The mapped window lives until this call returns, so a composite's records and any program stay
// readable while its components are loaded by recursive calls.
int32_t ZoneBuilder::load(uint32_t glyph, uint32_t depth, FontPoint phantom[4]) {
    GlyphRange range;
    if (int32_t code = glyphRange(m_loader, glyph, range)) return code;
    GlyphWindow mapped;
    GlyphBytes bytes;
    if (range.length) {
        FontStream* glyf = m_loader.font->stream(FontTableSlot::Glyf);
        FontStatus local = 0;
        mapped.window.offset = range.offset;
        mapped.window.length = range.length;
        glyf->acquire(glyf, &local, &mapped.window);
        mapped.glyf = glyf;
        if (local || mapped.window.length != range.length) return kTtNoTableData;
        bytes.data = mapped.window.data;
        bytes.length = range.length;
    }
    // An empty glyph still goes through hintElement when hinting is on, with no points and no
    // program, so that its origin and advances are rounded like those of other glyphs.
    auto hintEmpty = [&] {
        if (!m_loader.hinting) return int32_t{kTtOk};
        return hintElement(m_zone.points.count, m_zone.contourEnds.count, false, phantom, nullptr, 0);
    };
    if (range.length == 0) {
        setPhantoms(glyph, 0, 0, phantom);
        return hintEmpty();
    }
    // The contour count and the four box values take 10 bytes, so the five reads below cannot
    // overrun.
    if (range.length < 10) return kTtDataOverrun;
    int32_t contours = bytes.s16();
    int32_t xMin = bytes.s16(), yMin = bytes.s16(), xMax = bytes.s16(), yMax = bytes.s16();
    if (contours < -1) return kTtBadContourCount;
    if (xMin > xMax || yMin > yMax) return kTtBadBox;
    setPhantoms(glyph, xMin, yMax, phantom);
    if (contours == 0) return hintEmpty();
    if (contours > 0) return loadSimple(bytes, contours, phantom);
    return loadComposite(bytes, depth, phantom);
}

int32_t ZoneBuilder::loadSimple(GlyphBytes& bytes, int32_t contours, FontPoint phantom[4]) {
    const MaxProfile& maxp = m_loader.maxp;
    // Two limits apply: the glyph's own count against maxContours, then the running total of the
    // zone against the larger limit for composites.
    if (static_cast<uint32_t>(contours) > maxp.maxContours) return kTtTooManyContours;
    if (m_zone.contourEnds.count + static_cast<uint32_t>(contours) > m_contourLimit)
        return kTtTooManyContours;
    uint32_t base = m_zone.points.count;
    int32_t last = -1;
    for (int32_t i = 0; i < contours; ++i) {
        int32_t end = static_cast<int32_t>(bytes.u16());
        if (bytes.overrun) return kTtDataOverrun;
        // End points must rise strictly, so no contour is empty and the last one gives the point
        // count. Starting from -1 lets the first contour end at point 0.
        if (end <= last || end >= maxp.maxPoints) return kTtBadPoints;
        last = end;
        // Ends are stored as zone indices: with 10 points already present, an end of 3 becomes 13.
        m_zone.contourEnds.append(static_cast<uint16_t>(base + end));
    }
    uint32_t count = static_cast<uint32_t>(last) + 1;
    // This also rejects any glyph whose rebased contour ends would not fit in 16 bits, so a value
    // cut short by the cast above never leaves a successful load.
    if (base + count > m_pointLimit || base + count > 0xFFFF) return kTtBadPoints;
    uint32_t contourBase = m_zone.contourEnds.count - static_cast<uint32_t>(contours);
    uint32_t instructions = bytes.u16();
    // Points into the mapped window and is used only after the skip below has shown that the whole
    // program lies inside the glyph.
    const uint8_t* code = bytes.data + bytes.position;
    bytes.skip(instructions);
    if (bytes.overrun) return kTtDataOverrun;
    // Flags, with repeats; only the on-curve bit stays.
    uint32_t flagsAt = m_zone.onCurve.count;
    GrowableArray<uint8_t>& flags = m_zone.onCurve;
    if (!flags.reserve(flagsAt + count)) return kTtElementPoolExhausted;
    for (uint32_t i = 0; i < count;) {
        uint32_t flag = bytes.u8();
        if (bytes.overrun) return kTtDataOverrun;
        uint32_t repeat = (flag & 8) ? bytes.u8() : 0;
        if (bytes.overrun) return kTtDataOverrun;
        // Checked before the fill, since a repeat count could otherwise write past the reserved
        // flags. A flag with bit 8 set and a repeat byte of 3 covers four points.
        if (i + 1 + repeat > count) return kTtBadPoints;
        for (uint32_t r = 0; r <= repeat; ++r) flags.data[flagsAt + i++] = static_cast<uint8_t>(flag);
    }
    flags.count = flagsAt + count;
    // Coordinates accumulate as signed 16-bit values.
    if (!m_zone.points.reserve(base + count)) return kTtElementPoolExhausted;
    // All x deltas come before all y deltas, hence two passes over the flags. Bit 2 marks a
    // one-byte delta whose sign is bit 0x10: byte 5 means +5 with the bit and -5 without. When bit
    // 2 is clear, 0x10 means no bytes and an unchanged x, otherwise a signed 16-bit delta follows.
    // The y pass does the same with bits 4 and 0x20.
    int16_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t flag = flags.data[flagsAt + i];
        if (flag & 2)
            value = static_cast<int16_t>(value + ((flag & 0x10) ? 1 : -1) * int32_t(bytes.u8()));
        else if (!(flag & 0x10))
            value = static_cast<int16_t>(value + bytes.s16());
        m_zone.points.data[base + i].x = value;
    }
    value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t flag = flags.data[flagsAt + i];
        if (flag & 4)
            value = static_cast<int16_t>(value + ((flag & 0x20) ? 1 : -1) * int32_t(bytes.u8()));
        else if (!(flag & 0x20))
            value = static_cast<int16_t>(value + bytes.s16());
        m_zone.points.data[base + i].y = value;
    }
    if (bytes.overrun) return kTtDataOverrun;
    if (m_loader.hinting) {
        // The font-unit values must be copied now, because the next loop scales the points in
        // place. The room asked for matches what hintElement reserves for this element, including
        // its 8 phantom points.
        if (!m_zone.fontUnits.reserve(base + count + 8)) return kTtElementPoolExhausted;
        std::copy(m_zone.points.data + base, m_zone.points.data + base + count, m_zone.fontUnits.data + base);
    }
    for (uint32_t i = 0; i < count; ++i) {
        FontPoint& point = m_zone.points.data[base + i];
        point = scaled(point.x, point.y);
        flags.data[flagsAt + i] &= 1;
    }
    // The count is raised before hinting because hintElement takes the element's size as count
    // minus base.
    m_zone.points.count = base + count;
    if (m_loader.hinting) return hintElement(base, contourBase, false, phantom, code, instructions);
    return kTtOk;
}

// Prepares the element's unhinted, font-unit and current points, appends eight phantom points,
// rounds the metrics and runs the program if there is one. The phantom points sit past
// points.count and are never counted, so the next element overwrites them. On return the first
// four are handed back through phantom, as rounded here and possibly moved by the program.
int32_t ZoneBuilder::hintElement(uint32_t base, uint32_t contourBase, bool composite, FontPoint phantom[4],
                                 const uint8_t* code, uint32_t length) {
    TtHintingEngine& engine = *m_loader.hinting;
    uint32_t count = m_zone.points.count - base;
    uint32_t total = count + 8;
    TtGlyphZone& z = m_zone;
    // All reserves come before any pointer into the arrays is taken, since growing an array may
    // move its storage.
    if (!z.points.reserve(base + total) || !z.unhinted.reserve(base + total) ||
        !z.fontUnits.reserve(base + total) || !z.touch.reserve(base + total) ||
        !z.onCurve.reserve(base + total))
        return kTtElementPoolExhausted;
    FontPoint* unhinted = z.unhinted.data + base;
    FontPoint* units = z.fontUnits.data + base;
    // Phantom points: the four the caller keeps, then four more from the element's box.
    FontPoint phantomScaled[8];
    for (int i = 0; i < 8; ++i) phantomScaled[i] = scaled(m_phantomUnits[i].x, m_phantomUnits[i].y);
    // The caller's four replace the scaled ones because a composite may have taken them from a
    // component that supplies the metrics.
    for (int i = 0; i < 4; ++i) phantomScaled[i] = phantom[i];
    if (composite) {
        // A composite's program hints the already hinted components: its unhinted
        // outline is what they left, and interpolation works on those positions.
        std::copy(z.points.data + base, z.points.data + base + count, unhinted);
        std::copy(z.points.data + base, z.points.data + base + count, units);
    } else {
        std::copy(z.points.data + base, z.points.data + base + count, unhinted);
    }
    for (int i = 0; i < 8; ++i) {
        unhinted[count + i] = phantomScaled[i];
        units[count + i] = composite ? phantomScaled[i] : m_phantomUnits[i];
        z.onCurve.data[base + count + i] = 0;
    }
    // The origin moves onto a whole pixel and the advances are rounded.
    const TtInstanceRecord& instance = engine.instance;
    // Rounds the origin to the nearest multiple of 64: an origin of 70 goes to 64, a shift of -6.
    // A simple outline moves along with its origin. In a composite only the phantom points move,
    // as its components have already been placed and hinted.
    int32_t shift = ((unhinted[count].x + 32) & ~63) - unhinted[count].x;
    if (!composite)
        for (uint32_t i = 0; i < total; ++i) unhinted[i].x += shift;
    else
        for (uint32_t i = count; i < total; ++i) unhinted[i].x += shift;
    // With mode 7 and oversampling the advance is rounded to a fraction of a pixel. For
    // oversampling 4 and an advance of 100, 432 is cut to 384 and divided to 96, which is one and
    // a half pixels; plain rounding would give 128.
    auto roundAdvance = [&](int32_t advance, uint32_t oversampling) {
        if (instance.mode != 7 || oversampling <= 1) return (advance + 32) & ~63;
        return static_cast<int32_t>(((32 + int64_t{oversampling} * advance) & ~int64_t{63}) / oversampling);
    };
    FontPoint* current = z.points.data + base;
    if (!composite) std::copy(unhinted, unhinted + count, current);
    std::copy(unhinted + count, unhinted + total, current + count);
    // Only the current advance points are rounded: a program measuring them against
    // their unhinted places sees the rounding.
    current[count + 1].x =
        current[count].x + roundAdvance(unhinted[count + 1].x - unhinted[count].x, instance.oversamplingX);
    current[count + 2].y = (current[count + 2].y + 32) & ~63;
    current[count + 3].y = current[count + 2].y - roundAdvance(unhinted[count + 2].y - unhinted[count + 3].y,
                                                               instance.oversamplingY);
    std::fill(z.touch.data + base, z.touch.data + base + total, uint8_t{0});
    int32_t result = kTtOk;
    if (length) {
        z.hadInstructions = true;
        uint32_t contours = z.contourEnds.count - contourBase;
        if (!z.elementEnds.reserve(contours)) return kTtElementPoolExhausted;
        // The program sees the element alone, so contour ends are made relative to its first
        // point.
        for (uint32_t c = 0; c < contours; ++c)
            z.elementEnds.data[c] = static_cast<uint16_t>(z.contourEnds.data[contourBase + c] - base);
        TtZone zone;
        zone.current = current;
        zone.unhinted = unhinted;
        zone.fontUnits = units;
        zone.contourEnds = z.elementEnds.data;
        zone.contourCount = static_cast<int32_t>(contours);
        zone.onCurve = z.onCurve.data + base;
        zone.touch = z.touch.data + base;
        zone.pointCount = total;
        // The flag belongs to the shared engine, so it is set for this program only and restored
        // whatever the run returns. It is on for composites because their font-unit array holds
        // scaled positions.
        bool scaledBefore = engine.global.interpolateScaled;
        engine.global.interpolateScaled = composite || m_interpolateScaled;
        result = ttHintingRunGlyph(engine, zone, code, length);
        engine.global.interpolateScaled = scaledBefore;
    }
    for (int i = 0; i < 4; ++i) phantom[i] = current[count + i];
    return result;
}

// One component's record: flags, glyph, the two arguments and the 2×2 transform.
struct ComponentRecord {
    uint32_t flags = 0;
    uint32_t glyph = 0;
    int32_t arg1 = 0, arg2 = 0;
    Matrix matrix;
};

// Each record starts from the identity transform: a component without a scale of its own
// is not placed by the one before it.
bool readComponent(GlyphBytes& bytes, ComponentRecord& record) {
    record = {};
    record.flags = bytes.u16();
    record.glyph = bytes.u16();
    // The arguments are signed offsets or unsigned point numbers: the byte 0xFF is -1 in the first
    // case and 255 in the second.
    bool xy = record.flags & kArgsAreXyValues;
    if (record.flags & kArgsAreWords) {
        record.arg1 = xy ? bytes.s16() : int32_t(bytes.u16());
        record.arg2 = xy ? bytes.s16() : int32_t(bytes.u16());
    } else {
        record.arg1 = xy ? int32_t(int8_t(bytes.u8())) : int32_t(bytes.u8());
        record.arg2 = xy ? int32_t(int8_t(bytes.u8())) : int32_t(bytes.u8());
    }
    // 2.14 values become 16.16 by a left shift of 2.
    auto f2dot14 = [&] { return bytes.s16() * 4; };
    // The scale forms exclude one another; if several bits are set, the first one tested decides
    // how many values are read. The four-value form stores xx, yx, xy, yy in that order.
    if (record.flags & kHaveScale) {
        record.matrix.xx = record.matrix.yy = f2dot14();
    } else if (record.flags & kHaveXyScale) {
        record.matrix.xx = f2dot14();
        record.matrix.yy = f2dot14();
    } else if (record.flags & kHaveTwoByTwo) {
        record.matrix.xx = f2dot14();
        record.matrix.yx = f2dot14();
        record.matrix.xy = f2dot14();
        record.matrix.yy = f2dot14();
    }
    return !bytes.overrun;
}

// Loads each component at the end of the zone, transforms and places its points, then hints the
// assembled whole. The record outlives the loop because the flags of the last component tell
// whether a program follows.
int32_t ZoneBuilder::loadComposite(GlyphBytes& bytes, uint32_t depth, FontPoint phantom[4]) {
    // Bounds the recursion, so a glyph that names itself as a component ends here with an error. A
    // composite at the top has depth 0 and always passes.
    if (depth + 1 > m_depthLimit) return kTtComponentLimit;
    uint32_t components = 0;
    uint32_t base = m_zone.points.count, contourBase = m_zone.contourEnds.count;
    FontPoint ownPhantomUnits[8];
    // Loading a component overwrites m_phantomUnits, so the composite's own values are kept here
    // and put back before it is hinted.
    std::copy(m_phantomUnits, m_phantomUnits + 8, ownPhantomUnits);
    bool ownMetrics = true;
    ComponentRecord record;
    do {
        if (!readComponent(bytes, record)) return kTtDataOverrun;
        if (++components > m_componentLimit) return kTtComponentLimit;
        if (record.glyph >= m_loader.maxp.numGlyphs) return kTtBadPoints;
        uint32_t parentPoints = m_zone.points.count;
        FontPoint childPhantom[4];
        // A hinted component whose transform scales is hinted at its own size and
        // divided back afterwards, so that its matrix gives the final size.
        const Matrix& transform = record.matrix;
        int32_t factorX = std::max(std::abs(transform.xx), std::abs(transform.xy));
        int32_t factorY = std::max(std::abs(transform.yx), std::abs(transform.yy));
        bool unitDiagonal = transform.xy == 0 && transform.yx == 0 && std::abs(transform.xx) == kFixedOne &&
                            std::abs(transform.yy) == kFixedOne;
        // A mirrored component with factors of plus or minus one keeps its size and needs no scale
        // of its own. Zero factors are excluded because the points are divided by them later.
        bool ownScale = m_loader.hinting && !unitDiagonal && factorX > 0 && factorY > 0;
        TtScaler savedX = m_x, savedY = m_y;
        bool savedInterpolation = m_interpolateScaled;
        int32_t childCode;
        if (ownScale) {
            TtGlobalState& g = m_loader.hinting->global;
            TtScaler globalX = g.scaleX, globalY = g.scaleY, globalLarger = g.scaleLarger;
            // At a scale of one half the child is loaded and hinted at half the pixels per em,
            // doubled by the division below and halved again by the matrix, so the hinted size
            // survives. Nested scales multiply, since the child starts from these changed scalers.
            m_x.pixelsPerEm = fixedProductSaturated(m_x.pixelsPerEm, factorX);
            m_y.pixelsPerEm = fixedProductSaturated(m_y.pixelsPerEm, factorY);
            g.scaleX = m_x, g.scaleY = m_y;
            g.scaleLarger = m_x.pixelsPerEm >= m_y.pixelsPerEm ? m_x : m_y;
            m_interpolateScaled = true;
            childCode = load(record.glyph, depth + 1, childPhantom);
            // The engine's scales are restored before the child's result is looked at, so a failed
            // component does not leave them changed.
            g.scaleX = globalX, g.scaleY = globalY, g.scaleLarger = globalLarger;
        } else {
            childCode = load(record.glyph, depth + 1, childPhantom);
        }
        // Restored before the offset is computed, because a component's offset is scaled with the
        // parent's scalers.
        m_x = savedX, m_y = savedY, m_interpolateScaled = savedInterpolation;
        if (childCode) return childCode;
        uint32_t childPoints = m_zone.points.count - parentPoints;
        // Taken only after the child is loaded, since loading can move the point array.
        FontPoint* child = m_zone.points.data + parentPoints;
        if (ownScale) {
            for (uint32_t i = 0; i < childPoints; ++i)
                child[i] = {fixDiv16(child[i].x, factorX), fixDiv16(child[i].y, factorY)};
            for (FontPoint& p : childPhantom) p = {fixDiv16(p.x, factorX), fixDiv16(p.y, factorY)};
        }
        if (!record.matrix.isIdentity()) {
            const Matrix& m = record.matrix;
            for (uint32_t i = 0; i < childPoints; ++i) {
                FontPoint p = child[i];
                child[i] = {fixedProductSaturated(p.x, m.xx) + fixedProductSaturated(p.y, m.xy),
                            fixedProductSaturated(p.x, m.yx) + fixedProductSaturated(p.y, m.yy)};
            }
        }
        FontPoint offset;
        if (record.flags & kArgsAreXyValues) {
            int32_t dx = record.arg1, dy = record.arg2;
            if ((record.flags & kScaledOffset) && !(record.flags & kUnscaledOffset)) {
                const Matrix& m = record.matrix;
                // Offsets in the component's own scale are multiplied by the lengths of the matrix
                // columns. With xx = 0x8000 and yx = 0 the root of the squares is 0x8000, one
                // half, so an offset of 100 becomes 50.
                int32_t sx = wideSqrt(int64_t{m.xx} * m.xx + int64_t{m.yx} * m.yx);
                int32_t sy = wideSqrt(int64_t{m.xy} * m.xy + int64_t{m.yy} * m.yy);
                dx = fixedProductSaturated(dx, sx), dy = fixedProductSaturated(dy, sy);
            }
            offset = scaled(dx, dy);
            if (m_loader.hinting && (record.flags & kRoundToGrid))
                offset = {(offset.x + 32) & ~63, (offset.y + 32) & ~63};
        } else {
            // Point numbers beyond the limit become 0; numbers beyond the points that
            // exist match nothing and move nothing.
            uint32_t parentIndex =
                uint32_t(record.arg1) >= m_loader.maxp.maxPoints ? 0 : uint32_t(record.arg1);
            uint32_t childIndex =
                uint32_t(record.arg2) >= m_loader.maxp.maxPoints ? 0 : uint32_t(record.arg2);
            if (parentIndex < parentPoints && childIndex < childPoints) {
                // The component's point is read after the transform, so the difference brings it
                // exactly onto the anchor: an anchor at x 640 and an own point at x 600 move the
                // component by 40.
                FontPoint anchor = m_zone.points.data[parentIndex], own = child[childIndex];
                offset = {subSaturated(anchor.x, own.x), subSaturated(anchor.y, own.y)};
            }
        }
        for (uint32_t i = 0; i < childPoints; ++i)
            child[i] = {addSaturated(child[i].x, offset.x), addSaturated(child[i].y, offset.y)};
        // If several components carry this flag, the last one supplies the metrics.
        if (record.flags & kUseMyMetrics) {
            for (int i = 0; i < 4; ++i) phantom[i] = childPhantom[i];
            ownMetrics = false;
        }
    } while (record.flags & kMoreComponents);
    // Without hinting the points are finished, and the program bytes after the last record are not
    // read.
    if (!m_loader.hinting) return kTtOk;
    uint32_t length = 0;
    const uint8_t* code = nullptr;
    if (record.flags & kHaveInstructions) {
        length = bytes.u16();
        code = bytes.data + bytes.position;
        bytes.skip(length);
        if (bytes.overrun) return kTtDataOverrun;
    }
    std::copy(ownPhantomUnits, ownPhantomUnits + 8, m_phantomUnits);
    if (!ownMetrics) {
        // The component's hinted metrics stand; only a program may move them.
        if (!length) return kTtOk;
    }
    // Runs even without a program when the composite keeps its own metrics, because the rounding
    // of origin and advances happens there.
    return hintElement(base, contourBase, true, phantom, code, length);
}

}  // namespace

void TtGlyphZone::init(FontAllocator* memory, FontStatus* status) {
    points.init(memory, status);
    onCurve.init(memory, status);
    contourEnds.init(memory, status);
    unhinted.init(memory, status);
    fontUnits.init(memory, status);
    touch.init(memory, status);
    elementEnds.init(memory, status);
}

// Only the arrays whose counts give element bases, or are compared after loading, need emptying.
// The other four are working storage that hinting refills for each element before use.
void TtGlyphZone::clear() {
    points.clear();
    onCurve.clear();
    contourEnds.clear();
    hadInstructions = false;
    for (FontPoint& point : phantom) point = {};
}

void TtGlyphZone::release() {
    points.release();
    onCurve.release();
    contourEnds.release();
    unhinted.release();
    fontUnits.release();
    touch.release();
    elementEnds.release();
}

// Writes 14 consecutive 16-bit fields through a pointer to numGlyphs, so MaxProfile must keep them
// adjacent and in table order. The last is read at offset 30, which is why 32 bytes are required.
// The length is set even when the table is too short; the version is not.
int32_t ttReadMaxProfile(const SfntFont* font, MaxProfile& out, uint32_t& length, uint32_t& version) {
    FontStream* maxp = font->stream(FontTableSlot::Maxp);
    if (!maxp) return kTtNoTableData;
    FontStatus local = 0;
    StreamReader in{maxp, &local};
    length = maxp->length(maxp);
    if (length < 32) return kTtTableTooShort;
    version = in.u32(0);
    uint16_t* fields = &out.numGlyphs;
    for (uint32_t i = 0; i < 14; ++i) fields[i] = static_cast<uint16_t>(in.u16(4 + 2 * i));
    return local ? kTtNoTableData : kTtOk;
}

// Replaces whatever the zone held. On an error code the zone may contain part of a glyph and
// should not be drawn. Points and on-curve flags must end up equally many, as they are read in
// parallel.
int32_t ttLoadGlyphZone(const TtGlyphLoader& loader, uint32_t glyph, TtGlyphZone& zone) {
    zone.clear();
    ZoneBuilder builder(loader, zone);
    int32_t code = builder.load(glyph, 0, zone.phantom);
    if (code == kTtOk && (failed(zone.points.status) || zone.onCurve.count != zone.points.count))
        code = kTtElementPoolExhausted;
    return code;
}

// Scales and shifts the hinted points along one axis to lie near the unhinted ones. The factor, in
// 64ths, is the variance of the unhinted values over their covariance with the hinted ones.
// Unhinted 0, 64, 128 and hinted 0, 80, 160 give 51, which is raised to the bound 56; with an
// offset of -6 the result is -6, 64, 134. The other axis is left alone.
void ttRefitToUnhinted(FontPoint* hinted, const FontPoint* unhinted, uint32_t count, bool alongX) {
    if (!count) return;
    using Wide = __int128;
    auto axis = [alongX](const FontPoint& p) { return int64_t{alongX ? p.x : p.y}; };
    Wide sumU = 0, sumUU = 0, sumH = 0, sumUH = 0;
    int64_t low = INT64_MAX, high = INT64_MIN;
    for (uint32_t i = 0; i < count; ++i) {
        int64_t u = axis(unhinted[i]), h = axis(hinted[i]);
        sumU += u, sumUU += Wide{u} * u, sumH += h, sumUH += Wide{u} * h;
        low = std::min(low, h), high = std::max(high, h);
    }
    Wide n = count;
    Wide covariance = (sumUH - sumH * sumU / n) >> 6;
    // A covariance of zero cannot be divided by, so the scale stays at 64, which is one.
    Wide factor = covariance == 0 ? 64 : (sumUU - sumU * sumU / n) / covariance;
    int64_t pixels = (high - low) / 64;
    // Limits the change to about one pixel over the whole extent and at most 72/64. An extent of
    // 640 is 10 pixels, and 704 / 10 allows 70, with 4096 / 70 = 58 as the lower bound. An extent
    // below one pixel is not scaled at all.
    int64_t most = pixels < 1 ? 64 : std::min<int64_t>((high - low + 64) / pixels, 72);
    if (most < 1) most = 1;
    factor = std::clamp<Wide>(factor, 4096 / most, most);
    Wide offset = (sumU - factor * sumH / 64) / n;
    // The shift is held to one pixel either way.
    offset = std::clamp<Wide>(offset, -64, 64);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t& h = alongX ? hinted[i].x : hinted[i].y;
        Wide refit = ((Wide{h} * factor) >> 6) + offset;
        h = refit > INT32_MAX ? INT32_MAX : refit < INT32_MIN ? INT32_MIN : static_cast<int32_t>(refit);
    }
}

// Emits each contour as one move followed by lines and quadratic curves back to its start. On A,
// off B, off C gives a move to A, a curve over B to the midpoint of B and C, and a curve over C to
// A. If signedArea is given, the areas are added to what it already holds, using the control
// points as polygon corners.
void ttEmitContours(const FontPoint* points, const uint8_t* onCurve, const uint16_t* contourEnds,
                    uint32_t contourCount, PathSlots* sink, int64_t* signedArea) {
    auto midpoint = [](FontPoint a, FontPoint b) {
        return FontPoint{static_cast<int32_t>((int64_t{a.x} + b.x) / 2),
                         static_cast<int32_t>((int64_t{a.y} + b.y) / 2)};
    };
    uint32_t first = 0;
    for (uint32_t c = 0; c < contourCount; first = uint32_t(contourEnds[c]) + 1, ++c) {
        uint32_t last = contourEnds[c];
        if (last < first + 1) continue;  // a single point (or none) emits nothing
        FontPoint start;
        uint32_t walkFrom = first, walkTo = last;
        // The path must start on the curve: at the first point, else at the last, which is then
        // left out of the walk, else at the midpoint between them. In that last case both points
        // are still walked as controls.
        if (onCurve[first]) {
            start = points[first], walkFrom = first + 1;
        } else if (onCurve[last]) {
            start = points[last], walkTo = last - 1;
        } else {
            start = midpoint(points[last], points[first]);
        }
        FontPoint current = start;
        auto emit = [&](uint32_t type, FontPoint control, FontPoint to) {
            PathElement element{type, current, {}};
            if (type == kPathQuad) {
                element.points[0] = control, element.points[1] = to;
                if (signedArea) {
                    signedAreaAdd(*signedArea, current.x, current.y, control.x, control.y);
                    signedAreaAdd(*signedArea, control.x, control.y, to.x, to.y);
                }
                sink->quadTo(sink, element);
            } else {
                element.points[0] = to;
                if (signedArea) signedAreaAdd(*signedArea, current.x, current.y, to.x, to.y);
                sink->lineTo(sink, element);
            }
            current = to;
        };
        PathElement move{kPathMove, start, {start}};
        sink->moveTo(sink, move);
        bool pending = false;
        FontPoint control;
        for (uint32_t i = walkFrom; i <= walkTo && i >= walkFrom; ++i) {
            if (onCurve[i]) {
                // Without a pending control this is a line, and emit ignores the control argument.
                emit(pending ? kPathQuad : kPathLine, control, points[i]);
                pending = false;
            } else {
                // Two off-curve points in a row imply an on-curve point halfway between them,
                // where one curve ends and the next begins.
                if (pending) emit(kPathQuad, control, midpoint(control, points[i]));
                control = points[i];
                pending = true;
            }
        }
        // Closes the contour, with a curve if the walk ended on an off-curve point.
        emit(pending ? kPathQuad : kPathLine, control, start);
    }
}

}  // namespace coreplayer
