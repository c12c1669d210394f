#pragma once
// The lookup form of a colour transform with which fetched pixels are recoloured: one
// 256-entry table per channel, entry i = clamp((offset << 8 + i x multiplier) >> 8),
// and a mode that says how the tables meet premultiplied pixels:
// - 0: every lane through its table as it is (alpha cannot change);
// - 1: alpha may change: undo the premultiplication, recolour, premultiply again;
// - 3: an alpha-only multiply, every lane times the alpha multiplier >> 8 (the tables
//   are not filled).
// Alpha entry 0 is always 0, so a transparent pixel stays transparent.

#include <cstdint>

#include "base/geom/ColorTransform.h"
#include "render/soft/raster/PixelTarget.h"
#include "render/soft/raster/RGBI.h"

namespace render {

struct ColorTransformTable {
    enum Mode : uint8_t { kDirect = 0, kPremultiplied = 1, kAlphaMultiply = 3 };
    // Lane order of the multipliers and offsets.
    enum Lane { kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3 };

    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    uint8_t alpha[256];
    uint8_t mode;
    uint8_t unused[3];
    uint16_t multipliers[4];
    uint16_t offsets[4];
};

static_assert(sizeof(ColorTransformTable) == 1044);

// The table of a fill's transform, from the system allocator; null when the transform
// is the identity, or when it changes nothing at SWF 7 and later.
ColorTransformTable* buildColorTransformTable(const PixelTarget& target,
                                              const Zunder::ColorTransform& transform, bool transparent);
// The table of one layer-group level: never mode 0, alpha-only at any version is mode 3.
ColorTransformTable* buildGroupColorTransformTable(const Zunder::ColorTransform& transform);
void freeColorTransformTable(ColorTransformTable* table);

void buildChannelTable(int32_t multiplier, int32_t offset, uint8_t table[256]);
void applyColorTransformTable(const ColorTransformTable& table, const uint32_t reciprocalAlpha[256],
                              RGBI* run, int32_t count);

}  // namespace render
