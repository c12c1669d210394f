/*
 * Turns the data of a shape or morph into colours, line styles and mapped edges, one record at a
 * time. `getStyles` or `getMorphStyles` comes first: it fills one-based style arrays and sets the
 * bit widths with which `getEdge` reads style indices. `getEdge` then moves the current point,
 * changes the indices and reads replacement styles where a record brings them. Colours hang in a
 * linked list apart from the arrays, so they outlive an array that is replaced. Fill matrices are
 * composed with the object's matrix and inverted, since fills sample from device space back to
 * their own. Failures end up in the sticky overrun flag of the base parser.
 */
#include "display/swf/SShapeParser.h"

#include "display/node/Scale9Mapping.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "base/geom/CoordinateUnits.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "render/soft/fills/BitmapFill.h"
#include "render/soft/fills/MorphInterpolation.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/RasterContext.h"

namespace coreplayer {

using render::RColor;
using Zunder::CURVE;
using Zunder::MATRIX;
using Zunder::SPOINT;

namespace {

// The gradient bit is tested before the bitmap bit. The radial and focal types are compared as
// whole values, and other types with the gradient bit count as linear.
constexpr uint8_t kGradientBit = 0x10;
constexpr uint8_t kBitmapBit = 0x40;
constexpr uint8_t kRadialGradient = 0x12;
constexpr uint8_t kFocalGradient = 0x13;

// LINESTYLE2 flag bits.
constexpr uint16_t kJoinBits = 0x30;
// This value of the two join bits alone brings a miter word in the stream, so both bits must be
// compared; testing one would misplace the reads after it.
constexpr uint16_t kMiterJoin = 0x20;
constexpr uint16_t kHasFill = 0x08;
constexpr uint16_t kNoHorizontalScale = 0x04;
constexpr uint16_t kNoVerticalScale = 0x02;

// The gradient square spans -16384..16384 twips; its translation is kept scaled so the
// composed matrix keeps sub-twip precision.
MATRIX scaledTranslation(const MATRIX& m, int32_t factor) {
    MATRIX out = m;
    // The product is formed in 64 bits but stored in 32, so at factor 256 a translation has to
    // stay within about 8.3 million either way.
    out.tx = int32_t(int64_t(m.tx) * factor);
    out.ty = int32_t(int64_t(m.ty) * factor);
    return out;
}

// A matrix in double precision, for mappings whose inverse must keep sub-pixel
// translations.
struct Affine {
    // A point maps as x' = a*x + c*y + tx and y' = b*x + d*y + ty.
    double a, b, c, d, tx, ty;

