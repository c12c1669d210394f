// Rendering an implicit glyph: the outline is mapped to image pixels and flattened, every
// sample within the filter radius of an edge or corner takes minus its distance, the
// winding pass makes inside samples positive, and the cutoffs turn distances into
// coverage. Work is proportional to the outline's length times the radius: samples out
// of reach are never visited and keep the far value.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/memory/SystemAlloc.h"
#include "text/classic/maravex/Maravex.h"

namespace textclassic::Maravex {

namespace {

// A curve's line count grows with the square root of its bulge; a bulge far beyond any
// image (a hostile control point) would otherwise ask for unbounded memory.
constexpr uint32_t kMostCurveLines = 1024;

// Holds image pixels in most of this code; the winding pass alone stores positions scaled to
// sample units in it.
struct RenderPoint {
    float x, y;
};

// The indices from ceil(low) (0 below 0) through trunc(high), less one when high is whole,
// and at most size − 1; false when that range is empty. Values are in sample units.
bool renderSampleRange(float low, float high, uint32_t size, int32_t* first, int32_t* last) {
    // The self-comparisons turn away NaN, which would otherwise reach the integer conversions
    // below. Infinite limits are fine, since both ends are clamped first.
    if (!(low == low) || !(high == high) || size == 0) return false;
    if (low >= float(size)) return false;
    float from = low < 0 ? 0.0f : std::ceil(low);
    float through = std::trunc(high);
    // Leaving out a whole high end makes the range half-open: 2.3 to 5.7 gives 3..5, but 2.3 to 5
    // gives 3..4, and a span starting at 5 then owns sample 5.
    if (through == high) through -= 1.0f;
    if (through > float(size - 1)) through = float(size - 1);
    if (through < from) return false;
    *first = int32_t(from);
    *last = int32_t(through);
    return true;
}

uint32_t renderCurveLineCount(RenderPoint p0, RenderPoint control, RenderPoint p1) {
    float dx = control.x - (p0.x + p1.x) * 0.5f, dy = control.y - (p0.y + p1.y) * 0.5f;
    float bulge = std::sqrt(dx * dx + dy * dy);
    float lines = 1.0f + std::floor(std::sqrt(5.0f * bulge));
    // A NaN bulge fails this test and the curve becomes one straight line. An infinite bulge
    // passes it and is capped on the next line, before the integer conversion.
    if (!(lines >= 1.0f)) return 1;
    return lines >= float(kMostCurveLines) ? kMostCurveLines : uint32_t(lines);
}

// Nothing here checks the capacity of entries: flattenOutline must have counted every append
// beforehand. The entry is reset first because only its type and end point are set here.
void renderAppend(FlatOutline* flat, uint32_t type, float x, float y) {
    OutlineCommand& entry = flat->entries[flat->count++];
    entry = OutlineCommand();
    entry.type = type;
    entry.x = x;
    entry.y = y;
}

// Every sample of the row range × column range of the box around (px, py) that lies
// nearer to the point than to anything seen so far takes minus that distance.
void renderCornerDistance(DistanceBuffer* buffer, float px, float py, float radius) {
    int32_t i0, i1, j0, j1;
    // The arguments are in pixels and the ranges in sample indices, hence the scaling. The box
    // reaches past the circle, so samples in its corners may take distances up to radius × √2.
    if (!renderSampleRange((px - radius) * buffer->xSamplesPerPixel, (px + radius) * buffer->xSamplesPerPixel,
                           buffer->width, &i0, &i1))
        return;
    if (!renderSampleRange((py - radius) * buffer->ySamplesPerPixel, (py + radius) * buffer->ySamplesPerPixel,
                           buffer->height, &j0, &j1))
        return;
    for (int32_t j = j0; j <= j1; j++) {
        // Sample j lies at j × ySpacing pixels. With three samples per pixel, sample 4 is at
        // 1.333, so distances stay in pixels whatever the sampling density.
        float dy = float(j) * buffer->ySpacing - py;
        float* row = buffer->samples + size_t(j) * buffer->width;
        for (int32_t i = i0; i <= i1; i++) {
            float dx = float(i) * buffer->xSpacing - px;
            float squared = dx * dx + dy * dy;
            // Comparing squares ignores the sign of the stored value and spends a square root only
            // on samples that change.
            if (squared < row[i] * row[i]) row[i] = -std::sqrt(squared);
        }
    }
}

// Until the winding pass runs, a larger sample means a nearer outline: -3 offered a distance of
// 1.5 becomes -1.5, and offering -2 afterwards changes nothing. The side of the line, which is the
// distance's sign, is dropped here.
void renderTakeNearer(float* sample, float distance) {
    *sample = std::max(*sample, -std::fabs(distance));
}

// A line that is neither vertical nor horizontal: the band of half-width r around it is
// scanned row by row, and along a row the perpendicular distance grows by a constant step.
void renderSlantedEdge(DistanceBuffer* buffer, RenderPoint p0, RenderPoint p1, float length, float radius) {
    // Needs a positive length and ends that differ in both x and y, because the row equations
    // divide by uy and by ux. renderEdge sends every other line elsewhere.
    const float ux = (p1.x - p0.x) / length, uy = (p1.y - p0.y) / length;  // direction
    const float nx = -uy, ny = ux;                                         // normal
    // The four corners of the rectangle around the line bound its rows. From (0,0) to (3,4) with
    // radius 1, the normal is (-0.8, 0.6) and the corners run from y = -0.6 to 4.6, which is rows
    // 0 to 4.
    float cornersY[4] = {p0.y + radius * ny, p0.y - radius * ny, p1.y + radius * ny, p1.y - radius * ny};
    float top = *std::min_element(cornersY, cornersY + 4), bottom = *std::max_element(cornersY, cornersY + 4);
    int32_t j0, j1;
    if (!renderSampleRange(top * buffer->ySamplesPerPixel, bottom * buffer->ySamplesPerPixel, buffer->height,
                           &j0, &j1))
        return;
    for (int32_t j = j0; j <= j1; j++) {
        const float y = float(j) * buffer->ySpacing;
        // |n·(p − p0)| ≤ r and 0 ≤ u·(p − p0) ≤ length, each solved for x on this row.
        float acrossA = p0.x + (radius - ux * (y - p0.y)) / -uy,
              acrossB = p0.x + (-radius - ux * (y - p0.y)) / -uy;
        float alongA = p0.x + (0.0f - uy * (y - p0.y)) / ux, alongB = p0.x + (length - uy * (y - p0.y)) / ux;
        // The row's span is where the band and the slab between the line's ends overlap. For the
        // line (0,0)–(3,4), radius 1 and y = 2, the band gives 0.25..2.75 and the slab
        // -2.67..5.67, so columns 1 and 2 are visited.
        float left = std::max(std::min(acrossA, acrossB), std::min(alongA, alongB));
        float right = std::min(std::max(acrossA, acrossB), std::max(alongA, alongB));
        int32_t i0, i1;
        if (!renderSampleRange(left * buffer->xSamplesPerPixel, right * buffer->xSamplesPerPixel,
                               buffer->width, &i0, &i1))
            continue;
        const float step = nx * buffer->xSpacing;
        // Starting afresh on every row keeps the rounding of the repeated additions from spreading
        // to the next row. In the same example column 1 starts at -0.8 + 1.2 = 0.4 and column 2
        // gets -0.4; both samples become -0.4.
        float distance = nx * (float(i0) * buffer->xSpacing - p0.x) + ny * (y - p0.y);
        float* row = buffer->samples + size_t(j) * buffer->width;
        for (int32_t i = i0; i <= i1; i++, distance += step) renderTakeNearer(&row[i], distance);
    }
}

// Covers only samples that lie beside the line, between its two ends. The wedges and round caps
// beyond the ends come from renderCornerDistance, so an edge alone does not give complete
// distances.
void renderEdge(DistanceBuffer* buffer, RenderPoint p0, RenderPoint p1, float length, float radius) {
    int32_t i0, i1, j0, j1;
    const float spx = buffer->xSamplesPerPixel, spy = buffer->ySamplesPerPixel;
    // Exact equality is what matters here: vertical and horizontal lines would make
    // renderSlantedEdge divide by zero. Along them the distance depends on one coordinate, so no
    // normal is needed.
    if (p0.x == p1.x) {
        if (!renderSampleRange((p0.x - radius) * spx, (p0.x + radius) * spx, buffer->width, &i0, &i1)) return;
        if (!renderSampleRange(std::min(p0.y, p1.y) * spy, std::max(p0.y, p1.y) * spy, buffer->height, &j0,
                               &j1))
            return;
        for (int32_t j = j0; j <= j1; j++) {
            float* row = buffer->samples + size_t(j) * buffer->width;
            for (int32_t i = i0; i <= i1; i++) renderTakeNearer(&row[i], float(i) * buffer->xSpacing - p0.x);
        }
    } else if (p0.y == p1.y) {
        if (!renderSampleRange((p0.y - radius) * spy, (p0.y + radius) * spy, buffer->height, &j0, &j1))
            return;
        if (!renderSampleRange(std::min(p0.x, p1.x) * spx, std::max(p0.x, p1.x) * spx, buffer->width, &i0,
                               &i1))
            return;
        for (int32_t j = j0; j <= j1; j++) {
            float* row = buffer->samples + size_t(j) * buffer->width;
            float distance = float(j) * buffer->ySpacing - p0.y;
            for (int32_t i = i0; i <= i1; i++) renderTakeNearer(&row[i], distance);
        }
    } else {
        renderSlantedEdge(buffer, p0, p1, length, radius);
    }
}

// No sample further away than the larger cutoff can change coverage. A stroke of width 4 with
// cutoffs lowered to -2.5 and -1.5 gives a radius of 2.5, which reaches from the centre line past
// the stroke's edge.
float renderFilterRadius(const GlyphRenderAttributes& attributes) {
    return std::max(std::fabs(attributes.outsideCutoff), std::fabs(attributes.insideCutoff));
}

float* renderNewSamples(uint32_t width, uint32_t height) {
    // Multiplied in 64 bits so that large dimensions cannot wrap to a small allocation. The caller
    // frees the result with systemFree.
    uint64_t count = uint64_t(width) * height;
    auto* samples = static_cast<float*>(allocateRecord(32 + 4 * count, false));
    std::fill(samples, samples + count, DistanceBuffer::kFarValue);
    return samples;
}

// Luminance weights of the colour-fringe limit, floor(w × v) for v in 0..255.
constexpr std::array<int32_t, 256> renderLuminanceTable(int32_t thousandths) {
    // Integer arithmetic keeps the floor exact: 299 × 255 / 1000 is 76.
    std::array<int32_t, 256> table{};
    for (int32_t v = 0; v < 256; v++) table[size_t(v)] = thousandths * v / 1000;
    return table;
}
// The three weights add up to 1000, but each product is floored on its own, so full white has a
// luminance of 76 + 149 + 29 = 254, not 255.
constexpr std::array<int32_t, 256> kRenderRedLuminance = renderLuminanceTable(299);
constexpr std::array<int32_t, 256> kRenderGreenLuminance = renderLuminanceTable(587);
constexpr std::array<int32_t, 256> kRenderBlueLuminance = renderLuminanceTable(114);

// A linear ramp from no coverage at the outside cutoff to full coverage at the inside one. With
// cutoffs -0.5 and 0.5 the factor is 1, and a sample of 0, right on the outline, gives 0.5 × 255 =
// 127.5.
struct RenderCoverage {
    float outside, inside, factor, factorTimesOutside;

