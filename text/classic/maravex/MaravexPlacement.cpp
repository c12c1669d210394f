// Placing a glyph on the pixel grid: the unit square is scaled to the requested size,
// alignment zones snap to whole pixels (or thirds of a pixel for sub-pixel fitting) and
// the image box is the unit square's image with a margin for the filter.

#include <cmath>
#include <cstdint>

#include "text/classic/maravex/Maravex.h"

namespace textclassic::Maravex {

namespace {

constexpr float kOneSixth = 1.0f / 6.0f;
// A third is the snapping step of the thirds mode, and a sixth is half that step, the furthest an
// anchor then has to move.
constexpr float kOneThird = 1.0f / 3.0f;

bool placementIsHorizontalLcd(uint32_t mode) {
    return mode == kDisplayLcdRgb || mode == kDisplayLcdSecond;
}
bool placementIsVerticalLcd(uint32_t mode) {
    return mode == kDisplayLcdVertical || mode == kDisplayLcdVerticalSecond;
}

// Pixel positions of hostile sizes saturate instead of overflowing.
int32_t placementPixel(float value) {
    // NaN is the one value unequal to itself. It and the out-of-range values must be caught before
    // the cast, because converting them to an integer is undefined in C++. 2147483520 is the
    // largest float below 2^31.
    if (!(value == value)) return 0;
    if (value >= 2147483520.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return int32_t(value);
}
// A glyph whose scale is not finite (an em of 0) gets no image rather than the largest.
uint16_t placementExtent(float value) {
    // Written as a negated comparison so that NaN also ends up as 0. Infinity gives 0 too, while a
    // finite 70000 saturates to 65535.
    if (!(value > 0) || !std::isfinite(value)) return 0;
    if (value >= 65535.0f) return 0xFFFF;
    return uint16_t(value);
}

// The shift that puts a zone anchor at a pixel centre (half-pixel sampling) or just
// below the middle of a pixel; with thirds it steps by thirds of a pixel instead and
// records which third in `phase`.
float placementSnapShift(float anchor, bool halfPixel, bool thirds, uint32_t* phase) {
    float whole = std::floor(anchor);
    // With half-pixel sampling an anchor at 10.3 shifts by 0.2 to 10.5. Without it, an anchor at
    // 10.9 shifts by -0.405 to 10.495.
    float shift = halfPixel ? whole + 0.5f - anchor : 0.495f - (anchor - whole);
    if (shift > 0.5f) shift -= 1.0f;
    // Keeps the move to the nearer pixel: a fraction of 0.998 gives -0.503 and wraps to 0.497.
    if (shift <= -0.5f) shift += 1.0f;
    if (thirds) {
        // Takes one third back out of a large shift. With half-pixel sampling an anchor at 10.9
        // has shift -0.4, which becomes about -0.067 with phase 2; one at 10.1 has 0.4, which
        // becomes about 0.067 with phase 0. In the middle range `phase` is not written, so the
        // caller must have set it to 1.
        if (shift < -kOneSixth) {
            shift += kOneThird;
            *phase = 2;
        } else if (shift >= kOneSixth) {
            shift -= kOneThird;
            *phase = 0;
        }
    }
    return shift;
}

// The unit square scaled by (sx, sy) and turned by the request's angle about its
// rotation origin, with the glyph origin at the pen before the turn.
struct PlacementTurn {
    float a, b, c, d, tx0, ty0;
};
PlacementTurn placementTurn(const GlyphRenderRequest& request, float sx, float sy, float ox, float oy) {
    const float sn = std::sin(request.angle), cs = std::cos(request.angle);
    const float ex = request.originX - request.penX, ey = request.originY - request.penY;
    // (ex, ey) leads from the pen to the rotation origin, and (fx, fy) is the unit square's corner
    // seen from that origin. Only this difference is turned; adding the origin back afterwards
    // keeps the origin itself fixed.
    const float fx = -sx * ox - ex, fy = -sy * oy - ey;
    return PlacementTurn{sx * cs,
                         -sy * sn,
                         sx * sn,
                         sy * cs,
                         request.penX + ex + cs * fx - sn * fy,
                         request.penY + sn * fx + ey + cs * fy};
}

struct PlacementSpan {
    float low, high;
};
// Extent along one axis of the parallelogram the unit square turns into, taken over its four
// corners. For p = 10 and q = -4 the corners 0, 10, -4 and 6 give -4 to 10. A NaN corner fails
// both comparisons and is ignored.
PlacementSpan placementSpan(float p, float q) {
    float values[4] = {0.0f, p, q, p + q};
    PlacementSpan span{values[0], values[0]};
    for (float value : values) {
        if (value < span.low) span.low = value;
        if (value > span.high) span.high = value;
    }
    return span;
}

}  // namespace

// Scales are fitted first, then the position is shifted, and only then is the image box cut out,
// since each step uses the result of the one before. `info` may be null; the other outputs must
// exist.
void computeGlyphPlacement(MaravexContext*, const ImplicitGlyph* glyph, const GlyphRenderRequest& request,
                           GlyphRenderAttributes* attributes, GlyphPlacement* placement, GlyphScales* scales,
                           PlacementInfo* info, bool halfPixel) {
    // Only the size is written here; attributes, scales and info keep what the caller had in them.
    if (!glyph) {
        placement->width = 0;
        placement->height = 0;
        return;
    }
    const uint32_t mode = request.displayMode;
    const bool horizontalLcd = placementIsHorizontalLcd(mode), verticalLcd = placementIsVerticalLcd(mode);
    float size = request.size;
    // The factor is 1/72: size 12 at 144 dpi becomes 24 pixels per em.
    if (request.resolution != 72) size = size * float(request.resolution) * 0.013888889f;
    const float pixelsPerUnit = size / glyph->emSize;
    const float sx = pixelsPerUnit * request.xScale, sy = pixelsPerUnit * request.yScale;
    const float ox = glyph->xOffset, oy = glyph->yOffset;
    float a = sx, b = 0, c = 0, d = sy;
    float tx0 = 0, ty0 = 0, xShift = 0, yShift = 0, zx = 0, zy = 0;
    bool snapping = false, subpixel = false, horizontalThirds = horizontalLcd, xZone = false, yZone = false;
    uint32_t gridFit = request.gridFit;
    uint32_t phase = 1;

    if (request.angle == 0.0f) {
        snapping = gridFit == kGridFitPixel || gridFit == kGridFitSubpixel;
        subpixel = gridFit == kGridFitSubpixel;
        // Grey images with sub-pixel fitting also move by thirds horizontally, so they get the
        // wider margin below as well.
        horizontalThirds = horizontalLcd || (snapping && subpixel && mode == kDisplayGrey);
        if (snapping && (glyph->zoneMask & kZoneXValid)) {
            xZone = true;
            // Zone values are fractions of the em; this turns the anchor into a unit-square
            // coordinate. wx is the zone's width in pixels before fitting.
            zx = glyph->emSize * glyph->zoneXAnchor + ox;
            float wx = glyph->emSize * glyph->zoneXExtent * sx;
            if (wx != 0) {
                // Rounds the zone width and stretches the whole glyph to match: wx = 2.4 becomes
                // 2, or 7/3 when thirds apply. The `<=` relies on the enum order and takes in
                // modes 0 to 2. A width that rounds to 0 leaves the scale alone, as the glyph
                // would otherwise collapse.
                float n = subpixel && mode <= kDisplayLcdSecond ? std::trunc(3 * wx + 0.5f) / 3
                                                                : std::trunc(wx + 0.5f);
                if (n != 0) a = sx * n / wx;
            }
        }
        if (snapping && (glyph->zoneMask & kZoneYValid)) {
            yZone = true;
            zy = glyph->emSize * glyph->zoneYAnchor + oy;
            float hy = glyph->emSize * glyph->zoneYExtent * sy;
            if (hy != 0) {
                if (subpixel && verticalLcd) {
                    float n = std::trunc(3 * hy + 0.5f) / 3;
                    if (n != 0) d = sy * n / hy;
                } else {
                    // Heights round up much earlier than widths: 1.3 becomes 2, while 1.1 stays 1.
                    // Below 0.2 the result is 0 and the unfitted scale is kept.
                    float n = std::trunc(hy + 0.8f);
                    d = n != 0 ? sy * n / hy : sy;
                }
            }
        }
        // Uses the fitted scales, so that the font point (0, 0) still lands on the pen.
        tx0 = request.penX - a * ox;
        ty0 = request.penY - d * oy;
        if (halfPixel) {
            tx0 -= 0.5f;
            ty0 -= 0.5f;
        }
        if (snapping) {
            phase = 1;
            // At most one axis can write `phase`: horizontalThirds holds only in grey and
            // horizontal modes, verticalLcd only in vertical ones.
            if (xZone) {
                xShift = placementSnapShift(zx * a + tx0, halfPixel, subpixel && horizontalThirds, &phase);
                tx0 += xShift;
            }
            if (yZone) {
                // Puts the anchor back where the unfitted scale had it, at penY + sy * (zy - oy)
                // before any half-pixel offset. This has to happen before the shift is measured.
                ty0 += (sy - d) * (zy - oy);
                yShift = placementSnapShift(zy * d + ty0, halfPixel, subpixel && verticalLcd, &phase);
                ty0 += yShift;
            }
        }
    } else {
        // Turned glyphs are never snapped, and the attributes report no grid fit whatever was
        // requested.
        gridFit = kGridFitNone;
        if (sx == 0 || sy == 0) {
            // An all-zero matrix makes both spans empty, so the image gets width and height 0.
            a = b = c = d = 0;
            tx0 = request.penX;
            ty0 = request.penY;
        } else {
            const PlacementTurn turn = placementTurn(request, sx, sy, ox, oy);
            a = turn.a;
            b = turn.b;
            c = turn.c;
            d = turn.d;
            tx0 = turn.tx0;
            ty0 = turn.ty0;
        }
        if (halfPixel) {
            tx0 -= 0.5f;
            ty0 -= 0.5f;
        }
    }

    PlacementSpan across = placementSpan(a, b), down = placementSpan(c, d);
    // The margin is added before truncation: a span of 20.4 gives 21 pixels, or 22 with thirds.
    float width = across.low < across.high
                      ? std::trunc(across.high - across.low + (horizontalThirds ? 1.6666666f : 1.0f))
                      : 0;
    float height =
        down.low < down.high ? std::trunc(down.high - down.low + (verticalLcd ? 1.6666666f : 1.0f)) : 0;
    // A left edge at 10.7 starts the image at pixel 11, but at 10 with thirds, where only edges
    // from 10.833 on move up to 11.
    placement->x0 = placementPixel(std::floor(tx0 + across.low + (horizontalThirds ? kOneSixth : 0.5f)));
    placement->y0 = placementPixel(std::floor(ty0 + down.low + (verticalLcd ? kOneSixth : 0.5f)));
    placement->width = placementExtent(width);
    placement->height = placementExtent(height);
    placement->lcdPhase = phase;

    // The matrix maps into the image rather than the surface, so the corner just chosen is taken
    // off.
    float tx = tx0 - float(placement->x0), ty = ty0 - float(placement->y0);
    // Automatic fitting draws as if the pen stood on a whole pixel: with penX = 10.3, tx drops by
    // 0.3. x0 and y0 keep the values computed from the real pen.
    if (request.angle == 0.0f && request.gridFit == kGridFitAutomatic) {
        tx = tx - request.penX + std::floor(request.penX + 0.5f);
        ty = ty - request.penY + std::floor(request.penY + 0.5f);
    }

    *attributes = GlyphRenderAttributes();
    attributes->a = a;
    attributes->b = b;
    attributes->tx = tx;
    attributes->c = c;
    attributes->d = d;
    attributes->ty = ty;
    attributes->displayMode = mode;
    attributes->gridFit = gridFit;
    attributes->outsideCutoff = request.outsideCutoff;
    attributes->insideCutoff = request.insideCutoff;
    attributes->reservedFactor = request.reservedFactor;
    attributes->lcdFilter = request.lcdFilter;
    attributes->lcdFilterWeight = request.lcdFilterWeight;
    attributes->pixelsPerUnit = pixelsPerUnit;

    const float s = glyph->scale;
    *scales = GlyphScales{sx * s, sy * s, a * s, d * s, xShift, yShift};
    if (info) {
        auto flag = [](bool set, uint32_t bit) { return set ? bit : 0u; };
        // These flags let placeCachedGlyph repeat the same shifts without having the glyph.
        info->flags = flag(snapping, kPlacementSnapping) |
                      flag(horizontalThirds, kPlacementHorizontalThirds) |
                      flag(verticalLcd, kPlacementVerticalLcd) | flag(subpixel, kPlacementSubpixel) |
                      flag(xZone, kPlacementXZone) | flag(yZone, kPlacementYZone);
        info->zoneXAnchor = zx;
        info->zoneYAnchor = zy;
        info->xOffset = ox;
        info->yOffset = oy;
        info->a = a;
        info->d = d;
        info->unsnappedYScale = sy;
        info->scales[0] = scales->xBefore;
        info->scales[1] = scales->yBefore;
        info->scales[2] = scales->xAfter;
        info->scales[3] = scales->yAfter;
    }
}

void computeOutlinePlacement(MaravexContext* context, const GlyphOutline& outline,
                             const GlyphRenderRequest& request, GlyphRenderAttributes* attributes,
                             GlyphPlacement* placement, GlyphScales* scales, PlacementInfo* info,
                             bool halfPixel) {
    // A header without commands is enough, because computeGlyphPlacement reads only the scale, em
    // size, offsets and zones. It lives on the stack for this call alone.
    ImplicitGlyph header;
    header.tag = ImplicitGlyph::kTag;
    header.totalSize = ImplicitGlyph::kHeaderSize;
    header.commandOffset = ImplicitGlyph::kHeaderSize;
    header.code = outline.code;
    header.type = outline.type;
    normalizeGlyphBox(outline, &header.scale, &header.xOffset, &header.yOffset, &header.emSize);
    unpackAlignmentZones(outline, &header);
    computeGlyphPlacement(context, &header, request, attributes, placement, scales, info, halfPixel);
}

// Repeats the positioning of computeGlyphPlacement from the stored fitted scales, without rounding
// the zones again. Width and height in `placement` are not touched.
void placeCachedGlyph(MaravexContext*, const GlyphRenderRequest& request, const PlacementInfo& info,
                      GlyphPlacement* placement, GlyphScales* scales, bool halfPixel) {
    const float a = info.a, d = info.d, ox = info.xOffset, oy = info.yOffset;
    float ra = a, rb = 0, rc = 0, rd = d, tx0, ty0;
    if (request.angle != 0.0f && a != 0 && d != 0) {
        const PlacementTurn turn = placementTurn(request, a, d, ox, oy);
        ra = turn.a;
        rb = turn.b;
        rc = turn.c;
        rd = turn.d;
        tx0 = turn.tx0;
        ty0 = turn.ty0;
    } else {
        tx0 = request.penX - a * ox;
        ty0 = request.penY - d * oy;
    }
    if (halfPixel) {
        tx0 -= 0.5f;
        ty0 -= 0.5f;
    }
    float xShift = 0, yShift = 0;
    const uint32_t flags = info.flags;
    // Without the snapping flag lcdPhase keeps the value it came in with.
    if (flags & kPlacementSnapping) placement->lcdPhase = 1;
    if (flags & kPlacementXZone) {
        bool thirds = (flags & kPlacementHorizontalThirds) && (flags & kPlacementSubpixel);
        xShift = placementSnapShift(info.zoneXAnchor * a + tx0, halfPixel, thirds, &placement->lcdPhase);
        tx0 += xShift;
    }
    if (flags & kPlacementYZone) {
        // Same anchor correction as in the first placement, which is why the unfitted y scale is
        // stored next to d.
        ty0 += (info.unsnappedYScale - d) * (info.zoneYAnchor - oy);
        bool thirds = (flags & kPlacementVerticalLcd) && (flags & kPlacementSubpixel);
        yShift = placementSnapShift(info.zoneYAnchor * d + ty0, halfPixel, thirds, &placement->lcdPhase);
        ty0 += yShift;
    }
    PlacementSpan across = placementSpan(ra, rb), down = placementSpan(rc, rd);
    // The rounding offsets must match those of computeGlyphPlacement, or a reused image would land
    // a pixel away from a fresh one.
    placement->x0 = placementPixel(
        std::floor(across.low + tx0 + ((flags & kPlacementHorizontalThirds) ? kOneSixth : 0.5f)));
    placement->y0 =
        placementPixel(std::floor(down.low + ty0 + ((flags & kPlacementVerticalLcd) ? kOneSixth : 0.5f)));
    *scales = GlyphScales{info.scales[0], info.scales[1], info.scales[2], info.scales[3], xShift, yShift};
}

}  // namespace textclassic::Maravex