    static Affine of(const MATRIX& m) {
        return {m.getA(), m.getB(), m.getC(), m.getD(), double(m.tx), double(m.ty)};
    }
    // The mapping p -> next(this(p)).
    Affine then(const Affine& next) const {
        // The order matters: scaling by 2 and then moving by 10 gives a translation of 10, while
        // moving first gives 20.
        return {next.a * a + next.c * b,
                next.b * a + next.d * b,
                next.a * c + next.c * d,
                next.b * c + next.d * d,
                next.a * tx + next.c * ty + next.tx,
                next.b * tx + next.d * ty + next.ty};
    }
    Affine inverted() const {
        const double det = a * d - b * c;
        // A mapping that cannot be inverted gives all zeros, which sends each device point to the
        // origin.
        if (det == 0 || !std::isfinite(det)) return {0, 0, 0, 0, 0, 0};
        const Affine out{d / det, -b / det, -c / det, a / det, 0, 0};
        // The inverse translation is the negated original passed through the inverted linear part:
        // scale 2 with translation 10 gives scale 0.5 with translation -5.
        return {out.a, out.b, out.c, out.d, -(out.a * tx + out.c * ty), -(out.b * tx + out.d * ty)};
    }
};

}  // namespace

// The bitmap's matrix maps its pixels to shape twips; composed with the object's (and
// the extra matrix, before or after it as for gradients) and the anti-aliasing scale
// divided out, it maps bitmap pixels to device pixels. The inverse is kept in 16.16 for
// the walk; a singular mapping samples the bitmap's first pixel everywhere.
void setBitmapFillInverse(render::BitmapFillData& fill, const MATRIX* extra, uint32_t flags,
                          const MATRIX& toDevice, const render::RasterContext* rasterContext) {
    Affine composed = Affine::of(fill.matrix);
    // Bit 0 of `flags` puts the extra matrix after the device matrix; when it is clear, the extra
    // matrix sits between the fill and the device matrix.
    if (extra && !(flags & 1)) composed = composed.then(Affine::of(*extra));
    composed = composed.then(Affine::of(toDevice));
    if (extra && (flags & 1)) composed = composed.then(Affine::of(*extra));
    const double scale = rasterContext && rasterContext->aaScale > 1 ? 1.0 / rasterContext->aaScale : 1.0;
    composed = composed.then(Affine{scale, 0, 0, scale, 0, 0});
    const Affine inverse = composed.inverted();
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined. A value of 1.5 becomes 98304.
    auto fixed = [](double v) {
        return int32_t(std::clamp(std::nearbyint(v * 65536.0), double(INT32_MIN), double(INT32_MAX)));
    };
    MATRIX& out = fill.inverse;
    out.setFixedIdentity();
    out._fixed = {fixed(inverse.a), fixed(inverse.b), fixed(inverse.c), fixed(inverse.d)};
    // The translation is in 16.16 here too, unlike the matrices read from the stream, whose
    // translation is in whole units.
    out.tx = fixed(inverse.tx);
    out.ty = fixed(inverse.ty);
}

SShapeParser::SShapeParser(ScriptPlayer* owner, DisplayList* list, int32_t startPos, int32_t length,
                           const MATRIX& matrix)
    : movie(owner), displayList(list), player(owner->player), objectMatrix(matrix) {
    if (displayList && displayList->stageSurface)
        m_antialiasScale = displayList->stageSurface->antialiasScale;
    const SParser& source = movie->parser;
    // A bad start position leaves the parser without a buffer and with the overrun flag set, so
    // later reads yield zeros and `getEdge` returns the end record at once.
    if (!source.buffer || startPos < 0 || startPos > source.bufferLength()) {
        player->signalResourceLimitHit();
        overrun = 1;
        return;
    }
    // The last argument is an end position, hence the sum. It is formed in 64 bits and cut to the
    // movie's buffer, and the parser holds its own reference to that buffer.
    attachShared(source, startPos,
                 int32_t(std::min<int64_t>(int64_t(startPos) + length, source.bufferLength())));
    // The first edge takes its start from this point, so it must be mapped even when no move
    // record comes first.
    lastDevicePoint = toDevice(currentPoint);
}

SShapeParser::~SShapeParser() {
    freeHeapArrays();
    // Just the parser's own list is deleted; colours linked into another list through `colourList`
    // stay with that list. The head moves on before the delete because the link lies inside the
    // colour.
    while (RColor* colour = m_ownColours) {
        m_ownColours = colour->nextInShape;
        delete colour;
    }
}

void SShapeParser::freeHeapArrays() {
    // Just the arrays go, not the colours they point to. Returning to the inline arrays keeps both
    // pointers usable and makes a second call harmless.
    if (m_fills != m_inlineFills) delete[] m_fills;
    if (m_lines != m_inlineLines) delete[] m_lines;
    m_fills = m_inlineFills;
    m_lines = m_inlineLines;
}

SPOINT SShapeParser::toDevice(SPOINT twips) const {
    return m_pointsInTwips ? twips : mapPoint(twips);
}

SPOINT SShapeParser::mapPoint(SPOINT twips) const {
    SPOINT out;
    // Nine-slice scaling takes the place of the object matrix; the two are not applied one after
    // the other.
    if (scale9)
        scale9->mapPoint(twips, out);
    else
        objectMatrix.transformPoint(twips, out);
    return out;
}

uint32_t SShapeParser::getColor() {
    return SParser::getColor(hasAlpha);
}

RColor* SShapeParser::newColour(int32_t number) {
    RColor* colour = new (std::nothrow) RColor();
    if (!colour) return nullptr;
    // The order keeps 16 bits, so number 65537 is stored as 1.
    colour->order = uint32_t(number) & 0xFFFF;
    colour->context = rasterContext;
    // The colour joins the front of the list before its style is read, so a failure halfway still
    // leaves it with an owner.
    colour->nextInShape = *colourList;
    *colourList = colour;
    return colour;
}

// Reads the fill arrays, the line arrays and the two index widths. Counts given in the
// byte use the inline arrays; larger ones get heap arrays of count + 1 entries.
bool SShapeParser::getStyles() {
    return readStyleArrays(false);
}

bool SShapeParser::getMorphStyles() {
    return readStyleArrays(true);
}

bool SShapeParser::readStyleArrays(bool morph) {
    // After a style-change record the cursor may be up to four bytes ahead of the bits used. The
    // unused bytes go back and the rest of the begun byte is dropped, as the counts start on a
    // byte boundary.
    unreadBufferedBytes();
    initBits();
    int32_t count = getByte();
    const bool extended = count == 0xFF;
    // A count byte of 0xFF is followed by a 16-bit count, raised to 255 if smaller. The bounds are
    // tested before the count sizes an allocation.
    if (extended) count = std::max<int32_t>(getWord(), 255);
    if (!withinData()) return false;
    freeHeapArrays();
    if (extended) {
        m_fills = new (std::nothrow) RColor*[size_t(count) + 1]();
        if (!m_fills) {
            m_fills = m_inlineFills;
            return false;
        }
    }
    m_fillCount = 0;
    m_lineCount = 0;
    // Slot 0 stands for no fill, so the index 0 of a record needs no special case.
    m_fills[0] = nullptr;
    for (int32_t i = 1; i <= count; ++i) {
        RColor* colour = newColour(colorBase + i);
        if (!colour) return false;
        m_fills[i] = colour;
        // The count grows with each colour, so after an early return it covers only slots that
        // hold one.
        m_fillCount = i;
        if (!(morph ? readMorphFillStyle(colour) : readFillStyle(colour))) return false;
        // With nine-slice scaling the fills are set aside, as their matrices cannot come from the
        // object matrix alone; otherwise they are made ready at once.
        if (prepareColours && scale9)
            m_gridFills.push_back(colour);
        else if (prepareColours)
            buildFillMatrix(colour, true, nullptr, 0);
    }
    if (!readLineStyles(morph)) return false;
    // Drops the bits a matrix may have left over, so that the two widths are read from a fresh
    // byte.
    initBits();
    fillBits = int32_t(getBits(4));
    lineBits = int32_t(getBits(4));
    // The old indices referred to the replaced arrays, so they fall back to no style.
    currentFill0 = currentFill1 = currentLine = 0;
    return withinData();
}

bool SShapeParser::readLineStyles(bool morph) {
    int32_t count = getByte();
    // The inline array serves counts up to 127. `m_lines` already points to it here, because
    // `readStyleArrays` has released any heap array.
    bool onHeap = count >= 128;
    if (count == 0xFF) count = std::max<int32_t>(getWord(), 128);
    if (!withinData()) return false;
    if (onHeap) {
        m_lines = new (std::nothrow) LineStyle[size_t(count) + 1]();
        if (!m_lines) {
            m_lines = m_inlineLines;
            return false;
        }
    }
    m_lines[0] = LineStyle{};
    for (int32_t i = 1; i <= count; ++i) {
        // Line numbers go on after the fills: with a base of 0 and three fills, the first line is
        // number 4.
        RColor* colour = newColour(colorBase + m_fillCount + i);
        if (!colour) return false;
        LineStyle& style = m_lines[i];
        style = LineStyle{};
        style.colour = colour;
        m_lineCount = i;
        int32_t width = getWord();
        if (morph) width = render::interpolateInteger(width, getWord(), morphRatio);
        bool hasFill = false;
        if (lineStyleVersion != 0) {
            uint16_t styleFlags;
            if (lineStyleVersion & 1) {
                const uint16_t byte = getByte();
                // In the one-byte form bits 6 and 7 are copied to bits 8 and 9, so one cap style
                // serves both ends of the line: 0x80 becomes 0x280.
                styleFlags = uint16_t(byte | ((byte & 0xC0) << 2));
            } else {
                // The low byte is read in its own statement because the operands of one expression
                // have no fixed order.
                const uint16_t low = getByte();
                styleFlags = uint16_t(low | (getByte() << 8));
            }
            style.flags = styleFlags;
            if ((styleFlags & kJoinBits) == kMiterJoin)
                style.miterFactor = std::max<uint16_t>(getWord(), 256);
            hasFill = styleFlags & kHasFill;
        }
        // The width is worked out only now because it depends on the scaling flags read after it.
        style.width = uint16_t(std::clamp(lineWidthFor(width, style.flags), 0, 0xFFFF));
        if (hasFill) {
            if (!(morph ? readMorphFillStyle(colour) : readFillStyle(colour))) return false;
            if (prepareColours && scale9)
                m_gridFills.push_back(colour);
            else if (prepareColours)
                buildFillMatrix(colour, true, nullptr, 0);
        } else {
            // Lines with flags and morph lines carry alpha in any case; plain ones follow the
            // shape's own setting. For a morph the end colour comes right after the start colour.
            uint32_t argb = lineStyleVersion != 0 || morph ? SParser::getColor(true) : getColor();
            if (morph) argb = render::interpolateSRGB(argb, SParser::getColor(true), morphRatio);
            colour->setKind(RColor::kSolid);
            colour->setSolid(&colorTransform, int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF),
                             int(argb & 0xFF), int(argb >> 24));
            if (prepareColours && rasterContext) colour->buildCache(rasterContext);
        }
        if (!withinData()) return false;
    }
    return true;
}

