// The gradient ramp cache: ramp texels (against the software renderer's ramp), hits,
// misses, most-recently-used order within a run, eviction, the Qualcomm chains, and the
// ramp reaching a texture on Mesa.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "render/gpu/context/GLContext.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/GradientRampCache.h"
#include "render/soft/fills/RColor.h"
#include "tests/gpu/FakeGLDriver.h"
#include "tests/gpu/MesaDrawWorld.h"

using namespace render;

namespace {

// Takes ratio and ARGB colour pairs and passes them through GradientFillStyle, so the stops come
// back with the hash that setStops leaves in them, which the lookup tests below rely on.
GradientStops rampStops(std::vector<std::pair<uint8_t, uint32_t>> stops, uint32_t interpolation = 0) {
    GradientFillStyle style;
    std::vector<uint32_t> colours;
    std::vector<uint8_t> ratios;
    for (auto [ratio, colour] : stops) ratios.push_back(ratio), colours.push_back(colour);
    style.setInterpolation(interpolation);
    style.setStops(uint32_t(stops.size()), colours.data(), ratios.data());
    return style.stops;
}

// Builds the ramp in plain memory, four bytes per texel in the order red, green, blue, alpha, so
// the arithmetic can be tested without a GL context or a cache. A null transform leaves the stop
// colours as they are.
std::vector<uint8_t> rampTexels(const GradientStops& stops,
                                const Zunder::ColorTransform* transform = nullptr) {
    GradientRampEntry entry;
    entry.reset(stops, transform, 0);
    std::vector<uint8_t> texels(GradientRampEntry::kRampWidth * 4);
    entry.buildRamp(texels.data());
    return texels;
}

// The multiplier is in 256ths, so 256 keeps alpha and 128 halves it; the offset is added to red.
// The pairs are written directly, so updateFlags has to follow the writes.
Zunder::ColorTransform rampTransform(int16_t alphaMultiplier, int16_t redOffset) {
    Zunder::ColorTransform transform;
    transform.pairs[Zunder::ColorTransform::kAlpha].multiplier = alphaMultiplier;
    transform.pairs[Zunder::ColorTransform::kRed].offset = redOffset;
    transform.updateFlags();
    return transform;
}

// Two gradients of one home slot but different stops, found by varying a colour.
std::vector<GradientStops> rampStopsOfOneHome(size_t count) {
    // The home slot is the low nine bits of the hash, 0 to 511.
    const uint32_t home =
        GradientRampCache::hashOf(rampStops({{0, 0xFF000000}, {255, 0xFFFFFFFF}}), nullptr) & 511;
    std::vector<GradientStops> found;
    // The search starts at the reference gradient itself, so the first one found is black to
    // white. It has no other end than reaching the count, and each match has a different first
    // colour, so no two results are equal.
    for (uint32_t colour = 0xFF000000; found.size() < count; ++colour) {
        GradientStops stops = rampStops({{0, colour}, {255, 0xFFFFFFFF}});
        if ((GradientRampCache::hashOf(stops, nullptr) & 511) == home) found.push_back(stops);
    }
    return found;
}

}  // namespace

TEST(GradientRamp, BlackToWhitePremultipliesWithAShiftByEight) {
    std::vector<uint8_t> texels = rampTexels(rampStops({{0, 0xFF000000}, {255, 0xFFFFFFFF}}));
    const uint8_t* at128 = &texels[128 * 4];
    const uint8_t* at255 = &texels[255 * 4];
    // Grey 128 at alpha 255 gives 128 × 255 >> 8 = 127, and white gives 255 × 255 >> 8 = 254, so
    // an opaque colour channel never reaches 255. Alpha is not multiplied and stays 255.
    EXPECT_EQ(std::vector<uint8_t>(at128, at128 + 4), (std::vector<uint8_t>{127, 127, 127, 255}));
    EXPECT_EQ(std::vector<uint8_t>(at255, at255 + 4), (std::vector<uint8_t>{254, 254, 254, 255}));
}

