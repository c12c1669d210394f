/*
 * Turns a gradient's stops and colour transform into a small texture and keeps it for reuse.
 * `find` hashes the pair to a home slot and returns a matching entry or one set up for it, but
 * builds no texels. That waits for the entry's `bind`, which creates the texture, fills it from
 * `buildRamp` while `needsRebuild` is set, and binds it. In the run layout a later miss may refill
 * the same entry for another gradient, so a found entry has to be bound before the next `find`.
 */
#include "render/gpu/draw/GradientRampCache.h"

#include <algorithm>
#include <cstring>

#include "render/gpu/draw/GLDrawContext.h"
#include "render/soft/fills/RColor.h"

namespace render {

namespace {

bool sameTransform(const Zunder::ColorTransform& a, const Zunder::ColorTransform& b) {
    return a.flags == b.flags && std::memcmp(a.words, b.words, sizeof(a.words)) == 0;
}

}  // namespace

GradientRampEntry::~GradientRampEntry() {
    // The context is set by the first `bind`, before the texture is made, so an entry that was
    // never bound has nothing to give back.
    if (context) {
        if (texture) texture->releaseTexture(context, false);
        context->unregisterTexture(this);
    }
}

bool GradientRampEntry::matches(const GradientStops& other, const Zunder::ColorTransform* transform) const {
    if (stops.type != other.type || stops.interpolation != other.interpolation || stops.count != other.count)
        return false;
    for (uint32_t i = 0; i < stops.count; ++i)
        if (stops.ratios[i] != other.ratios[i] || stops.colors[i] != other.colors[i]) return false;
    // A null transform matches an entry built without one. `find` turns identity transforms into
    // null first, so both spellings reach the same entry.
    if (!transform) return colorTransform.flags == 0;
    return sameTransform(colorTransform, *transform);
}

// Only the key changes here: the texture object and its storage stay, and the next `bind` uploads
// the new ramp over the old texels.
void GradientRampEntry::reset(const GradientStops& newStops, const Zunder::ColorTransform* transform,
                              uint16_t home) {
    stops = newStops;
    if (transform)
        colorTransform = *transform;
    else
        colorTransform.setIdentity();
    homeSlot = home;
    needsRebuild = 1;
}

bool GradientRampEntry::bind(GLDrawContext* drawContext, uint32_t unit, int32_t, int32_t filter) {
    // The entry stays with the first context it is bound in; later calls create, fill and bind
    // through that one.
    if (!context) {
        context = drawContext;
        context->registerTexture(this);
    }
    if (!texture) texture = context->createTexture(this);
    if (!texture->isValid()) {
        // Newly allocated storage holds no ramp, so the texels must be uploaded even when the
        // stops have not changed.
        needsRebuild = 1;
        if (!texture->allocate(context, kRampWidth, 1, kFormatRGBA8888)) return false;
    }
    if (needsRebuild) {
        uint8_t texels[kRampWidth * 4];
        buildRamp(texels);
        if (!texture->upload(context, 0, 0, kRampWidth, 1, texels, sizeof(texels), kFormatRGBA8888, nullptr))
            return false;
        // Cleared only after a successful upload, so a failed one is tried again at the next bind.
        needsRebuild = 0;
    }
    return texture->bind(context, unit, filter == kFilterNearest ? kFilterNearest : kFilterLinear);
}

void GradientRampEntry::unbind(GLDrawContext* drawContext, uint32_t unit) {
    if (texture) texture->unbind(drawContext, unit);
}

// The stops and transform are kept, which is enough for a later `bind` to build the ramp again.
void GradientRampEntry::release() {
    if (texture) texture->releaseTexture(context, false);
    needsRebuild = 1;
}

void GradientRampEntry::buildRamp(uint8_t texels[kRampWidth * 4]) const {
    const uint32_t count = std::min(stops.count, GradientStops::kMaxStops);
    int32_t colors[GradientStops::kMaxStops][4];  // R, G, B, A of each stop
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t argb = stops.colors[i];
        if (colorTransform.flags != 0) argb = applyColorTransform(colorTransform, argb);
        colors[i][0] = int32_t(argb >> 16 & 0xFF);
        colors[i][1] = int32_t(argb >> 8 & 0xFF);
        colors[i][2] = int32_t(argb & 0xFF);
        colors[i][3] = int32_t(argb >> 24);
        // Colours are blended in linear light and converted back after the blend; alpha is left as
        // it is.
        if (stops.interpolation == 1)
            for (int c = 0; c < 3; ++c) colors[i][c] = srgbToLinear8(colors[i][c]);
    }
    // The zero fill is the result for a gradient without stops: 256 transparent texels.
    int32_t ramp[kRampWidth][4] = {};
    if (count > 0) {
        const int32_t first = stops.ratios[0];
        for (int32_t p = 0; p <= first; ++p) std::memcpy(ramp[p], colors[0], sizeof(ramp[p]));
        int32_t r0 = first;
        for (uint32_t i = 1; i < count; ++i) {
            // A ratio below the previous one is raised to it, so positions never run backwards and
            // the division below never sees a negative span.
            const int32_t r1 = std::max<int32_t>(stops.ratios[i], r0);
            const int32_t* c0 = colors[i - 1];
            const int32_t* c1 = colors[i];
            // Two stops at one position make a hard edge, the later colour taking that texel. This
            // branch also keeps a zero span away from the division.
            if (r1 == r0 || std::memcmp(c0, c1, sizeof(colors[i])) == 0) {
                for (int32_t p = r0; p <= r1; ++p) std::memcpy(ramp[p], c1, sizeof(ramp[p]));
            } else {
                // 16.16 fixed point, with 32768 added to round. From 0 at ratio 0 to 255 at ratio
                // 255 the step is 257, and texel 128 gets (32768 + 32640 * 257) >> 16 = 128.
                const int32_t step = 65536 / (r1 - r0);
                for (int32_t p = r0; p <= r1; ++p)
                    for (int c = 0; c < 4; ++c)
                        ramp[p][c] = (32768 + (c1[c] * (p - r0) + c0[c] * (r1 - p)) * step) >> 16;
            }
            r0 = r1;
        }
        for (int32_t p = r0; p < int32_t(kRampWidth); ++p)
            std::memcpy(ramp[p], colors[count - 1], sizeof(ramp[p]));
    }
    for (uint32_t p = 0; p < kRampWidth; ++p) {
        int32_t* texel = ramp[p];
        if (stops.interpolation == 1)
            for (int c = 0; c < 3; ++c) texel[c] = linearToSrgb8(texel[c]);
        const int32_t alpha = texel[3];
        uint8_t* out = texels + p * 4;
        // Premultiplied after the conversion back to sRGB. The shift divides by 256, so a colour
        // byte never exceeds its alpha: 200 at alpha 128 gives 100.
        out[0] = uint8_t(texel[0] * alpha >> 8);
        out[1] = uint8_t(texel[1] * alpha >> 8);
        out[2] = uint8_t(texel[2] * alpha >> 8);
        out[3] = uint8_t(alpha);
    }
}