// A line that scales on neither axis keeps its width in device pixels; one that scales
// on one axis takes that axis's component of the mapped width.
int32_t SShapeParser::lineWidthFor(int32_t width, uint16_t styleFlags) const {
    const bool noHorizontal = styleFlags & kNoHorizontalScale, noVertical = styleFlags & kNoVerticalScale;
    // With 20 twips to a pixel, a width of 40 at an anti-aliasing scale of 4 gives 8. The minimum
    // of 1 keeps thin lines from vanishing.
    if (lineStyleVersion != 0 && noHorizontal && noVertical)
        return std::max(width * m_antialiasScale / kTwipsPerPixel, 1);
    if (lineStyleVersion != 0 && (noHorizontal || noVertical)) {
        SPOINT mapped;
        // The width is mapped as a distance, so the translation has no part in it. When horizontal
        // scaling is off, the vertical component is the one taken.
        objectMatrix.deltaTransformPoint(SPOINT{width, width}, mapped);
        const int32_t component = noHorizontal ? mapped.y : mapped.x;
        return std::max(std::abs(component), 1);
    }
    return scale9 ? scale9->transformLength(width) : objectMatrix.transformLength(width);
}

void setGradientFillColour(RColor* colour, const Zunder::ColorTransform& colorTransform, bool linear,
                           uint8_t spreadAndInterpolation, int32_t focal, const MATRIX& gradientMatrix,
                           const render::GradientRecord& record) {
    colour->setGradient(&colorTransform, linear, spreadAndInterpolation, focal, gradientMatrix, record);
    // A multiplier below 256, which is 1.0, or a negative offset can make opaque stops
    // translucent, so the colour has to be blended.
    if (colorTransform.flags != 0 && (colorTransform.pairs[Zunder::ColorTransform::kAlpha].multiplier < 256 ||
                                      colorTransform.pairs[Zunder::ColorTransform::kAlpha].offset < 0))
        colour->blendMode = 1;
}