    explicit RenderCoverage(const GlyphRenderAttributes& attributes)
        : outside(attributes.outsideCutoff), inside(attributes.insideCutoff) {
        // Equal cutoffs make a hard step: grey and rounded then never reach their middle branch,
        // so the zero factor only avoids the division.
        factor = inside == outside ? 0.0f : 1.0f / (inside - outside);
        factorTimesOutside = factor * outside;
    }
    // Truncates, so 127.5 becomes 127, whereas rounded gives 128 for it in the default rounding
    // mode.
    uint8_t grey(float sample) const {
        if (sample < outside) return 0;
        if (sample < inside)
            return uint8_t(std::clamp((factor * sample - factorTimesOutside) * 255.0f, 0.0f, 255.0f));
        return 255;
    }
    int32_t rounded(float sample) const {
        if (sample < outside) return 0;
        if (sample < inside)
            return int32_t(
                std::lrintf(std::clamp((factor * sample - factorTimesOutside) * 255.0f, 0.0f, 255.0f)));
        return 255;
    }
};

// Pulls the three channels towards their luminance until their deviations add up to
// at most (1 − weight) × 64.
void renderLimitFringe(int32_t* red, int32_t* green, int32_t* blue, float weight) {
    // The channels index the tables directly and must be within 0..255. renderLcdRow passes values
    // that come from RenderCoverage::rounded, which keeps that range.
    int32_t luminance = kRenderRedLuminance[size_t(*red)] + kRenderGreenLuminance[size_t(*green)] +
                        kRenderBlueLuminance[size_t(*blue)];
    int32_t eRed = *red - luminance, eGreen = *green - luminance, eBlue = *blue - luminance;
    int32_t sum = std::abs(eRed) + std::abs(eGreen) + std::abs(eBlue);
    // Pure red (255, 0, 0) at weight 0.5 has luminance 76 and deviations 179, -76 and -76, adding
    // up to 331 against a limit of 32. Scaling by 32/331 gives (93, 69, 69).
    float limitValue = std::trunc((1.0f - weight) * 64.0f);
    int32_t limit = limitValue != limitValue ? 0 : int32_t(std::clamp(limitValue, -1024.0f, 1024.0f));
    if (sum > limit) {
        *red = luminance + eRed * limit / sum;
        *green = luminance + eGreen * limit / sum;
        *blue = luminance + eBlue * limit / sum;
    }
}

void renderLcdRow(const float* samples, uint32_t pixelCount, const RenderCoverage& coverage,
                  const GlyphRenderAttributes& attributes, uint8_t* out) {
    // Channels are shifted by one sample: a pixel's red is the third sample of the pixel before
    // it, and its own first two samples are green and blue. Nothing lies left of the first pixel,
    // so its red starts at 0.
    int32_t red = 0;
    for (uint32_t k = 0; k < pixelCount; k++) {
        const float s0 = samples[3 * k], s1 = samples[3 * k + 1], s2 = samples[3 * k + 2];
        uint32_t word = 0;
        bool write = true;
        if (red == 0 && s0 < coverage.outside && s1 < coverage.outside) {
            // A blank pixel is left unwritten, which relies on renderImplicitGlyph having cleared
            // the image beforehand.
            write = false;
        } else if (red == 255 && s0 > coverage.inside && s1 > coverage.inside) {
            word = 0xFFFFFFFFu;
        } else {
            // Equal channels have no fringe, and skipping them also keeps full white at 255; the
            // limiter would measure it against its floored luminance of 254.
            int32_t green = coverage.rounded(s0), blue = coverage.rounded(s1);
            if (attributes.lcdFilter && !(red == green && green == blue))
                renderLimitFringe(&red, &green, &blue, attributes.lcdFilterWeight);
            auto channel = [](int32_t v) { return uint32_t(std::clamp(v, 0, 255)); };
            word = 0xFF000000u | channel(red) << 16 | channel(green) << 8 | channel(blue);
        }
        if (write) std::memcpy(out + 4 * size_t(k), &word, 4);
        // Read after the pixel is finished, because the limiter may have altered red; the next
        // pixel needs the unlimited value.
        red = coverage.rounded(s2);
    }
}

}  // namespace

// Works in two passes, counting entries and then writing them, so the array is allocated once at
// its final size. On true the caller frees it with freeFlatOutline; on false no entries have been
// allocated.
bool flattenOutline(const ImplicitGlyph& glyph, const GlyphRenderAttributes& attributes, FlatOutline* flat) {
    const float a = attributes.a, b = attributes.b, c = attributes.c, d = attributes.d;
    auto mapped = [&](float x, float y) {
        return RenderPoint{attributes.tx + (a * x + b * y), attributes.ty + (c * x + d * y)};
    };
    *flat = FlatOutline();
    flat->type = glyph.type;
    if (glyph.type == kStrokeGlyph) {
        // A mirrored matrix keeps its stroke width: the width is a length, never negative.
        float scale = (b == 0 && c == 0 && a == d) ? std::fabs(a) : std::sqrt(std::fabs(a * d - b * c));
        // An uneven matrix scales the width by the square root of its area factor: a = 2 and d = 8
        // give sqrt(16), so a width of 0.5 becomes 2.
        flat->strokeWidth = glyph.strokeWidth * scale;
    }
    const OutlineCommand* commands = glyph.commands();
    // Also serves as the flag for mapped points: null means the commands are still in glyph units.
    OutlineCommand* fitted = nullptr;
    if (attributes.gridFit == kGridFitAutomatic) {
        // The fitters move the mapped points, so the commands are mapped once up front
        // and the flattening below reads them as they are.
        fitted = static_cast<OutlineCommand*>(allocateRecord(20 * uint64_t(glyph.commandCount) + 32, false));
        for (uint32_t n = 0; n < glyph.commandCount; n++) {
            fitted[n] = commands[n];
            RenderPoint end = mapped(commands[n].x, commands[n].y),
                        control = mapped(commands[n].cx, commands[n].cy);
            fitted[n].x = end.x;
            fitted[n].y = end.y;
            fitted[n].cx = control.x;
            fitted[n].cy = control.y;
        }
        int ok;
        if (glyph.type == kStrokeGlyph) {
            // The fitter receives the address of the stroke width, so the width has to be scaled
            // to pixels before this call, just as the points and the box are.
            RenderPoint low = mapped(glyph.boxMinX, glyph.boxMinY),
                        high = mapped(glyph.boxMaxX, glyph.boxMaxY);
            ok = fitStrokeGlyph(nullptr, fitted, glyph.commandCount, &flat->strokeWidth, low.x, low.y, high.x,
                                high.y);
        } else {
            ok = fitOutlineStems(nullptr, fitted, glyph.commandCount, attributes.pixelsPerUnit);
        }
        if (!ok) {
            Zunder::systemFree(fitted);
            return false;
        }
        commands = fitted;
    }
    // Each point must go through the matrix exactly once. Fitted commands were mapped above, so
    // mapping them again would apply scale and offset twice.
    auto point = [&](float x, float y) { return fitted ? RenderPoint{x, y} : mapped(x, y); };
    uint64_t entries = 0;
    RenderPoint current{0, 0};
    // This walk must mirror the filling loop below, including the start at (0, 0) and the update
    // of current; a different line count would make renderAppend write past the allocation.
    for (uint32_t n = 0; n < glyph.commandCount; n++) {
        RenderPoint end = point(commands[n].x, commands[n].y);
        entries += commands[n].type == kOutlineCurveTo
                       ? renderCurveLineCount(current, point(commands[n].cx, commands[n].cy), end)
                       : 1;
        current = end;
    }
    flat->entries = static_cast<OutlineCommand*>(allocateRecord(20 * entries + 32, false));
    current = RenderPoint{0, 0};
    for (uint32_t n = 0; n < glyph.commandCount; n++) {
        const OutlineCommand& command = commands[n];
        RenderPoint end = point(command.x, command.y);
        if (command.type == kOutlineCurveTo) {
            RenderPoint control = point(command.cx, command.cy);
            uint32_t lines = renderCurveLineCount(current, control, end);
            // The middle of the curve in closed form. From (0,0) to (2,0) with control (1, 0.6)
            // the bulge is 0.6, which gives two lines meeting at (1, 0.3).
            if (lines == 2) {
                renderAppend(flat, kOutlineLineTo, ((current.x + end.x) * 0.5f + control.x) * 0.5f,
                             ((current.y + end.y) * 0.5f + control.y) * 0.5f);
            } else if (lines > 2) {
                const float step = 1.0f / float(lines);
                float t = step;
                for (uint32_t k = 1; k < lines; k++, t += step) {
                    float u = 1.0f - t;
                    renderAppend(flat, kOutlineLineTo,
                                 u * u * current.x + 2 * t * u * control.x + t * t * end.x,
                                 u * u * current.y + 2 * t * u * control.y + t * t * end.y);
                }
            }
            // The exact end is appended rather than computed at t = 1, so rounding in the summed t
            // cannot open a gap to the next command. With the lines - 1 inner points this makes
            // exactly the counted number of entries.
            renderAppend(flat, kOutlineLineTo, end.x, end.y);
        } else {
            renderAppend(flat, command.type == kOutlineMoveTo ? kOutlineMoveTo : kOutlineLineTo, end.x,
                         end.y);
        }
        current = end;
    }
    Zunder::systemFree(fitted);
    return true;
}

void freeFlatOutline(FlatOutline* flat) {
    Zunder::systemFree(flat->entries);
    flat->entries = nullptr;
    flat->count = 0;
}

void accumulateEdgeDistances(const FlatOutline& flat, const GlyphRenderAttributes& attributes,
                             DistanceBuffer* buffer) {
    // For strokes the caller passes cutoffs already lowered by half the width. Both passes below
    // only bring samples nearer and expect none to be positive yet, so they must run before
    // applyWindingSign.
    const float radius = renderFilterRadius(attributes);
    if (radius == 0 || flat.count == 0) return;
    RenderPoint current{0, 0};
    for (uint32_t n = 0; n < flat.count; n++) {
        const OutlineCommand& entry = flat.entries[n];
        RenderPoint end{entry.x, entry.y};
        if (entry.type == kOutlineMoveTo) {
            current = end;
            continue;
        }
        float length = std::hypot(end.x - current.x, end.y - current.y);
        // Skips repeated points, which would make renderSlantedEdge divide by a zero length, and
        // NaN lengths, after which the last usable point is kept.
        if (!(length > 0)) continue;
        renderEdge(buffer, current, end, length, radius);
        current = end;
    }
    // Corners, and for strokes the start of every contour, so that stroke ends are round.
    current = RenderPoint{0, 0};
    bool contourStart = false;
    for (uint32_t n = 0; n < flat.count; n++) {
        const OutlineCommand& entry = flat.entries[n];
        RenderPoint end{entry.x, entry.y};
        if (entry.type == kOutlineMoveTo) {
            current = end;
            contourStart = true;
            continue;
        }
        // The start is handled only once a line follows it. A move followed by a line to the same
        // point still gets this one corner, which draws a round dot.
        if (flat.type == kStrokeGlyph && contourStart)
            renderCornerDistance(buffer, current.x, current.y, radius);
        contourStart = false;
        if (end.x != current.x || end.y != current.y) renderCornerDistance(buffer, end.x, end.y, radius);
        current = end;
    }
}

// Crossings of sample rows are marked where the line crosses them, +1 going down and −1
// going up; a running sum along each row is then the winding number of every sample.
void applyWindingSign(const FlatOutline& flat, DistanceBuffer* buffer) {
    // Must run once, after all distances are in: running it again would flip the inside samples
    // back. Any winding other than zero counts as inside, whichever direction the contours take.
    const uint32_t width = buffer->width, height = buffer->height;
    if (width == 0 || height == 0) return;
    // Marks are only ever added to, so they have to start at zero.
    auto* marks = static_cast<uint8_t*>(allocateRecord(uint64_t(width) * height, true));
    auto samplePoint = [&](const OutlineCommand& entry) {
        RenderPoint p{entry.x * buffer->xSamplesPerPixel, entry.y * buffer->ySamplesPerPixel};
        if (std::fabs(p.y - std::round(p.y)) < 1e-8f) p.y -= 0.001f;
        return p;
    };
    RenderPoint current{0, 0};
    for (uint32_t n = 0; n < flat.count; n++) {
        const OutlineCommand& entry = flat.entries[n];
        RenderPoint p0 = current, p1 = samplePoint(entry);
        // Updated before any of the skips below, so that the following line starts at the right
        // point even when this one marks nothing.
        current = p1;
        if (entry.type == kOutlineMoveTo) continue;
        if (!std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p1.x) || !std::isfinite(p1.y))
            continue;
        if (p0.y < 0 && p1.y < 0) continue;
        // Rows are told apart by floor, so that a line from above the first row into it
        // still crosses row 0.
        if (std::floor(p0.y) == std::floor(p1.y)) continue;
        const bool down = p1.y > p0.y;
        const float upper = down ? p0.y : p1.y, lower = down ? p1.y : p0.y;
        // The marks are bytes that wrap, so adding 0xFF subtracts one.
        const uint8_t mark = down ? 1 : 0xFF;
        // A line from y = 0.5 to 3.2 crosses rows 1 to 3. One starting above the image begins at
        // row 0, and the last row is clamped to the image.
        float firstRow = upper < 0 ? 0.0f : std::trunc(upper) + 1.0f;
        float lastRow = std::min(std::trunc(lower), float(height - 1));
        if (lastRow < firstRow) continue;
        const float slope = (p1.x - p0.x) / (p1.y - p0.y);
        for (int32_t j = int32_t(firstRow); j <= int32_t(lastRow); j++) {
            // Gives the first sample to the right of the crossing: a line passing at x = 2.4 marks
            // sample 3.
            float crossing = std::trunc(p0.x + (float(j) - p0.y) * slope + 1.0f);
            // A crossing left of the image still counts for every sample of the row.
            if (!(crossing < float(width))) continue;
            int32_t k = crossing < 0 ? 0 : int32_t(crossing);
            marks[size_t(j) * width + size_t(k)] += mark;
        }
    }
    for (uint32_t j = 0; j < height; j++) {
        // With +1 at column 3 and -1 at column 7 the sum is 1 for samples 3 to 6, and those are
        // negated. Samples that no edge reached flip too, so the deep interior needs no distance
        // of its own.
        uint8_t winding = 0;
        float* row = buffer->samples + size_t(j) * width;
        const uint8_t* rowMarks = marks + size_t(j) * width;
        for (uint32_t i = 0; i < width; i++) {
            winding = uint8_t(winding + rowMarks[i]);
            if (winding != 0) row[i] = -row[i];
        }
    }
    Zunder::systemFree(marks);
}