TEST(GradientRamp, EndsHoldTheirColoursAndARatioBelowThePreviousOneCountsAsIt) {
    // Red until 64, then a step to blue at 128 (the 100 counts as 128), held to the end.
    std::vector<uint8_t> texels =
        rampTexels(rampStops({{64, 0xFFFF0000}, {128, 0xFF00FF00}, {100, 0xFF0000FF}}));
    // Texel 0 lies before the first stop and takes that stop's red; the shift turns 255 into 254.
    for (int p : {0, 64}) EXPECT_EQ(texels[p * 4], 254) << p;
    // Green and blue both stand at 128 here, and the later stop wins: blue is full and green is
    // already gone.
    EXPECT_EQ(texels[128 * 4 + 2], 254);
    EXPECT_EQ(texels[128 * 4 + 1], 0);
    EXPECT_EQ(texels[255 * 4 + 2], 254);
}

TEST(GradientRamp, MatchesTheSoftwareRampWithinOnePerChannel) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, uint32_t>> stops;
        uint32_t interpolation;
    };
    // The cases cover a middle stop, alpha falling to zero, a first stop above ratio 0 whose
    // colour must fill the texels before it, and the second interpolation mode.
    const Case cases[] = {
        {"black to white", {{0, 0xFF000000}, {255, 0xFFFFFFFF}}, 0},
        {"three opaque stops", {{0, 0xFFFF0000}, {90, 0xFF00FF00}, {255, 0xFF2040C0}}, 0},
        {"fading", {{0, 0xFF3366CC}, {255, 0x00FFFFFF}}, 0},
        {"translucent stops late start", {{40, 0x80FF8000}, {200, 0xC00080FF}}, 0},
        {"linear light", {{0, 0xFFFF0000}, {255, 0xFF0000FF}}, 1},
    };
    for (const Case& c : cases) {
        GradientStops stops = rampStops(c.stops, c.interpolation);
        std::vector<uint8_t> texels = rampTexels(stops);
        // The record is copied from the finished stops, not from the case table, so both ramp
        // builders start from the same data.
        GradientRecord record;
        record.count = uint8_t(stops.count);
        for (uint32_t i = 0; i < stops.count; ++i) {
            record.ratio[i] = stops.ratios[i];
            record.colour[i] = stops.colors[i];
        }
        // The buffer has one entry more than the 256 that are compared.
        uint32_t software[257];
        buildGradientRamp(record, software, int(c.interpolation));
        int worst = 0;
        for (int p = 0; p < 256; ++p) {
            // The software ramp packs a pixel as ARGB in one word, while the texels are separate
            // RGBA bytes, so the channels are reordered before comparing.
            const uint32_t argb = software[p];
            const int expected[4] = {int(argb >> 16 & 255), int(argb >> 8 & 255), int(argb & 255),
                                     int(argb >> 24)};
            for (int channel = 0; channel < 4; ++channel)
                worst = std::max(worst, std::abs(int(texels[p * 4 + channel]) - expected[channel]));
        }
        EXPECT_LE(worst, 1) << c.name;
    }
}

TEST(GradientRamp, TheColourTransformAppliesToTheStopsBeforeInterpolating) {
    // Both stops have the same colour, so the ramp is flat and texel 0 stands for all of it.
    GradientStops stops = rampStops({{0, 0xFF000000}, {255, 0xFF000000}});
    Zunder::ColorTransform transform = rampTransform(128, 255);
    std::vector<uint8_t> texels = rampTexels(stops, &transform);
    // Red 0 + 255 = 255 at alpha 255 × 128 >> 8 = 127, premultiplied: 126.
    EXPECT_EQ(texels[0], 126);
    EXPECT_EQ(texels[3], 127);
    EXPECT_EQ(texels[1], 0);
}