void SShapeParser::setGradientFill(RColor* colour, uint8_t type, uint8_t header, const MATRIX& gradientMatrix,
                                   const render::GradientRecord& record, int32_t focal) {
    // Moves the spread from the header's top two bits to bits 2 and 3 and the interpolation to
    // bits 0 and 1: header 0x52 gives 5, and its low four bits mean two stops.
    // `setGradientFillInverse` unpacks the spread from the same place.
    const uint8_t spreadAndInterpolation = uint8_t(((header >> 6) & 3) << 2 | ((header >> 4) & 3));
    const bool linear = type != kRadialGradient && type != kFocalGradient;
    setGradientFillColour(colour, colorTransform, linear, spreadAndInterpolation, focal, gradientMatrix,
                          record);
}

// The fill of a bitmap that cannot be drawn: an unknown character, or one whose image
// does not decode.
void SShapeParser::setMissingBitmapFill(RColor* colour) {
    colour->setKind(RColor::kSolid);
    // No colour transform is passed, so the substitute colour is not tinted with the object.
    colour->setSolid(nullptr, (kMissingBitmapColour >> 16) & 0xFF, (kMissingBitmapColour >> 8) & 0xFF,
                     kMissingBitmapColour & 0xFF, kMissingBitmapColour >> 24);
    // The bitmap may be missing because the player was stopped while looking for it; the flag then
    // ends the parse instead of continuing with substitutes.
    if (player->isAborted()) overrun = 1;
}