// Grey takes one sample per pixel; the LCD branch takes three across and needs a colour image. For
// any other mode the target keeps what it held.
void mapDistancesToPixels(const DistanceBuffer& buffer, const GlyphRenderAttributes& attributes,
                          GlyphImage* target) {
    const RenderCoverage coverage(attributes);
    if (attributes.displayMode == kDisplayGrey) {
        const size_t count = size_t(target->width) * target->height;
        for (size_t n = 0; n < count; n++) target->pixels[n] = coverage.grey(buffer.samples[n]);
    } else if (attributes.displayMode == kDisplayLcdRgb && target->colour) {
        for (uint32_t j = 0; j < target->height; j++)
            renderLcdRow(buffer.samples + size_t(j) * buffer.width, target->width, coverage, attributes,
                         target->pixels + size_t(j) * target->width * 4);
    }
}

void renderImplicitGlyph(MaravexContext*, const ImplicitGlyph* glyph, const GlyphRenderAttributes& attributes,
                         GlyphImage* target) {
    if (!target || target->width == 0 || target->height == 0) return;
    // Cleared before anything can fail, so every later return leaves a blank image.
    std::memset(target->pixels, 0, target->pixelBytes());
    if (!glyph || !glyph->hasTag()) return;

    DistanceBuffer buffer;
    buffer.width = target->width;
    buffer.height = target->height;
    switch (attributes.displayMode) {
        case kDisplayGrey:
            break;
        case kDisplayLcdRgb:
        case kDisplayLcdSecond:
            // Three samples across each pixel. The spacing and the samples per pixel are
            // reciprocals and must change together, since distances use one and sample ranges the
            // other.
            buffer.width *= 3;
            buffer.xSpacing = 1.0f / 3.0f;
            buffer.xSamplesPerPixel = 3;
            break;
        case kDisplayLcdVertical:
        case kDisplayLcdVerticalSecond:
            buffer.height *= 3;
            buffer.ySpacing = 1.0f / 3.0f;
            buffer.ySamplesPerPixel = 3;
            break;
        default:
            return;
    }
    buffer.samples = renderNewSamples(buffer.width, buffer.height);
    FlatOutline flat;
    if (!flattenOutline(*glyph, attributes, &flat)) {
        Zunder::systemFree(buffer.samples);
        return;
    }
    if (glyph->type == kStrokeGlyph) {
        // Every distance of a stroke stays negative: lowering both cutoffs by half the
        // width puts the centre line that far inside the stroke's edge.
        GlyphRenderAttributes lowered = attributes;
        // With width 4 and cutoffs ±0.5 the lowered pair is -2.5 and -1.5. A sample 2 pixels from
        // the centre line, right at the stroke's edge, holds -2 and gets half coverage.
        const float half = flat.strokeWidth * 0.5f;
        lowered.outsideCutoff -= half;
        lowered.insideCutoff -= half;
        accumulateEdgeDistances(flat, lowered, &buffer);
        mapDistancesToPixels(buffer, lowered, target);
    } else {
        accumulateEdgeDistances(flat, attributes, &buffer);
        applyWindingSign(flat, &buffer);
        mapDistancesToPixels(buffer, attributes, target);
    }
    freeFlatOutline(&flat);
    Zunder::systemFree(buffer.samples);
}