TEST(GradientRampCacheLookup, TheTransformMixesIntoTheHomeSlot) {
    GradientStops stops = rampStops({{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    Zunder::ColorTransform identity;
    // An identity transform adds nothing to the hash, so it shares a home slot with a null
    // transform.
    EXPECT_EQ(GradientRampCache::hashOf(stops, &identity), stops.hash);
    Zunder::ColorTransform transform = rampTransform(128, 0);
    const uint32_t* t = transform.words;
    // The four transform words are shifted by 0, 2, 4 and 8 bits before mixing, so equal words do
    // not simply cancel out. The upper half and then bits 8 to 15 are folded down, because the
    // slot is taken from the low bits.
    const uint32_t w = t[0] ^ (t[1] * 4) ^ (t[2] << 4) ^ (t[3] << 8);
    const uint32_t folded = w ^ (w >> 16);
    EXPECT_EQ(GradientRampCache::hashOf(stops, &transform), folded ^ stops.hash ^ ((folded >> 8) & 255));
}

TEST(GradientRampCacheLookup, HitsMissesAndTwoTransformsGiveTwoEntries) {
    GradientRampCache cache;
    GradientStops stops = rampStops({{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    // The last argument chooses the layout: false keeps runs of neighbouring slots, true keeps
    // chains. A hit returns the same object, so comparing pointers tells hits from misses.
    GradientRampEntry* plain = cache.find(stops, nullptr, false);
    EXPECT_EQ(cache.find(stops, nullptr, false), plain);
    Zunder::ColorTransform identity;
    EXPECT_EQ(cache.find(stops, &identity, false), plain);
    Zunder::ColorTransform half = rampTransform(128, 0), red = rampTransform(256, 40);
    GradientRampEntry* halfEntry = cache.find(stops, &half, false);
    GradientRampEntry* redEntry = cache.find(stops, &red, false);
    EXPECT_NE(halfEntry, plain);
    EXPECT_NE(redEntry, halfEntry);
    EXPECT_EQ(cache.find(stops, &half, false), halfEntry);
    // Spread is not part of the ramp: a gradient that differs only there shares it.
    GradientStops reflected = stops;
    reflected.spread = kMeshSpreadReflect;
    EXPECT_EQ(cache.find(reflected, nullptr, false), plain);
    // Moving one stop is enough for a new entry, even with the colours unchanged.
    GradientStops moved = rampStops({{0, 0xFF000000}, {200, 0xFFFFFFFF}});
    EXPECT_NE(cache.find(moved, nullptr, false), plain);
}

TEST(GradientRampCacheLookup, ARunKeepsTheMostRecentlyUsedAtHomeAndReusesItsLastSlot) {
    GradientRampCache cache;
    std::vector<GradientStops> sameHome = rampStopsOfOneHome(3);
    const uint32_t home = GradientRampCache::hashOf(sameHome[0], nullptr) & 511;
    GradientRampEntry* first = cache.find(sameHome[0], nullptr, false);
    GradientRampEntry* second = cache.find(sameHome[1], nullptr, false);
    EXPECT_NE(first, second);
    // The newer entry takes the home slot and pushes the older one along. Slots hold pointers, so
    // the objects themselves stay where they are.
    EXPECT_EQ(cache.slot(home), second);
    EXPECT_EQ(cache.slot(home + 1), first);
    // A hit moves its entry back home.
    EXPECT_EQ(cache.find(sameHome[0], nullptr, false), first);
    EXPECT_EQ(cache.slot(home), first);
    EXPECT_EQ(cache.slot(home + 1), second);

    // Another home's entry right after the run: the next miss of this home reuses the
    // run's last slot, evicting the least recently used.
    GradientStops neighbour;
    for (uint32_t colour = 0xFF000000;; ++colour) {
        neighbour = rampStops({{0, colour}, {128, 0xFF00FF00}});
        // The mask wraps the slot number: for home 510 the neighbour belongs in slot 0.
        if ((GradientRampCache::hashOf(neighbour, nullptr) & 511) == ((home + 2) & 511)) break;
    }
    GradientRampEntry* other = cache.find(neighbour, nullptr, false);
    EXPECT_EQ(cache.slot(home + 2), other);
    // The run holds first, then second, and the slot after it belongs to another home, so the run
    // cannot grow. The object in its last slot, second, is taken over and moved home, which pushes
    // first to the end.
    GradientRampEntry* third = cache.find(sameHome[2], nullptr, false);
    EXPECT_EQ(third, second);  // the same object, rebuilt for the new stops
    // The object still has the old gradient's state, so it must be marked for rebuilding before
    // its next use.
    EXPECT_TRUE(third->needsRebuild);
    EXPECT_EQ(cache.slot(home), third);
    EXPECT_EQ(cache.slot(home + 1), first);
    EXPECT_EQ(cache.slot(home + 2), other);
    EXPECT_TRUE(third->matches(sameHome[2], nullptr));
    // The evicted gradient misses now.
    EXPECT_EQ(cache.find(sameHome[1], nullptr, false), first);
    EXPECT_EQ(cache.slot(home), first);
}

// With chains, entries of one home hang from a single slot: the newest is at its head, the next
// slot stays empty, and the older entries are still found behind the head.
TEST(GradientRampCacheLookup, QualcommChainsGrowAndHitAnywhere) {
    GradientRampCache cache;
    std::vector<GradientStops> sameHome = rampStopsOfOneHome(3);
    const uint32_t home = GradientRampCache::hashOf(sameHome[0], nullptr) & 511;
    GradientRampEntry* entries[3];
    for (int i = 0; i < 3; ++i) entries[i] = cache.find(sameHome[i], nullptr, true);
    EXPECT_EQ(cache.slot(home), entries[2]);
    EXPECT_EQ(cache.slot(home + 1), nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cache.find(sameHome[i], nullptr, true), entries[i]);
    EXPECT_EQ(cache.slot(home), entries[2]);
}

TEST(GradientRampOnMesa, TheRampIsUploadedOnceAndRebuiltAfterARelease) {
    gputest::MesaDrawWorld world;
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    GLDrawContext& context = *world.drawContext;
    GradientStops stops = rampStops({{0, 0xFF000000}, {255, 0xFFFFFFFF}});
    GradientRampEntry* ramp = context.gradientRamp(stops, nullptr);
    // The lookup returns an entry that may not have a texture yet; bind builds the ramp, uploads
    // it, registers the entry with the context and clears needsRebuild.
    ASSERT_TRUE(ramp->bind(&context, 0, 0, 0));
    EXPECT_TRUE(context.isTextureRegistered(ramp));
    EXPECT_FALSE(ramp->needsRebuild);
    std::vector<uint8_t> pixels = world.readTexture(ramp->texture->name(), 256, 1);
    ASSERT_EQ(pixels.size(), 1024u);
    EXPECT_EQ(pixels[128 * 4], 127);
    EXPECT_EQ(pixels[255 * 4 + 3], 255);
    // The name is copied so that the second bind can be shown to keep the same texture.
    const GLuint name = ramp->texture->name();
    ASSERT_TRUE(ramp->bind(&context, 0, 0, 0));
    EXPECT_EQ(ramp->texture->name(), name);
    // After this call ramp points to a deleted object: its address may still be compared, but it
    // must not be dereferenced, and the gradient has to be looked up again.
    context.releaseGLResources();
    EXPECT_FALSE(context.isTextureRegistered(ramp));  // the cache deleted it
    GradientRampEntry* again = context.gradientRamp(stops, nullptr);
    ASSERT_TRUE(again->bind(&context, 0, 0, 0));
    // The rebuilt ramp must equal the first byte for byte, since it comes from the same stops.
    EXPECT_EQ(world.readTexture(again->texture->name(), 256, 1), pixels);
    EXPECT_EQ(world.gl().glGetError(), GLenum(GL_NO_ERROR));
}