// Fill types 0x40-0x43: bit 0 clips the bitmap, bit 1 asks for no smoothing.
void SShapeParser::setBitmapFill(RColor* colour, uint8_t type, uint16_t id, const MATRIX& bitmapMatrix) {
    render::SBitmapCore* bitmap = movie ? movie->bitmapForFill(id) : nullptr;
    if (!bitmap) return setMissingBitmapFill(colour);
    // Only fills that got a bitmap are recorded, not the substitutes.
    if (bitmapFillIds) bitmapFillIds->emplace_back(colour, id);
    // Type 0x43 is clipped and unsmoothed unless smoothing is forced; type 0x40 is unclipped and
    // smoothed.
    const bool smoothed = !(type & 2) || forceSmoothing;
    colour->setBitmap(&colorTransform, bitmap, bitmapMatrix, (type & 1) != 0, smoothed);
}

void SShapeParser::setSolidFill(RColor* colour, uint32_t argb) {
    colour->setKind(RColor::kSolid);
    colour->setSolid(&colorTransform, int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF),
                     int(argb >> 24));
}

bool SShapeParser::readFillStyle(RColor* colour) {
    const uint8_t type = getByte();
    if (!withinData()) return false;
    if (type & kGradientBit) {
        MATRIX gradientMatrix;
        // The matrix reader ends on a byte boundary, which the header byte needs.
        getMatrix(gradientMatrix);
        const uint8_t header = getByte();
        render::GradientRecord record;
        record.count = uint8_t(std::min(header & 0x0F, 15));
        for (int stop = 0; stop < (header & 0x0F); ++stop) {
            const uint8_t ratio = getByte();
            const uint32_t argb = getColor();
            if (stop < 16) {
                record.ratio[stop] = ratio;
                record.colour[stop] = argb;
            }
        }
        int32_t focal = 0;
        // Only the focal type carries this signed word; reading it for others would eat into the
        // next style.
        if (type == kFocalGradient) focal = int16_t(getWord());
        // The colour is set only from a complete record; a gradient cut short leaves it without
        // one.
        if (!withinData()) return false;
        setGradientFill(colour, type, header, gradientMatrix, record, focal);
        return true;
    }
    if (type & kBitmapBit) {
        const uint16_t id = getWord();
        MATRIX bitmapMatrix;
        getMatrix(bitmapMatrix);
        if (!withinData()) return false;
        setBitmapFill(colour, type, id, bitmapMatrix);
        // Tested again because setting the bitmap can itself raise the flag when the player is
        // aborted.
        return withinData();
    }
    if (type != 0) {
        // The length of an unknown style cannot be told, so nothing after it could be read in
        // step.
        overrun = 1;
        return false;
    }
    setSolidFill(colour, getColor());
    return withinData();
}

