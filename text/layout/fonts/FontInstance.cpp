/*
 * Carries a glyph request from em units to a finished outline or bitmap, through the CFF renderer
 * or the TrueType loader, whichever fits the font. Both paths clear the shared status, check the
 * transform's range and let `runGlyph` feed a sink: the outline sink for `getOutline`, the scan
 * converter for `renderGlyph`, which then sizes, fills and filters the bitmap. For TrueType the
 * decomposed matrix and the hinting set-up are kept until the matrix, sample factor, render kind
 * or flags change. Status, sinks and glyph zones are members reused from glyph to glyph, so an
 * instance handles one request at a time.
 */
#include "text/layout/fonts/FontInstance.h"

#include "text/layout/fonts/CffRenderer.h"
#include "text/layout/fonts/TrueTypeHintingEngine.h"
#include "text/layout/fonts/TrueTypeInstance.h"

#include <algorithm>
#include <cstdlib>

namespace coreplayer {

namespace {

constexpr uint32_t kInstanceNoMemory = fontErrorCode(0x80, kModuleInstance, kFontNoMemory);
constexpr uint32_t kBadRenderKind = fontErrorCode(0x34E, kModuleInstance, kFontBadArgument);
constexpr uint32_t kBadRenderFlags = fontErrorCode(0x370, kModuleInstance, kFontBadArgument);
constexpr uint32_t kBadOutlineFormat = fontErrorCode(0x361, kModuleInstance, kFontBadArgument);
constexpr uint32_t kTransformOutOfRange = fontErrorCode(0x120, kModuleInstance, kFontOutOfRange);
constexpr uint32_t kGlyphOutOfRange = fontErrorCode(0x91, kModuleTrueType, kFontBadArgument);
constexpr uint32_t kNoMaxp = fontErrorCode(0x32B, kModuleTrueType, kFontMissingTable);
constexpr uint32_t kBadMaxp = fontErrorCode(0x332, kModuleTrueType, kFontMalformed);
constexpr uint32_t kEngineFailed = fontErrorCode(0x1E9, kModuleTrueType, kFontLimit);
constexpr uint32_t kEngineNoMemory = fontErrorCode(0x1EF, kModuleTrueType, kFontNoMemory);
constexpr uint32_t kSetUpFailed = fontErrorCode(0xCC, kModuleTrueType, kFontMalformed);
constexpr uint32_t kBitmapNoBuffer = fontErrorCode(0x26E, kModuleTrueType, kFontNoBuffer);
constexpr uint32_t kBitmapTooLarge = fontErrorCode(0x270, kModuleTrueType, kFontLimit);

// The most samples one glyph bitmap may have: 16 million, a 4096-pixel square.
constexpr uint64_t kMostSamples = uint64_t{1} << 24;

constexpr int32_t kMostScale = 0x7D00000;         // 2000.0
constexpr int32_t kMostTranslation = 0x5DC00000;  // 24000.0

// Both ends are inclusive, and the most negative int32 value falls outside because `-most` is
// compared instead of taking the absolute value of `value`.
bool within(int32_t value, int32_t most) {
    return value >= -most && value <= most;
}

// The engine result as the interface's code: table data that could not be had is a
// memory failure, everything else an engine failure.
uint32_t engineErrorCode(int32_t result) {
    return result == kTtNoTableData ? kEngineNoMemory : kEngineFailed;
}

}  // namespace

// Splits the 2×2 matrix into an upper triangular part (xScale, shear, yScale) and a rotation
// applied after it, so that glyphs are scaled along their own axes. Both scales come out
// non-negative; mirroring moves into the rotation's signs.
DecomposedTransform decomposeTransform(int32_t a, int32_t b, int32_t c, int32_t d, uint32_t oversampling) {
    DecomposedTransform t;
    int32_t* r = t.rotation;
    if (b != 0 && a != 0) {
        // The first row (a, b) gives length and direction, the determinant over that length gives
        // yScale. With a=3, b=4, c=-4, d=3: xScale 5, shear (-12+12)/5 = 0, yScale (9+16)/5 = 5,
        // rotation (0.6, 0.8, -0.8, 0.6). The 64-bit products hold 32 fraction bits, which the
        // root and the divisions bring back to 16.
        t.xScale = wideSqrt(int64_t{a} * a + int64_t{b} * b);
        t.shear = wideDivRound(int64_t{c} * a + int64_t{d} * b, t.xScale);
        t.yScale = wideDivRound(int64_t{d} * a - int64_t{c} * b, t.xScale);
        r[0] = fixDiv16(a, t.xScale), r[1] = fixDiv16(b, t.xScale);
        r[2] = -fixDiv16(b, t.xScale), r[3] = fixDiv16(a, t.xScale);
    } else if (b != 0) {
        // With a = 0 the rotation is an exact quarter turn, so no root or division rounds it:
        // output x is -(-c)·y = c·y and output y is b·x + d·y.
        t.xScale = b, t.shear = d, t.yScale = -c;
        r[0] = 0, r[1] = kFixedOne, r[2] = -kFixedOne, r[3] = 0;
    } else {
        t.xScale = a, t.shear = c, t.yScale = d;
    }
    // Negating a scale together with its rotation row leaves the product unchanged. The shear
    // feeds engine x, so it changes sign with xScale but not with yScale. For a=1, d=-1 the result
    // is yScale 1 and r[3] -1.
    if (t.yScale < 0) t.yScale = -t.yScale, r[2] = -r[2], r[3] = -r[3];
    if (t.xScale < 0) t.xScale = -t.xScale, t.shear = -t.shear, r[0] = -r[0], r[1] = -r[1];
    // Entries 0 and 2 are the ones that add up to output x, so only the horizontal result is
    // stretched into samples; the scales, and the hinting based on them, stay in pixels.
    if (oversampling >= 2) {
        r[0] = fixedProductSaturated(r[0], static_cast<int32_t>(oversampling) << 16);
        r[2] = fixedProductSaturated(r[2], static_cast<int32_t>(oversampling) << 16);
    }
    return t;
}

// Builds the instance against its own status and copies the first failure to the caller at the
// end. A failed build goes through `destroy`, which copes with members that were not set up yet.
// `font` and `clientAllocator` are only referenced and have to outlive the instance.
FontInstance* FontInstance::create(FontAllocator* memory, FontStatus* status, SfntFont* font,
                                   FontAllocator* clientAllocator, uint32_t renderKind,
                                   uint32_t renderFlags) {
    if (failed(status)) return nullptr;
    FontInstance* instance = fontNew<FontInstance>(memory);
    if (!instance) {
        setFirstError(status, kInstanceNoMemory);
        return nullptr;
    }
    instance->m_memory = memory;
    instance->m_client = clientAllocator;
    instance->m_font = font;
    instance->m_kind = hasCff(font) ? FontEngineKind::Cff : FontEngineKind::TrueType;
    instance->setRenderKind(&instance->m_status, renderKind);
    instance->setRenderFlags(&instance->m_status, renderFlags);
    // Failures from here on gather in `m_status` until the check at the end. The setters zero that
    // status on entry, so they have to run before these calls.
    instance->m_zone.init(memory, &instance->m_status);
    instance->m_unhintedZone.init(memory, &instance->m_status);
    instance->m_scan.init(memory, &instance->m_status);
    if (instance->m_kind == FontEngineKind::Cff) {
        instance->m_cff = fontNew<CffRenderer>(memory);
        if (!instance->m_cff)
            setFirstError(&instance->m_status, kInstanceNoMemory);
        else
            cffRendererOpen(*instance->m_cff, memory, &instance->m_status, font);
    } else {
        uint32_t length = 0, version = 0;
        // TrueType limits come from `maxp`, which has to be exactly 32 bytes long with version
        // 1.0. A table that has no stream counts as missing; one that has a stream but cannot be
        // read, or has another size or version, counts as malformed.
        int32_t read = ttReadMaxProfile(font, instance->m_maxp, length, version);
        if (read == kTtNoTableData && !fontTableStream(font, FontTableSlot::Maxp))
            setFirstError(&instance->m_status, kNoMaxp);
        else if (read != kTtOk || length != 32 || version != 0x00010000)
            setFirstError(&instance->m_status, kBadMaxp);
    }
    if (instance->m_status) {
        setFirstError(status, instance->m_status);
        destroy(instance);
        return nullptr;
    }
    return instance;
}

// Each engine is closed before its memory is given back, and the instance itself goes last because
// its `m_memory` frees everything before it. Null is accepted, and so is an instance whose engines
// were never created.
void FontInstance::destroy(FontInstance* instance) {
    if (!instance) return;
    if (instance->m_cff) {
        cffRendererClose(*instance->m_cff);
        fontDelete(instance->m_memory, instance->m_cff);
    }
    if (instance->m_hinting) {
        ttHintingClose(*instance->m_hinting);
        fontDelete(instance->m_memory, instance->m_hinting);
    }
    instance->m_zone.release();
    instance->m_unhintedZone.release();
    instance->m_scan.release();
    outlineSinkRelease(&instance->m_sink);
    fontDelete(instance->m_memory, instance);
}

// Accepts 0 to 2; another value is reported and leaves the current kind in place.
void FontInstance::setRenderKind(FontStatus* status, uint32_t kind) {
    m_status = 0;
    if (kind > 2) {
        setFirstError(status, kBadRenderKind);
        return;
    }
    // `setTransform` compares only the matrix and the sample factor. Going from kind 0 to 1
    // changes neither, so without this mark the old engine mode would stay in use.
    if (kind != m_renderKind) m_setUpForced = true;
    m_renderKind = kind;
}

// Accepts the four low bits. Bit 0 turns on TrueType hinting, while for LCD bitmaps bit 2 skips
// the filter and bit 3 picks the light one.
void FontInstance::setRenderFlags(FontStatus* status, uint32_t flags) {
    m_status = 0;
    if (flags >= 16) {
        setFirstError(status, kBadRenderFlags);
        return;
    }
    if (flags != m_renderFlags) m_setUpForced = true;
    m_renderFlags = flags;
}

// Accepts 0 to 3, where 0 leaves the choice to `getOutline`. The format concerns the sink alone,
// so the engine set-up need not be forced.
void FontInstance::setOutlineFormat(FontStatus* status, uint32_t format) {
    m_status = 0;
    if (format >= 4) {
        setFirstError(status, kBadOutlineFormat);
        return;
    }
    m_outlineFormat = format;
}

uint32_t FontInstance::glyphCount() const {
    if (m_kind == FontEngineKind::Cff) return m_cff ? cffRendererGlyphCount(*m_cff) : 0;
    return m_kind == FontEngineKind::TrueType ? m_maxp.numGlyphs : 0;
}

bool FontInstance::transformInRange(const GlyphRequest& request) {
    bool inRange = within(request.a, kMostScale) && within(request.b, kMostScale) &&
                   within(request.c, kMostScale) && within(request.d, kMostScale) &&
                   within(request.tx, kMostTranslation) && within(request.ty, kMostTranslation);
    if (!inRange) setFirstError(&m_status, kTransformOutOfRange);
    return inRange;
}

// Prepares everything that depends on the matrix but not on the glyph, and returns early when
// nothing relevant changed. It reports through `m_status`, which `runGlyph` checks right after.
void FontInstance::setTransform(uint32_t glyph, const GlyphRequest& request, uint32_t sampleFactor) {
    // Tested ahead of the early return, since a new glyph index can be out of range under an
    // unchanged transform.
    if (glyph >= m_maxp.numGlyphs) {
        setFirstError(&m_status, kGlyphOutOfRange);
        return;
    }
    int32_t transform[4] = {request.a, request.b, request.c, request.d};
    bool same = !m_setUpForced && sampleFactor == m_sampleFactor;
    // The translation is left out of the comparison because it is added after scaling, so glyphs
    // at different positions share one set-up. The forced mark starts out true, which keeps the
    // zeroed initial matrix from matching.
    for (int i = 0; i < 4; ++i) same = same && transform[i] == m_transform[i];
    if (same) return;
    // The per-instance set-up: the engine's mode and the face's limits.
    TtEngineMode mode;
    TtEngineKey key;
    if (!ttChooseEngineMode(m_renderKind, mode) || ttOpenEngineKey(m_font, key) != kTtOk) {
        setFirstError(&m_status, kSetUpFailed);
        // The cached matrix still belongs to the previous set-up, so the next call must not take
        // it for a match.
        m_setUpForced = true;
        return;
    }
    for (int i = 0; i < 4; ++i) m_transform[i] = transform[i];
    m_sampleFactor = sampleFactor;
    m_decomposed = decomposeTransform(request.a, request.b, request.c, request.d, sampleFactor);
    // The monochrome threshold follows the weight's nominal stem (thousandths of the em)
    // at the pixel size: thin stems at small sizes take a lower threshold.
    int32_t weight = weightClass(m_font);
    int64_t stem = weight >= 50 && weight <= 350 ? 50 : weight >= 650 && weight <= 950 ? 110 : 75;
    int64_t pixels = std::max<int64_t>(m_decomposed.yScale, 4 << 16);
    // Half the stem's width in pixels times 255, rounded to an integer. A stem of 75 at 12 pixels
    // gives 255·0.075·12/2 = 114.75, hence 115; at 14 pixels 133.9 is cut to 128. Sizes under 4
    // pixels count as 4.
    int64_t threshold = (255 * stem * pixels / 1000 / 2 + 0x8000) >> 16;
    m_monoThreshold = static_cast<uint32_t>(std::min<int64_t>(128, threshold));
    m_setUpForced = false;
    m_engineMode = mode.mode;
    m_oversamplingX = mode.oversamplingX;
    // Hinting: the engine is set up afresh for every transform (fpgm included); `prep`
    // runs before the first glyph of it.
    m_hintingReady = false;
    m_hintScaleX = std::abs(m_decomposed.xScale);
    // The larger entry of the y column becomes the engine's y scale; `runTrueTypeGlyph` makes up
    // the difference with ratios. Both scales are needed for unhinted loading too, so they are set
    // before the flag test.
    m_hintScaleY = std::max(std::abs(m_decomposed.shear), std::abs(m_decomposed.yScale));
    if (!(m_renderFlags & 1)) return;
    // Rounds to whole pixels per em: 12.4 becomes 12 and 12.5 becomes 13. The rounded scales also
    // serve a glyph that later falls back to unhinted.
    if (key.integerPpem) {
        m_hintScaleX = (m_hintScaleX + 0x8000) & ~0xFFFF;
        m_hintScaleY = (m_hintScaleY + 0x8000) & ~0xFFFF;
    }
    // The engine object is allocated once and opened again for each new set-up. If it cannot be
    // had or opened, no error is recorded here: `m_hintingReady` stays false and glyphs are loaded
    // unhinted until the next set-up.
    if (!m_hinting) m_hinting = fontNew<TtHintingEngine>(m_memory);
    if (!m_hinting || !ttHintingOpen(*m_hinting, m_memory, m_font, m_maxp, mode.mode, mode.oversamplingX,
                                     mode.oversamplingY))
        return;
    ttHintingSetScale(*m_hinting, m_hintScaleX, m_hintScaleY, m_decomposed.rotation[1] != 0);
    m_hintingReady = true;
}

// Loads the glyph unhinted at the decomposed scales, maps it through the engine matrix
// and the residual rotation, moves its horizontal origin to the request's fractional
// origin and emits it.
int32_t FontInstance::runTrueTypeGlyph(uint32_t glyph, const GlyphRequest& request, PathSlots* sink,
                                       FontPoint& advance) {
    const DecomposedTransform& t = m_decomposed;
    TtGlyphLoader loader;
    loader.font = m_font;
    loader.maxp = m_maxp;
    loader.status = &m_status;
    // The engine matrix (xScale, 0, shear, yScale): its larger column entries are the
    // axis scales, and what is left of it is applied after scaling.
    int32_t scaleX = m_hintScaleX;
    int32_t scaleY = m_hintScaleY;
    // An em size of zero is replaced by 1 so that the scale never has a zero denominator.
    loader.x = {scaleX, m_font->unitsPerEm ? m_font->unitsPerEm : 1};
    loader.y = {scaleY, loader.x.unitsPerEm};
    bool hinted = m_hintingReady && ttHintingPrepareGlyph(*m_hinting);
    int32_t result = kTtOk;
    if (hinted) {
        // Drops what the previous glyph's program left in the flags, so that the
        // moved-on-plain-axis test below speaks of this glyph alone.
        m_hinting->instance.resultFlags &= kTtGridFitOff;
        loader.hinting = m_hinting;
        result = ttLoadGlyphZone(loader, glyph, m_zone);
        // A failed program, or in the anti-aliased mode a program that positioned
        // nothing along the plain axis, leaves the glyph unhinted.
        bool plainAxisUntouched = m_engineMode == 7 && m_zone.hadInstructions &&
                                  !(m_hinting->instance.resultFlags & kTtMovedOnPlainAxis);
        if (result != kTtOk || plainAxisUntouched) hinted = false;
        // Detached so that the loads below, the fallback and the refit target, come out unhinted.
        loader.hinting = nullptr;
    }
    // Overwrites both the zone and the result of a rejected hinted load, so a failing glyph
    // program alone does not fail the glyph.
    if (!hinted) result = ttLoadGlyphZone(loader, glyph, m_zone);
    if (result != kTtOk) return result;
    // The refit pairs points by index, hence the equal counts. If the second load fails, the
    // hinted outline is used as it is.
    if (hinted && m_engineMode == 7 && ttLoadGlyphZone(loader, glyph, m_unhintedZone) == kTtOk &&
        m_unhintedZone.points.count == m_zone.points.count) {
        // Along the oversampled axis the hinted outline is fitted back to the unhinted one.
        ttRefitToUnhinted(m_zone.points.data, m_unhintedZone.points.data, m_zone.points.count,
                          m_oversamplingX != 1);
    }
    bool upright = t.shear == 0;
    // What the engine's y scale left out: with shear 20 and yScale 10 the scale is 20, so
    // shearRatio is 1 and yRatio 0.5. A zero scale gives zero ratios instead of a division by
    // zero.
    int32_t shearRatio = upright || scaleY == 0 ? 0 : fixDiv16(t.shear, scaleY);
    int32_t yRatio = scaleY == 0 ? 0 : fixDiv16(t.yScale, scaleY);
    const int32_t* r = t.rotation;
    auto toDevice = [&](FontPoint p) {
        // 26.6 to 16.16, then the rest of the engine matrix, then the rotation.
        int32_t x = shiftUpSaturated(p.x, 10), y = shiftUpSaturated(p.y, 10);
        // x has to be computed first, as it needs y before `yRatio` is applied to it.
        if (!upright)
            x = addSaturated(x, fixedProductSaturated(y, shearRatio)), y = fixedProductSaturated(y, yRatio);
        return FontPoint{addSaturated(fixedProductSaturated(x, r[0]), fixedProductSaturated(y, r[2])),
                         addSaturated(fixedProductSaturated(x, r[1]), fixedProductSaturated(y, r[3]))};
    };
    // The first two phantom points mark the glyph's origin and the end of its advance. Sent
    // through the same mapping as the outline, they give the shift and an advance that follows the
    // rotation.
    FontPoint origin = toDevice(m_zone.phantom[0]);
    FontPoint end = toDevice(m_zone.phantom[1]);
    int32_t dx = subSaturated(request.tx & 0xFFFF, origin.x),
            dy = subSaturated(request.ty & 0xFFFF, origin.y);
    if (hinted) {
        // A hinted glyph lands on whole pixels: both ways upright in mode 0, only
        // vertically in the anti-aliased mode.
        auto whole = [](int32_t v) { return static_cast<int32_t>((int64_t{v} + 0x8000) & ~int64_t{0xFFFF}); };
        // Rounding the shift rather than the points keeps the grid-fitted shape intact. After a
        // quarter turn (a = 0) the glyph's vertical axis lies along device x, so mode 7 rounds dx
        // instead of dy; at other angles neither is rounded.
        bool roundX = request.a == 0 || (m_engineMode != 7 && request.b == 0);
        bool roundY = request.b == 0 || (m_engineMode != 7 && request.a == 0);
        if (roundX) dx = whole(dx);
        if (roundY) dy = whole(dy);
    }
    for (uint32_t i = 0; i < m_zone.points.count; ++i) {
        FontPoint p = toDevice(m_zone.points[i]);
        m_zone.points[i] = {addSaturated(p.x, dx), addSaturated(p.y, dy)};
    }
    // A difference of two mapped points, so neither the origin's fraction nor the rounding of the
    // shift enters into it.
    advance = {subSaturated(end.x, origin.x), subSaturated(end.y, origin.y)};
    ttEmitContours(m_zone.points.data, m_zone.onCurve.data, m_zone.contourEnds.data, m_zone.contourEnds.count,
                   sink, nullptr);
    return kTtOk;
}

bool FontInstance::runGlyph(uint32_t glyph, const GlyphRequest& request, uint32_t sampleFactor,
                            PathSlots* sink, bool bitmap, FontPoint& advance) {
    if (m_kind == FontEngineKind::Cff) {
        int32_t transform[4] = {request.a, request.b, request.c, request.d};
        FontPoint origin{request.tx, request.ty};
        if (cffRenderGlyph(*m_cff, glyph, transform, sampleFactor, origin, m_renderFlags, false, sink, bitmap,
                           advance)) {
            // Darkened outward for the other winding: again, offset the other way.
            if (bitmap)
                m_scan.reset();
            else
                outlineSinkInit(&m_sink, m_sink.outline, m_sinkMode, m_memory, &m_status);
            cffRenderGlyph(*m_cff, glyph, transform, sampleFactor, origin, m_renderFlags, true, sink, bitmap,
                           advance);
        }
        // Copied so that `renderGlyph` reads one threshold whichever engine ran.
        m_monoThreshold = m_cff->monoThreshold;
        return m_status == 0;
    }
    setTransform(glyph, request, sampleFactor);
    if (m_status) return false;
    int32_t result = runTrueTypeGlyph(glyph, request, sink, advance);
    // The loader writes to `m_status` as well; a code it has already stored there is kept over
    // this more general one.
    if (result != kTtOk) setFirstError(&m_status, engineErrorCode(result));
    return m_status == 0;
}

void FontInstance::getOutline(FontStatus* status, uint32_t glyph, const GlyphRequest& request,
                              Outline& outline) {
    m_status = 0;
    auto fail = [&] {
        outline.moves = outline.lines = outline.quads = outline.cubics = outline.wordCount = 0;
        outline.box = FontBox{0, 0, 0, 0};
        outline.advance = {request.tx, request.ty};
        setFirstError(status, m_status);
    };
    if (!transformInRange(request)) return fail();
    uint32_t ownFormat = m_kind == FontEngineKind::Cff ? 2 : 1;
    // A requested format wins; with 0 the outline keeps the engine's own, 2 for CFF and 1 for
    // TrueType.
    m_sinkMode = m_outlineFormat ? m_outlineFormat : ownFormat;
    outlineSinkInit(&m_sink, &outline, m_sinkMode, m_memory, &m_status);
    FontPoint advance;
    // Glyph indices are 16 bits wide, so higher bits are dropped: 0x10003 is taken as glyph 3.
    if (!runGlyph(glyph & 0xFFFF, request, 1, &m_sink.slots, false, advance)) return fail();
    outlineSinkFinish(&m_sink, m_client, &outline);
    // Finishing the sink can still fail after the glyph itself succeeded, so the status is checked
    // once more before the results count.
    if (m_status) return fail();
    if (outline.box.isEmpty()) outline.box = FontBox{0, 0, 0, 0};
    // The advance is reported as a position: an origin at 10.0 and a width of 6.5 give 16.5. A
    // failed call reports the origin itself.
    outline.advance = {addSaturated(request.tx, advance.x), addSaturated(request.ty, advance.y)};
}

void FontInstance::renderGlyph(FontStatus* status, uint32_t glyph, const GlyphRequest& request,
                               GlyphBitmap& bitmap) {
    m_status = 0;
    // Clears the dimensions but keeps `buffer` and `capacity`, so the caller still holds its
    // memory and can pass the bitmap in again.
    auto fail = [&] {
        bitmap.width = bitmap.height = bitmap.left = bitmap.top = bitmap.rowBytes = 0;
        bitmap.advance = {request.tx, request.ty};
        setFirstError(status, m_status);
    };
    if (!transformInRange(request)) return fail();
    uint32_t sampleFactor = m_renderKind == 2 ? 3 : 1;
    // Only the fractions of the origin go to the engine, x in samples.
    GlyphRequest fractional = request;
    fractional.tx = static_cast<int32_t>((request.tx & 0xFFFF) * sampleFactor) & 0x7FFFFFFF;
    fractional.ty = request.ty & 0xFFFF;
    m_scan.reset();
    FontPoint advance;
    if (!runGlyph(glyph & 0xFFFF, fractional, sampleFactor, &m_scan.slots, true, advance)) return fail();
    m_scan.finish();
    // The bounds are settled before the samples are counted, so the buffer is sized for the final
    // box.
    m_scan.adjustBounds(m_renderKind, m_renderFlags);
    uint64_t samples = m_scan.sampleCount();
    // Checked before the buffer grows; it also guarantees that the count fits the 32-bit
    // `capacity` below.
    if (samples > kMostSamples) setFirstError(&m_status, kBitmapTooLarge);
    if (m_status) return fail();
    // A buffer that is large enough is reused and never shrunk. When growing fails, or there is no
    // client allocator, the old buffer and capacity stay in the bitmap.
    if (samples > bitmap.capacity) {
        void* grown =
            m_client ? m_client->realloc(m_client, bitmap.buffer, static_cast<size_t>(samples), m_scan.bounds)
                     : nullptr;
        if (!grown) {
            setFirstError(&m_status, kBitmapNoBuffer);
            return fail();
        }
        bitmap.buffer = static_cast<uint8_t*>(grown);
        bitmap.capacity = static_cast<uint32_t>(samples);
    }
    m_scan.fill(bitmap);
    if (m_status) return fail();
    bitmap.width = m_scan.bounds[2] - m_scan.bounds[0];
    bitmap.height = m_scan.bounds[3] - m_scan.bounds[1];
    bitmap.left = m_scan.bounds[0];
    bitmap.top = m_scan.bounds[1];
    bitmap.rowBytes = bitmap.width;
    // The filters run while `width` still counts samples. Afterwards 30 samples become 10 pixels,
    // but `rowBytes` stays 30 because each pixel keeps three bytes.
    if (m_renderKind == 2) {
        if (!(m_renderFlags & 4)) {
            if (m_renderFlags & 8)
                lcdFilterLight(bitmap);
            else
                lcdFilterNormal(bitmap);
        }
        bitmap.width /= 3;
        bitmap.left /= 3;
        // Adding 2 rounds a positive advance up to the next 1/65536 pixel: 4 units give 2, while
        // 30.0 samples give exactly 10.0 pixels. The sum is 64 bits wide so that it cannot
        // overflow.
        advance.x = static_cast<int32_t>((int64_t{advance.x} + 2) / 3);
    }
    // Puts back the whole pixels held out of the engine, and only after the division above, since
    // they are pixels and not samples. The shift rounds down to match the mask: an origin of -0.25
    // is -1 here and 0.75 there.
    bitmap.left += request.tx >> 16;
    bitmap.top += request.ty >> 16;
    bitmap.advance = {addSaturated(request.tx, advance.x), addSaturated(request.ty, advance.y)};
    if (m_renderKind == 0) {
        // Packs in place, reading and writing the same buffer, so the 8-bit coverage is gone
        // afterwards. Rows shrink to whole bytes: 10 pixels take 2.
        coverageToMono(bitmap.buffer, bitmap.width, bitmap.height, bitmap.buffer, m_monoThreshold);
        bitmap.rowBytes = (bitmap.width + 7) / 8;
    }
}

}  // namespace coreplayer
