/*
 * Builds the lookup tables of a colour transform and recolours pixel runs with them. The two
 * builders choose a mode, and the mode decides which fields are filled and which path
 * applyColorTransformTable takes, so the two sides must agree on it. Tables come from the system
 * allocator and go back through freeColorTransformTable.
 */
#include "render/soft/raster/ColorTransformTable.h"

#include <cstring>
#include <new>

#include "base/memory/SystemAlloc.h"

namespace render {

using Zunder::ColorTransform;

namespace {

ColorTransformTable* allocateTable() {
    void* block = Zunder::systemAlloc(sizeof(ColorTransformTable), 0);
    if (!block) return nullptr;
    // Clears the channel tables and offsets too, which the alpha-multiply mode leaves unfilled.
    std::memset(block, 0, sizeof(ColorTransformTable));
    return static_cast<ColorTransformTable*>(block);
}

// Multipliers and offsets in lane order, and the four channel tables.
void fillTables(const ColorTransform& t, ColorTransformTable& table) {
    const ColorTransform::Channel laneChannel[4] = {ColorTransform::kBlue, ColorTransform::kGreen,
                                                    ColorTransform::kRed, ColorTransform::kAlpha};
    for (int lane = 0; lane < 4; ++lane) {
        table.multipliers[lane] = uint16_t(t.pairs[laneChannel[lane]].multiplier);
        table.offsets[lane] = uint16_t(t.pairs[laneChannel[lane]].offset);
    }
    auto build = [&](ColorTransform::Channel c, uint8_t* out) {
        buildChannelTable(t.pairs[c].multiplier, t.pairs[c].offset, out);
    };
    build(ColorTransform::kRed, table.red);
    build(ColorTransform::kGreen, table.green);
    build(ColorTransform::kBlue, table.blue);
    build(ColorTransform::kAlpha, table.alpha);
    // Must follow the builds, which write entry 0 themselves: an alpha offset of 50 would leave 50
    // there.
    table.alpha[0] = 0;
}

}  // namespace

ColorTransformTable* buildColorTransformTable(const PixelTarget& target, const ColorTransform& transform,
                                              bool transparent) {
    // Null stands for nothing to recolour here, but also for a failed allocation further down.
    if (transform.flags == ColorTransform::kIdentity) return nullptr;
    const bool alphaOnly = transform.isAlphaOnly();
    const int16_t alphaMultiplier = transform.pairs[ColorTransform::kAlpha].multiplier;
    const bool fromSwf7 = target.swfVersion >= 7;
    if (fromSwf7 && alphaOnly && alphaMultiplier == 256) return nullptr;
    ColorTransformTable* table = allocateTable();
    if (!table) return nullptr;
    // With a multiplier of at least 256 and no negative offset, alpha 255 maps to 255 again, so
    // opaque pixels can go straight through the tables. A multiplier of 128 would turn 255 into
    // 127, and the colours would then have to be scaled to match.
    const bool alphaMayChange =
        alphaMultiplier < 256 || transform.pairs[ColorTransform::kAlpha].offset < 0 || transparent;
    table->mode = alphaMayChange ? ColorTransformTable::kPremultiplied : ColorTransformTable::kDirect;
    // Below version 7 an alpha-only transform goes on to the full tables in the mode chosen above.
    if (fromSwf7 && alphaOnly) {
        table->mode = ColorTransformTable::kAlphaMultiply;
        table->multipliers[ColorTransformTable::kAlpha] = uint16_t(alphaMultiplier);
        return table;
    }
    fillTables(transform, *table);
    return table;
}

// Unlike the fill's builder, this has no early answer for a transform that changes nothing, so
// null means only that the allocation failed.
ColorTransformTable* buildGroupColorTransformTable(const ColorTransform& transform) {
    ColorTransformTable* table = allocateTable();
    if (!table) return nullptr;
    if (transform.isAlphaOnly()) {
        table->mode = ColorTransformTable::kAlphaMultiply;
        table->multipliers[ColorTransformTable::kAlpha] =
            uint16_t(transform.pairs[ColorTransform::kAlpha].multiplier);
        return table;
    }
    table->mode = ColorTransformTable::kPremultiplied;
    fillTables(transform, *table);
    return table;
}

void freeColorTransformTable(ColorTransformTable* table) {
    Zunder::systemFree(table);
}

void buildChannelTable(int32_t multiplier, int32_t offset, uint8_t table[256]) {
    // The running value carries 8 fraction bits; the shift is done unsigned because the offset may
    // be negative. With multiplier 128 and offset 10, entry 100 is (2560 + 12800) >> 8 = 60.
    int32_t accumulated = int32_t(uint32_t(offset) << 8);
    for (int i = 0; i < 256; ++i, accumulated += multiplier) {
        const int32_t v = accumulated >> 8;
        table[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

void applyColorTransformTable(const ColorTransformTable& table, const uint32_t reciprocalAlpha[256],
                              RGBI* run, int32_t count) {
    switch (table.mode) {
        case ColorTransformTable::kDirect:
            for (int32_t i = 0; i < count; ++i) {
                RGBI& p = run[i];
                // The lanes are 16 bits wide, so the mask keeps each index inside its 256 entries.
                p = {table.blue[p.blue & 255], table.green[p.green & 255], table.red[p.red & 255],
                     table.alpha[p.alpha & 255]};
            }
            return;
        case ColorTransformTable::kAlphaMultiply: {
            // The multiplier is in 256ths: 256 leaves a lane as it is, and 128 turns 200 into 100.
            // Colours are scaled along with alpha, so the pixel stays premultiplied.
            const uint32_t m = table.multipliers[ColorTransformTable::kAlpha];
            for (int32_t i = 0; i < count; ++i) {
                RGBI& p = run[i];
                p = {uint16_t((p.blue * m >> 8) & 255), uint16_t((p.green * m >> 8) & 255),
                     uint16_t((p.red * m >> 8) & 255), uint16_t((p.alpha * m >> 8) & 255)};
            }
            return;
        }
        default:
            for (int32_t i = 0; i < count; ++i) {
                RGBI& p = run[i];
                const uint32_t a = p.alpha;
                const uint32_t newAlpha = table.alpha[a & 255];
                // A premultiplied pixel without alpha has no colour either, so it is cleared
                // whole. Source alpha 0 ends here as well, since alpha entry 0 is 0, and
                // reciprocalAlpha[0] is never read.
                if (newAlpha == 0) {
                    p = RGBI{};
                    continue;
                }
                auto recolour = [&](const uint8_t* channelTable, uint32_t c) {
                    // The channel tables expect colour that is not premultiplied. At alpha 255 it
                    // already is not, so the reciprocal is skipped.
                    const uint32_t straight = a >= 255 ? c : (c * reciprocalAlpha[a] >> 8) & 255;
                    // Premultiplies with newAlpha + 1 so that 255 keeps the value exactly; a table
                    // value of 200 at new alpha 127 gives 200 x 128 >> 8 = 100.
                    return uint16_t(channelTable[straight & 255] * (newAlpha + 1) >> 8);
                };
                p = {recolour(table.blue, p.blue), recolour(table.green, p.green), recolour(table.red, p.red),
                     uint16_t(newAlpha)};
            }
    }
}

}  // namespace render