// Every value of a morph fill is read as a start and an end and blended at the ratio.
// A type that is neither gradient nor bitmap is read as solid.
bool SShapeParser::readMorphFillStyle(RColor* colour) {
    const uint8_t type = getByte();
    if (!withinData()) return false;
    if (type & kGradientBit) {
        MATRIX startMatrix, endMatrix, gradientMatrix;
        getMatrix(startMatrix);
        getMatrix(endMatrix);
        render::interpolateMatrix(startMatrix, endMatrix, morphRatio, gradientMatrix, player);
        const uint8_t header = getByte();
        render::GradientRecord record;
        record.count = uint8_t(std::min(header & 0x0F, 15));
        for (int stop = 0; stop < (header & 0x0F); ++stop) {
            const int32_t startRatio = getByte();
            // Morph colours have alpha whatever `hasAlpha` says, so the base reader is called
            // directly.
            const uint32_t startColour = SParser::getColor(true);
            const int32_t endRatio = getByte();
            const uint32_t endColour = SParser::getColor(true);
            record.ratio[stop] = uint8_t(render::interpolateInteger(startRatio, endRatio, morphRatio));
            record.colour[stop] = render::interpolateSRGB(startColour, endColour, morphRatio);
        }
        int32_t focal = 0;
        if (type == kFocalGradient) {
            // The start is read in its own statement, since two reads in one argument list could
            // run in either order.
            const int32_t startFocal = int16_t(getWord());
            focal = render::interpolateInteger(startFocal, int16_t(getWord()), morphRatio);
        }
        if (!withinData()) return false;
        setGradientFill(colour, type, header, gradientMatrix, record, focal);
        return true;
    }
    if (type & kBitmapBit) {
        const uint16_t id = getWord();
        MATRIX startMatrix, endMatrix, bitmapMatrix;
        getMatrix(startMatrix);
        getMatrix(endMatrix);
        if (!withinData()) return false;
        // Before version 8 a morph's bitmap keeps its start matrix at every ratio.
        if (Zunder::prefersFloatMatrices(player))
            render::interpolateMatrix(startMatrix, endMatrix, morphRatio, bitmapMatrix, player);
        else
            bitmapMatrix = startMatrix;
        setBitmapFill(colour, type, id, bitmapMatrix);
        return withinData();
    }
    const uint32_t startColour = SParser::getColor(true);
    setSolidFill(colour, render::interpolateSRGB(startColour, SParser::getColor(true), morphRatio));
    return withinData();
}

