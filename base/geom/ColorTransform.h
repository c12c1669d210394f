#pragma once
// A per-channel colour transform: for each of alpha, red, green and blue (alpha first)
// a multiplier in 8.8 fixed point (256 = 1.0) and an offset in channel units, applied
// to a channel value v as ((multiplier × v) >> 8) + offset, clamped to 0..255. Each
// (multiplier, offset) pair is also one 32-bit word, through which pairs are copied and
// compared.
//
// `flags` classifies the transform so renderers can skip work: 0 identity, 1 only
// multipliers differ from 256, 2 only offsets differ from 0, 3 both. updateFlags
// recomputes it after the pairs change.

#include <cstddef>
#include <cstdint>

namespace Zunder {

struct ColorTransform {
    enum Channel { kAlpha = 0, kRed = 1, kGreen = 2, kBlue = 3 };
    enum Flags : int32_t { kIdentity = 0, kMultipliers = 1, kOffsets = 2, kMultipliersAndOffsets = 3 };
    static constexpr int16_t kUnitMultiplier = 256;

    struct Pair {
        int16_t multiplier;
        int16_t offset;
    };

    ColorTransform() { setIdentity(); }

    void setIdentity();
    // Alpha multiplier 0..256 and nothing else: the transform only fades.
    bool isAlphaOnly() const;
    void updateFlags();
    // a followed by b in one transform: b's offsets are scaled by a's multipliers and
    // the multipliers multiplied, in 16-bit arithmetic. An identity operand (flags 0)
    // leaves the other as it is.
    static void concat(ColorTransform& a, const ColorTransform& b);
    // An 0xAARRGGBB colour through the transform: each channel times its 8.8 multiplier,
    // shifted down by 8, plus its offset, clamped to 0..255. An identity (flags 0) gives
    // the colour unchanged.
    uint32_t applyToColor(uint32_t argb) const;

    int32_t flags;
    union {
        Pair pairs[4];      // indexed by Channel
        uint32_t words[4];  // one per pair
    };
};

static_assert(sizeof(ColorTransform) == 20);
static_assert(offsetof(ColorTransform, pairs) == 4);

}  // namespace Zunder
