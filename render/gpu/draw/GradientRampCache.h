#pragma once
// The drawing context's cache of gradient ramp textures: 512 slots, each entry a
// 256 x 1 texture of premultiplied RGBA built from one gradient's stops under one
// colour transform. An entry's home slot is its hash (the stops' hash, mixed with the
// transform's words when the transform is not the identity) AND 511.
//
// Slots normally hold runs: the entries of one home sit in consecutive slots from the
// home on (wrapping at 512), most recently used first. A hit moves its entry to the
// home slot and shifts the ones before it forward by one; a miss takes the first empty
// slot after the run, or else the run's last slot (its entry is rebuilt for the new
// gradient), or the home slot itself when another home's entry sits there, and moves
// the result to the home slot. On the Qualcomm driver each slot instead heads a chain
// that only grows. Entries live until their slot is reused or `clear`.

#include <array>
#include <cstdint>
#include <memory>

#include "base/geom/ColorTransform.h"
#include "render/gpu/tess/FillStyle.h"
#include "render/gpu/textures/GLTexture.h"
#include "render/gpu/textures/TextureSource.h"

namespace render {

class GradientRampEntry final : public TextureSource {
public:
    static constexpr uint32_t kRampWidth = 256;

    GradientRampEntry() = default;
    ~GradientRampEntry() override;

    bool bind(GLDrawContext* context, uint32_t unit, int32_t lodBias, int32_t filter) override;
    void unbind(GLDrawContext* context, uint32_t unit) override;
    void release() override;
    uint32_t storageWidth() override { return kRampWidth; }
    uint32_t storageHeight() override { return 1; }
    uint32_t descriptionFlags(GLDrawContext*) override { return 0; }
    uint32_t contentWidth() override { return kRampWidth; }
    uint32_t contentHeight() override { return 1; }

    // Whether this entry holds the ramp of these stops under `transform` (null: none).
    bool matches(const GradientStops& stops, const Zunder::ColorTransform* transform) const;
    void reset(const GradientStops& stops, const Zunder::ColorTransform* transform, uint16_t home);
    // The 256 texels (bytes R, G, B, A, premultiplied) of the entry's gradient.
    void buildRamp(uint8_t texels[kRampWidth * 4]) const;

    GradientStops stops;
    Zunder::ColorTransform colorTransform;  // flags 0 when built without one
    uint16_t homeSlot = 0;
    uint8_t needsRebuild = 1;
    std::unique_ptr<GLTexture> texture;
    GLDrawContext* context = nullptr;
    std::unique_ptr<GradientRampEntry> next;  // the chain of a slot (Qualcomm only)
};

class GradientRampCache {
public:
    static constexpr uint32_t kSlotCount = 512;

    // The slot an entry of these stops under `transform` (null: none) calls home.
    static uint32_t hashOf(const GradientStops& stops, const Zunder::ColorTransform* transform);

    // The entry to bind; `chained` selects the Qualcomm layout.
    GradientRampEntry* find(const GradientStops& stops, const Zunder::ColorTransform* transform,
                            bool chained);
    GradientRampEntry* slot(uint32_t index) const { return m_slots[index % kSlotCount].get(); }
    void clear();

private:
    // Moves the entry at `from` to `home`, shifting those between forward by one.
    void moveToHome(uint32_t home, uint32_t from);

    std::array<std::unique_ptr<GradientRampEntry>, kSlotCount> m_slots;
};

}  // namespace render
