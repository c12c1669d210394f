/*
 * Combines colour transforms and applies them to packed colours, with the flags word deciding
 * which work can be skipped. The shortcuts trust flags, so code that edits the pairs must call
 * updateFlags before combining or applying.
 */
#include "base/geom/ColorTransform.h"

namespace Zunder {

void ColorTransform::setIdentity() {
    flags = kIdentity;
    for (Pair& pair : pairs) pair = Pair{kUnitMultiplier, 0};
}

// Reads the pairs rather than flags, so stale flags do not affect the answer.
bool ColorTransform::isAlphaOnly() const {
    const int16_t alpha = pairs[kAlpha].multiplier;
    return alpha >= 0 && alpha <= kUnitMultiplier && pairs[kRed].multiplier == kUnitMultiplier &&
           pairs[kGreen].multiplier == kUnitMultiplier && pairs[kBlue].multiplier == kUnitMultiplier &&
           pairs[kAlpha].offset == 0 && pairs[kRed].offset == 0 && pairs[kGreen].offset == 0 &&
           pairs[kBlue].offset == 0;
}

void ColorTransform::updateFlags() {
    bool multipliers = false;
    bool offsets = false;
    for (const Pair& pair : pairs) {
        multipliers |= pair.multiplier != kUnitMultiplier;
        offsets |= pair.offset != 0;
    }
    flags = (multipliers ? kMultipliers : 0) | (offsets ? kOffsets : 0);
}

void ColorTransform::concat(ColorTransform& a, const ColorTransform& b) {
    if (b.flags == kIdentity) return;
    if (a.flags == kIdentity) {
        a = b;
        return;
    }
    for (int channel = 0; channel < 4; ++channel) {
        Pair& into = a.pairs[channel];
        const Pair& from = b.pairs[channel];
        // The offset comes first because it needs a's old multiplier. With a = (128, 10) and b =
        // (128, 40) the result is (64, 30): on a colour, b acts first and a second.
        into.offset = int16_t(into.offset + ((int32_t(from.offset) * into.multiplier) >> 8));
        into.multiplier = int16_t((int32_t(from.multiplier) * into.multiplier) >> 8);
    }
    // Products can return to 256, as 512 with 128 does, so the flags are worked out afresh.
    a.updateFlags();
}

uint32_t ColorTransform::applyToColor(uint32_t argb) const {
    if (flags == kIdentity) return argb;
    uint32_t result = 0;
    for (int channel = 0; channel < 4; ++channel) {
        const int32_t shift = 24 - 8 * channel;  // alpha, red, green, blue from the top
        const int32_t value = int32_t((argb >> shift) & 0xFF);
        int32_t mapped = ((value * pairs[channel].multiplier) >> 8) + pairs[channel].offset;
        // Bits outside the low byte mark both negative and too large values: 200 × 384 >> 8 = 300
        // becomes 255.
        if (mapped & ~0xFF) mapped = mapped < 0 ? 0 : 255;
        result |= uint32_t(mapped) << shift;
    }
    return result;
}

}  // namespace Zunder