void renderDistanceGrid(MaravexContext*, const ImplicitGlyph* glyph, float* distances, uint32_t width,
                        uint32_t height, float radius) {
    if (width == 0 || height == 0) return;
    const size_t count = size_t(width) * height;
    if (!glyph || !glyph->hasTag()) {
        std::fill(distances, distances + count, 0.0f);
        return;
    }
    // The shorter side sets the unit. A 64 × 32 grid has side 32 and an xSpacing of 0.5, so the
    // glyph's unit square fills the grid while distances are measured in steps of the shorter
    // side.
    const float side = float(std::min(width, height));
    DistanceBuffer buffer;
    buffer.width = width;
    buffer.height = height;
    buffer.xSpacing = side / float(width);
    buffer.ySpacing = side / float(height);
    buffer.xSamplesPerPixel = float(width) / side;
    buffer.ySamplesPerPixel = float(height) / side;
    // Borrowed from the caller, so unlike in renderImplicitGlyph it is not freed here. If
    // flattening fails, the grid stays filled with the far value.
    buffer.samples = distances;
    std::fill(distances, distances + count, DistanceBuffer::kFarValue);

    GlyphRenderAttributes attributes;
    attributes.a = side;
    attributes.d = side;
    attributes.outsideCutoff = -radius;
    attributes.insideCutoff = radius;
    attributes.lcdFilterWeight = 0.5f;
    FlatOutline flat;
    if (!flattenOutline(*glyph, attributes, &flat)) return;
    if (glyph->type == kStrokeGlyph) {
        const float half = flat.strokeWidth * 0.5f;
        attributes.outsideCutoff -= half;
        attributes.insideCutoff -= half;
        accumulateEdgeDistances(flat, attributes, &buffer);
        // Turns distance from the centre line into distance from the stroke's edge: with a half
        // width of 2, a sample 0.5 from the centre goes from -0.5 to 1.5, which is inside. Far
        // values rise by the same amount.
        for (size_t n = 0; n < count; n++) distances[n] += half;
    } else {
        accumulateEdgeDistances(flat, attributes, &buffer);
        applyWindingSign(flat, &buffer);
    }
    freeFlatOutline(&flat);
}

}  // namespace textclassic::Maravex
