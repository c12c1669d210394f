// Building implicit glyphs: the outline's box is normalised into the unit square and
// every point mapped there once, so that renders at any size share one record. Also the
// 16-bit zone floats of alignment zones and the glyph image allocation.

#include <cmath>
#include <cstring>

#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"
#include "text/classic/maravex/Maravex.h"

namespace textclassic::Maravex {

// Glyph records and images are each built in one block, sized in 64-bit arithmetic and refused
// from 0xFFFFFFFF bytes upwards. For a record, the scale and offsets are worked out first, then
// applied to the box, the stroke width and the commands stored behind the header. Alignment zones
// travel between outline and record as 16-bit codes, and a mask tells which axes hold valid ones.
void* allocateRecord(uint64_t bytes, bool zeroed) {
    if (bytes >= 0xFFFFFFFFull) Zunder::GCHeap::signalObjectTooLarge();
    return Zunder::systemAlloc(size_t(bytes), zeroed ? Zunder::kSystemAllocZero : 0);
}

void normalizeGlyphBox(const GlyphOutline& outline, float* scale, float* xOffset, float* yOffset,
                       float* emSize) {
    float xMin = outline.xMin, yMin = outline.yMin, xMax = outline.xMax, yMax = outline.yMax;
    // The box covers the centre lines only, so half the stroke width is added on each side before
    // the scale is chosen.
    if (outline.type == kStrokeGlyph) {
        float half = outline.strokeWidth * 0.5f;
        xMin -= half;
        yMin -= half;
        xMax += half;
        yMax += half;
    }
    float w = xMax - xMin, h = yMax - yMin;
    float larger = w > h ? w : h;
    // The larger side fills 1/1.4 of the unit square. A box of 1000 by 500 at the origin gives a
    // side of 1400, so x runs from about 0.143 to 0.857 and y from 0.321 to 0.679. An empty box
    // takes 1.4 to avoid a division by zero, and its point lands on 0.5.
    float side = larger == 0.0f ? 1.4f : 1.4f * larger;
    float s = 1.0f / side;
    *scale = s;
    *xOffset = ((side - w) * 0.5f - xMin) * s;
    *yOffset = ((side - h) * 0.5f - yMin) * s;
    *emSize = outline.unitsPerEm * s;
}

ImplicitGlyph* buildImplicitGlyph(MaravexContext*, const GlyphOutline* outline) {
    if (!outline) return nullptr;
    uint64_t bytes = ImplicitGlyph::kHeaderSize + 20ull * outline->commandCount;
    // The block is not zeroed and the constructor covers the header only, so the loop below must
    // write every command.
    auto* glyph = new (allocateRecord(bytes, false)) ImplicitGlyph();
    glyph->tag = ImplicitGlyph::kTag;
    glyph->totalSize = uint32_t(bytes);
    glyph->commandOffset = ImplicitGlyph::kHeaderSize;
    glyph->commandCount = outline->commandCount;
    glyph->code = outline->code;

    float s, ox, oy;
    normalizeGlyphBox(*outline, &s, &ox, &oy, &glyph->emSize);
    glyph->scale = s;
    glyph->xOffset = ox;
    glyph->yOffset = oy;
    glyph->boxMinX = ox + s * outline->xMin;
    glyph->boxMinY = oy + s * outline->yMin;
    glyph->boxMaxX = ox + s * outline->xMax;
    glyph->boxMaxY = oy + s * outline->yMax;
    glyph->type = outline->type;
    // Adds the same margin that normalizeGlyphBox counted in, now scaled, so the widened box stays
    // centred.
    if (outline->type == kStrokeGlyph) {
        glyph->strokeWidth = s * outline->strokeWidth;
        float half = glyph->strokeWidth * 0.5f;
        glyph->boxMinX -= half;
        glyph->boxMinY -= half;
        glyph->boxMaxX += half;
        glyph->boxMaxY += half;
    }
    unpackAlignmentZones(*outline, glyph);

    OutlineCommand* commands = glyph->commands();
    for (uint32_t n = 0; n < outline->commandCount; n++) {
        const OutlineCommand& from = outline->commands[n];
        OutlineCommand to;
        to.type = from.type;
        to.x = ox + s * from.x;
        to.y = oy + s * from.y;
        if (from.type == kOutlineCurveTo) {
            to.cx = ox + s * from.cx;
            to.cy = oy + s * from.cy;
        }
        std::memcpy(&commands[n], &to, sizeof to);
    }
    return glyph;
}

// Packs a sign bit, a 5-bit exponent biased by 16 and a 10-bit mantissa. Returns 0 on success, -1
// for a value too small (the code becomes 0) and 1 for one too large or not finite (the code is
// left alone). 1.5 is 0.75 times 2^1, so its code is 17 << 10 | 768, or 0x4700.
int encodeZoneFloat(uint16_t* code, float value) {
    if (value == 0.0f) {
        *code = 0;
        return 0;
    }
    // A value that is not a number, or infinite, cannot be represented either.
    if (!std::isfinite(value)) return 1;
    int exponent = 0;
    float mantissa = std::frexp(value, &exponent);
    if (exponent <= -17) {
        *code = 0;
        return -1;
    }
    // Magnitudes from 32768 upwards have an exponent of 16 or more and do not fit.
    if (exponent + 16 >= 32) return 1;
    uint32_t bits = uint32_t(exponent + 16) << 10;
    if (mantissa < 0) bits |= 0x8000;
    // The mantissa is below 1, so the truncated product is at most 1023 and cannot spill into the
    // exponent.
    bits |= uint32_t(std::fabs(mantissa) * 1024.0f);
    *code = uint16_t(bits);
    return 0;
}

float decodeZoneFloat(uint16_t code) {
    float value = float(code & 0x3FF) * (1.0f / 1024.0f) * std::ldexp(1.0f, int((code >> 10) & 31) - 16);
    return (code & 0x8000) ? -value : value;
}

// A value that cannot be encoded is stored as 0, while the mask is copied unchanged.
void packAlignmentZones(const ImplicitGlyph& source, GlyphOutline* target) {
    auto packed = [](float value) {
        uint16_t code = 0;
        return encodeZoneFloat(&code, value) == 0 ? code : uint16_t(0);
    };
    target->zones.xAnchor = packed(source.zoneXAnchor);
    target->zones.yAnchor = packed(source.zoneYAnchor);
    target->zones.xExtent = packed(source.zoneXExtent);
    target->zones.yExtent = packed(source.zoneYExtent);
    target->zones.mask = source.zoneMask;
}

void unpackAlignmentZones(const GlyphOutline& source, ImplicitGlyph* target) {
    const AlignmentZones& zones = source.zones;
    target->zoneMask = zones.mask;
    // An axis without its valid bit gets extent 0, and its anchor is not written.
    if (zones.mask & kZoneXValid) {
        target->zoneXAnchor = decodeZoneFloat(zones.xAnchor);
        target->zoneXExtent = decodeZoneFloat(zones.xExtent);
    } else {
        target->zoneXExtent = 0;
    }
    if (zones.mask & kZoneYValid) {
        target->zoneYAnchor = decodeZoneFloat(zones.yAnchor);
        target->zoneYExtent = decodeZoneFloat(zones.yExtent);
    } else {
        target->zoneYExtent = 0;
    }
}

GlyphImage* newGlyphImage(MaravexContext*, bool colour, uint16_t width, uint16_t height,
                          uint16_t extraWords) {
    // Widened to 64 bits first, since a large colour image needs more bytes than 32 bits can
    // count.
    uint64_t pixelBytes = uint64_t(width) * height * (colour ? 4 : 1);
    uint64_t bytes = sizeof(GlyphImage) + 4ull * extraWords + pixelBytes;
    char* block = static_cast<char*>(allocateRecord(bytes, false));
    auto* image = new (block) GlyphImage();
    image->colour = colour ? 1 : 0;
    image->width = width;
    image->height = height;
    image->extraWords = extraWords;
    image->extra = extraWords ? reinterpret_cast<uint32_t*>(block + sizeof(GlyphImage)) : nullptr;
    // Header, extra words and pixels follow each other in the block; the pixels are not cleared
    // here.
    image->pixels = reinterpret_cast<uint8_t*>(block + sizeof(GlyphImage) + 4 * size_t(extraWords));
    image->useCount = 0;
    return image;
}

}  // namespace textclassic::Maravex
