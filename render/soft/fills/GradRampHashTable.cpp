/*
 * Keeps one built ramp per distinct gradient together with a count of its holders. Lookups narrow
 * the search to a bucket by hash and then compare the full key, so a collision costs time but
 * cannot mix up ramps. A miss on acquire builds the ramp, and the release that brings the count to
 * 0 frees it, so each acquire needs one matching release.
 */
#include "render/soft/fills/GradRampHashTable.h"

#include <algorithm>

namespace render {

namespace {

uint8_t interpolationOf(const GradientFillData& gradient) {
    return gradient.spreadAndInterpolation & 3;
}

}  // namespace

GradRampHashTable::GradRampHashTable() = default;
GradRampHashTable::~GradRampHashTable() = default;

// The first and last stop colours, the stop count and the mode spread the keys over the
// buckets; a gradient without stops hashes as if both colours were 0.
uint32_t GradRampHashTable::hashOf(const GradientFillData& gradient) {
    const GradientRecord& record = gradient.gradient;
    const uint32_t first = record.count ? record.colour[0] : 0;
    const uint32_t last = record.count ? record.colour[record.count - 1] : 0;
    // Middle stops and ratios are left out, so gradients differing only there share a bucket.
    // Stops 0xFF000000 and 0xFFFFFFFF in mode 0 give 0x00FFFFFF + 0x08000000 = 0x08FFFFFF, bucket
    // 8.
    return ((first ^ last) & 0x3FFFFFFF) + (uint32_t(record.count) << 26) +
           (uint32_t(interpolationOf(gradient)) << 30);
}

bool GradRampHashTable::sameKey(const Entry& entry, const GradientFillData& gradient) {
    const GradientRecord& record = gradient.gradient;
    if (entry.interpolation != interpolationOf(gradient) || entry.key.count != record.count) return false;
    for (int stop = 0; stop < record.count; ++stop)
        if (entry.key.colour[stop] != record.colour[stop] || entry.key.ratio[stop] != record.ratio[stop])
            return false;
    return true;
}

std::vector<std::unique_ptr<GradRampHashTable::Entry>>& GradRampHashTable::bucketOf(
    const GradientFillData& gradient) {
    return m_buckets[hashOf(gradient) % kBucketCount];
}

const GradRampHashTable::Entry* GradRampHashTable::find(const GradientFillData& gradient) const {
    for (const auto& entry : m_buckets[hashOf(gradient) % kBucketCount])
        if (sameKey(*entry, gradient)) return entry.get();
    return nullptr;
}

const uint32_t* GradRampHashTable::acquireGradientRamp(const GradientFillData& gradient) {
    auto& bucket = bucketOf(gradient);
    for (auto& entry : bucket)
        if (sameKey(*entry, gradient)) {
            ++entry->uses;
            return entry->ramp;
        }
    auto entry = std::make_unique<Entry>();
    entry->interpolation = interpolationOf(gradient);
    entry->key = gradient.gradient;
    entry->uses = 1;
    buildGradientRamp(entry->key, entry->ramp, entry->interpolation);
    bucket.push_back(std::move(entry));
    // The ramp lives inside the heap entry, so this pointer survives growth of the bucket's vector
    // and dies with the last release.
    return bucket.back()->ramp;
}

// The gradient must still have the stops and mode it was acquired with, or its own entry keeps the
// use.
void GradRampHashTable::releaseGradientRamp(const GradientFillData& gradient) {
    auto& bucket = bucketOf(gradient);
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if (!sameKey(**it, gradient)) continue;
        if ((*it)->uses > 0) --(*it)->uses;
        // Erasing invalidates `it`, so the loop must not continue after this.
        if ((*it)->uses == 0) bucket.erase(it);
        return;
    }
}

size_t GradRampHashTable::entryCount() const {
    size_t count = 0;
    for (const auto& bucket : m_buckets) count += bucket.size();
    return count;
}

uint32_t GradRampHashTable::useCount(const GradientFillData& gradient) const {
    const Entry* entry = find(gradient);
    return entry ? entry->uses : 0;
}

}  // namespace render
