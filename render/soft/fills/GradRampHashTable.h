#pragma once
// The shared ramps of gradient fills. One entry per distinct gradient key (interpolation
// mode, stop count, ratios and colours), holding its 257-entry ramp and the number of
// colours prepared with it. A colour acquires the ramp when it is prepared and releases
// it when its preparation is freed; the entry and its ramp go when the last colour
// releases it, so two shapes with the same gradient share one ramp while either is
// prepared. The player owns the table (`CorePlayer::gradientRamps`); the rasterizer,
// which knows nothing of the player, reaches it through its context. Used only from
// the main rendering thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/soft/fills/RColor.h"

namespace render {

class GradRampHashTable {
public:
    static constexpr int kBucketCount = 15;

    GradRampHashTable();
    ~GradRampHashTable();
    GradRampHashTable(const GradRampHashTable&) = delete;
    GradRampHashTable& operator=(const GradRampHashTable&) = delete;

    // The ramp of the fill's stops and interpolation mode, built on a miss; its use count
    // goes up by one.
    const uint32_t* acquireGradientRamp(const GradientFillData& gradient);
    // Lowers the use count of the fill's entry (never below 0) and removes the entry at 0.
    void releaseGradientRamp(const GradientFillData& gradient);

    size_t entryCount() const;
    // The use count of the fill's entry, 0 when there is none.
    uint32_t useCount(const GradientFillData& gradient) const;

private:
    struct Entry {
        uint8_t interpolation;
        GradientRecord key;
        uint32_t ramp[257];
        uint32_t uses;
    };

    static uint32_t hashOf(const GradientFillData& gradient);
    static bool sameKey(const Entry& entry, const GradientFillData& gradient);
    std::vector<std::unique_ptr<Entry>>& bucketOf(const GradientFillData& gradient);
    const Entry* find(const GradientFillData& gradient) const;

    std::vector<std::unique_ptr<Entry>> m_buckets[kBucketCount];
};

}  // namespace render