// A gradient's matrix keeps its translation scaled by 256 (255 for reflect and repeat)
// through the composition; the AA scale is divided out and the inverse is what the
// fill samples with.
void setGradientFillInverse(RColor* colour, const MATRIX* extra, uint32_t flags, const MATRIX& toDevice,
                            const render::RasterContext* rasterContext,
                            const Zunder::ContentVersionSource* player) {
    render::GradientFillData& gradient = *colour->gradientData();
    // Only the spreads 1 and 2, reflect and repeat, take the factor 255.
    const uint8_t spread = (gradient.spreadAndInterpolation >> 2) & 3;
    MATRIX fill = scaledTranslation(gradient.matrix, spread == 1 || spread == 2 ? 255 : 256);
    MATRIX object = scaledTranslation(toDevice, 256);
    MATRIX composed;
    // The extra matrix works in the same 256-times units as the object matrix.
    if (extra && !(flags & 1)) {
        MATRIX extraCopy = scaledTranslation(*extra, 256), withExtra;
        // The first matrix passed to `concat` is applied first, so this branch runs fill, extra,
        // object and the other one fill, object, extra.
        MATRIX::concat(fill, extraCopy, withExtra);
        MATRIX::concat(withExtra, object, composed);
    } else {
        MATRIX::concat(fill, object, composed);
        if (extra) {
            MATRIX extraCopy = scaledTranslation(*extra, 256), withExtra;
            MATRIX::concat(composed, extraCopy, withExtra);
            composed = withExtra;
        }
    }
    MATRIX unscaled = composed;
    if (rasterContext) rasterContext->unscaleMatrix(composed, unscaled);
    // The composed matrix replaces the fill's own, so this must run once per colour: a second call
    // would apply the object matrix again. The bitmap counterpart writes only the inverse.
    gradient.matrix = unscaled;
    unscaled.invert(gradient.inverse, player);
}

// Solid colours are only prepared.
void SShapeParser::buildFillMatrix(RColor* colour, bool prepare, const MATRIX* extra, uint32_t flags) {
    if (colour->kind == RColor::kGradient)
        setGradientFillInverse(colour, extra, flags, objectMatrix, rasterContext, player);
    if (colour->kind == RColor::kBitmap) setBitmapInverse(*colour->bitmapData(), extra, flags);
    // The cache is built last, after the inverse is in place; without a raster context this step
    // is skipped.
    if (prepare && rasterContext) colour->buildCache(rasterContext);
}

void SShapeParser::setBitmapInverse(render::BitmapFillData& fill, const MATRIX* extra, uint32_t flags) {
    setBitmapFillInverse(fill, extra, flags, objectMatrix, rasterContext);
}

void SShapeParser::checkStyleIndex(int32_t& index, int32_t count) {
    // The count itself is valid because the arrays are one-based. With three fills an index of 5
    // becomes 0, no style, and outside lenient mode also ends the parse.
    if (index >= 0 && index <= count) return;
    index = 0;
    if (!lenient) overrun = 1;
}

