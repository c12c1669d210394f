#pragma once
// The nested groups a shape is painted inside, one level per ancestor display object
// with a blend mode, outermost first. Each level begins at a layer number (`ids`);
// colours whose stacks agree on a level's id belong to one group and are flattened
// together before the group is blended onto what lies below it with the level's mode.
// Mode 1 marks a plain level that needs no buffer of its own.
//
// The transforms are the caller's while it builds a stack; the stack a colour keeps
// until its paint owns copies of them (ownTransformCopies), since the caller's records
// may go before the paint runs.

#include <cstdint>

#include "base/geom/ColorTransform.h"

namespace render {

enum BlendMode : uint8_t {
    kBlendNormal = 0,
    kBlendNormalTransparent = 1,
    kBlendLayer = 2,
    kBlendMultiply = 3,
    kBlendScreen = 4,
    kBlendLighten = 5,
    kBlendDarken = 6,
    kBlendDifference = 7,
    kBlendAdd = 8,
    kBlendSubtract = 9,
    kBlendInvert = 10,
    kBlendAlpha = 11,
    kBlendErase = 12,
    kBlendOverlay = 13,
    kBlendHardlight = 14,
    kBlendShader = 15,
};

struct LayerGroupStack {
    static constexpr int kMaxLevels = 24;
    static constexpr uint8_t kPlainLevel = kBlendNormalTransparent;
    static constexpr uint8_t kSingleColourBit = 0x80;

    uint8_t count = 0;
    uint8_t current = 0;
    uint16_t ids[kMaxLevels] = {};
    uint8_t modes[kMaxLevels] = {};
    const Zunder::ColorTransform* transforms[kMaxLevels] = {};
    void* shaders[kMaxLevels] = {};

    // Opens a level on top, its id copied from the level below until the context
    // writes the layer number (`RasterContext::pushLayerId`). False when full.
    bool push(uint8_t mode, const Zunder::ColorTransform* transform = nullptr) {
        if (count >= kMaxLevels) return false;
        ids[count] = count ? ids[count - 1] : 0;
        modes[count] = mode;
        transforms[count] = transform;
        shaders[count] = nullptr;
        ++count;
        return true;
    }

    // Replaces every transform by a heap copy that this stack owns.
    void ownTransformCopies() {
        for (int level = 0; level < count && level < kMaxLevels; ++level)
            if (transforms[level]) transforms[level] = new Zunder::ColorTransform(*transforms[level]);
    }
    // Frees the copies made by ownTransformCopies.
    void freeTransformCopies() {
        for (int level = 0; level < count && level < kMaxLevels; ++level) {
            delete transforms[level];
            transforms[level] = nullptr;
        }
    }
};

}  // namespace render