uint32_t GradientRampCache::hashOf(const GradientStops& stops, const Zunder::ColorTransform* transform) {
    uint32_t h = stops.hash;
    if (transform && transform->flags != 0) {
        const uint32_t* t = transform->words;
        const uint32_t w = t[0] ^ (t[1] * 4) ^ (t[2] << 4) ^ (t[3] << 8);
        // Folds the high half into the low bits, since `find` picks the slot from the lowest nine
        // bits alone.
        const uint32_t folded = w ^ (w >> 16);
        h = folded ^ h ^ ((folded >> 8) & 255);
    }
    return h;
}

void GradientRampCache::moveToHome(uint32_t home, uint32_t from) {
    while (from != home) {
        const uint32_t before = (from + kSlotCount - 1) % kSlotCount;
        std::swap(m_slots[from], m_slots[before]);
        from = before;
    }
}

GradientRampEntry* GradientRampCache::find(const GradientStops& stops,
                                           const Zunder::ColorTransform* transform, bool chained) {
    // An identity transform is no transform.
    if (transform && transform->flags == 0) transform = nullptr;
    const uint32_t home = hashOf(stops, transform) & (kSlotCount - 1);
    if (chained) {
        for (GradientRampEntry* entry = m_slots[home].get(); entry; entry = entry->next.get())
            if (entry->matches(stops, transform)) return entry;
        auto entry = std::make_unique<GradientRampEntry>();
        entry->reset(stops, transform, uint16_t(home));
        entry->next = std::move(m_slots[home]);
        m_slots[home] = std::move(entry);
        return m_slots[home].get();
    }

    // The run ends at the first slot that is empty or belongs to another home; nothing beyond it
    // is searched.
    uint32_t runLength = 0;
    while (runLength < kSlotCount) {
        GradientRampEntry* entry = m_slots[(home + runLength) % kSlotCount].get();
        if (!entry || entry->homeSlot != home) break;
        if (entry->matches(stops, transform)) {
            moveToHome(home, (home + runLength) % kSlotCount);
            return m_slots[home].get();
        }
        ++runLength;
    }
    uint32_t use;
    if (runLength == 0)
        use = home;  // empty, or another home's entry sits there
    else if (runLength < kSlotCount && !m_slots[(home + runLength) % kSlotCount])
        use = (home + runLength) % kSlotCount;
    else
        use = (home + runLength - 1) % kSlotCount;
    if (!m_slots[use]) m_slots[use] = std::make_unique<GradientRampEntry>();
    m_slots[use]->reset(stops, transform, uint16_t(home));
    moveToHome(home, use);
    return m_slots[home].get();
}

// Destroying a slot's entry also destroys the chain behind it, and bound entries call their
// context, which must still exist.
void GradientRampCache::clear() {
    for (auto& slot : m_slots) slot.reset();
}

}  // namespace render