// Style changes are checked against the current arrays; new styles first advance the
// colour numbers past every colour of the old arrays.
int32_t SShapeParser::getEdge(CURVE& out, CURVE* unmapped) {
    // Returns 0 for an edge, the record's flags for a style change, when `out` is left alone, and
    // the end record for the end or a failure, which the overrun flag tells apart.
    if (overrun) return kEndRecord;
    const bool isEdge = getBit();
    if (!isEdge) {
        const uint32_t recordFlags = getBits(5);
        if (recordFlags == 0) {
            withinData();
            return kEndRecord;
        }
        if (overrun) return kEndRecord;
        if (recordFlags & kMoveTo) {
            const int n = int(getBits(5));
            // A move gives a position from the shape's origin, not a step from the current point,
            // and draws nothing.
            currentPoint.x = getSBits(n);
            currentPoint.y = getSBits(n);
            lastDevicePoint = toDevice(currentPoint);
        }
        // The fields follow in this fixed order, and the indices use the old bit widths, since new
        // styles come last in the record.
        if (recordFlags & kFill0) {
            currentFill0 = int32_t(getBits(fillBits));
            checkStyleIndex(currentFill0, m_fillCount);
        }
        if (recordFlags & kFill1) {
            currentFill1 = int32_t(getBits(fillBits));
            checkStyleIndex(currentFill1, m_fillCount);
        }
        if (recordFlags & kLineStyle) {
            currentLine = int32_t(getBits(lineBits));
            checkStyleIndex(currentLine, m_lineCount);
        }
        if (recordFlags & kNewStyles) {
            // Advanced before `getStyles`, which resets both counts. From a base of 0 with three
            // fills and two lines, the next fill is number 6.
            colorBase += m_fillCount + m_lineCount;
            if (!getStyles()) overrun = 1;
        }
        return withinData() ? int32_t(recordFlags) : kEndRecord;
    }
    const bool straight = getBit();
    // The width is stored less two, so a stored 3 means 5 bits per delta, a range of -16 to 15.
    const int n = int(getBits(4)) + 2;
    const SPOINT startTwips = currentPoint;
    SPOINT control = currentPoint;
    if (straight) {
        // The first bit means both deltas are present; otherwise a second bit picks a vertical or
        // a horizontal line with a single delta.
        if (getBit()) {
            currentPoint.x += getSBits(n);
            currentPoint.y += getSBits(n);
        } else if (getBit()) {
            currentPoint.y += getSBits(n);
        } else {
            currentPoint.x += getSBits(n);
        }
    } else {
        // The control point is relative to the start and the end point to the control point: from
        // (100,100), deltas (20,0) and (0,20) give control (120,100) and end (120,120).
        control.x += getSBits(n);
        control.y += getSBits(n);
        currentPoint.x = control.x + getSBits(n);
        currentPoint.y = control.y + getSBits(n);
        controlPoint = control;
    }
    if (!withinData()) return kEndRecord;
    // The start reuses the previous mapped end instead of mapping it again, so joined edges share
    // exactly the same point.
    const SPOINT start = lastDevicePoint;
    lastDevicePoint = toDevice(currentPoint);
    if (straight) {
        out.setLine(start, lastDevicePoint);
    } else {
        out.set(start, toDevice(control), lastDevicePoint);
    }
    // The second curve uses the object matrix alone, without nine-slice scaling and even when
    // `out` stays in twips.
    if (unmapped) {
        SPOINT plainStart, plainControl, plainEnd;
        objectMatrix.transformPoint(startTwips, plainStart);
        objectMatrix.transformPoint(control, plainControl);
        objectMatrix.transformPoint(currentPoint, plainEnd);
        if (straight)
            unmapped->setLine(plainStart, plainEnd);
        else
            unmapped->set(plainStart, plainControl, plainEnd);
    }
    return 0;
}

// A mask layer contributes coverage, not paint: the colours of the current styles leave
// the colour list and one clip colour takes every fill slot.
void SShapeParser::makeClipFills(bool makeClip) {
    if (makeClip && m_fillCount > 0) {
        // The list can also hold colours of earlier style arrays, which must survive, so each one
        // is looked up in both current arrays.
        auto isStyleColour = [&](const RColor* colour) {
            for (int32_t i = 1; i <= m_fillCount; ++i)
                if (m_fills[i] == colour) return true;
            for (int32_t i = 1; i <= m_lineCount; ++i)
                if (m_lines[i].colour == colour) return true;
            return false;
        };
        // Walking by the address of the link lets the head and an inner colour be removed in the
        // same way. The link is updated before the delete, as the next pointer lies in the colour.
        for (RColor** link = colourList; *link;) {
            RColor* colour = *link;
            if (isStyleColour(colour)) {
                *link = colour->nextInShape;
                delete colour;
            } else {
                link = &colour->nextInShape;
            }
        }
        RColor* clip = newColour(colorBase + 1);
        // Every slot is overwritten even when the allocation failed, because the old pointers now
        // lead to deleted colours; the slots are then null.
        for (int32_t i = 1; i <= m_fillCount; ++i) m_fills[i] = clip;
        if (clip) {
            clip->setKind(RColor::kClip);
            if (rasterContext) clip->buildCache(rasterContext);
        }
    }
    // Line colours are cleared with or without a clip. When the block above did not run, they stay
    // in the list and only these references go.
    for (int32_t i = 1; i <= m_lineCount; ++i) m_lines[i].colour = nullptr;
}

}  // namespace coreplayer
