// A character's GPU cache entries live in its own table and in the drawing context's
// mesh cache at once: a second draw of a character finds its mesh group, eviction by
// the cache makes the character forget the entry, and a character that goes takes its
// entries out of the cache.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "display/swf/SCharacter.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/MeshCache.h"
#include "tests/gpu/MesaDrawWorld.h"
#include "tests/gpu/WrittenShapeBody.h"

namespace {

using coreplayer::SCharacter;
using render::MeshCache;
using render::MeshCacheEntry;

class CharacterCacheSized final : public MeshCacheEntry {
public:
    explicit CharacterCacheSized(size_t bytes, int* destroyed = nullptr) : m_destroyed(destroyed) {
        addSize(bytes);
    }
    ~CharacterCacheSized() override {
        if (m_destroyed) ++*m_destroyed;
    }

private:
    int* m_destroyed;
};

TEST(CharacterGpuCache, EvictionOfAnyCharactersEntryIsForgottenByThatCharacter) {
    MeshCache cache;
    cache.setLimit(1000);
    SCharacter first, second;
    ASSERT_TRUE(first.addGpuCacheEntry(cache, 1, std::make_unique<CharacterCacheSized>(400)));
    ASSERT_TRUE(second.addGpuCacheEntry(cache, 1, std::make_unique<CharacterCacheSized>(400)));
    ASSERT_TRUE(first.findGpuCacheEntry(1));  // now the newest: the second character's goes next
    ASSERT_TRUE(first.addGpuCacheEntry(cache, 2, std::make_unique<CharacterCacheSized>(400)));
    EXPECT_EQ(second.findGpuCacheEntry(1), nullptr);
    EXPECT_EQ(second.gpuCache->count(), 0);
    EXPECT_NE(first.findGpuCacheEntry(1), nullptr);
    EXPECT_NE(first.findGpuCacheEntry(2), nullptr);
    EXPECT_EQ(cache.totalSize(), 800u);
    // One entry over the whole budget stays alone.
    ASSERT_TRUE(second.addGpuCacheEntry(cache, 7, std::make_unique<CharacterCacheSized>(5000)));
    EXPECT_EQ(first.gpuCache->count(), 0);
    EXPECT_NE(second.findGpuCacheEntry(7), nullptr);
    EXPECT_EQ(cache.totalSize(), 5000u);
    cache.clear();
    EXPECT_EQ(second.findGpuCacheEntry(7), nullptr);
}

TEST(CharacterGpuCache, ACharacterThatGoesTakesItsEntriesOutOfTheCache) {
    MeshCache cache;
    int destroyed = 0;
    auto character = std::make_unique<SCharacter>();
    for (uint32_t key = 0; key < 3; ++key)
        ASSERT_TRUE(
            character->addGpuCacheEntry(cache, key, std::make_unique<CharacterCacheSized>(10, &destroyed)));
    SCharacter other;
    ASSERT_TRUE(other.addGpuCacheEntry(cache, 0, std::make_unique<CharacterCacheSized>(10)));
    character.reset();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(cache.totalSize(), 10u);
    EXPECT_EQ(cache.newest(), cache.oldest());
    // Evicting what is left reaches only the character still alive.
    cache.clear();
    EXPECT_EQ(other.findGpuCacheEntry(0), nullptr);
}

TEST(CharacterGpuCache, ANewEntryUnderAHeldKeyReplacesTheOldOne) {
    MeshCache cache;
    cache.setLimit(100);
    SCharacter character;
    int destroyed = 0;
    ASSERT_TRUE(character.addGpuCacheEntry(cache, 5, std::make_unique<CharacterCacheSized>(60, &destroyed)));
    auto replacement = std::make_unique<CharacterCacheSized>(60);
    MeshCacheEntry* newer = replacement.get();
    ASSERT_TRUE(character.addGpuCacheEntry(cache, 5, std::move(replacement)));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(cache.totalSize(), 60u);
    EXPECT_EQ(character.findGpuCacheEntry(5), newer);
}

// The draw path of a shape character: its group when it has one, else the shape read
// and cached under key 0.
struct CharacterCacheDraw {
    explicit CharacterCacheDraw(const swfwriter::Shape& shape) : body(shape) {}
    render::ShapeMeshGroup* groupFor(SCharacter& character, render::GLDrawContext& context) {
        if (MeshCacheEntry* held = character.findGpuCacheEntry(0))
            return static_cast<render::ShapeMeshGroup*>(held);
        ++reads;
        auto group = body.read(context.pathBuilder);
        if (!group) return nullptr;
        render::ShapeMeshGroup* kept = group.get();
        if (!character.addGpuCacheEntry(context.meshCache, 0, std::move(group))) return nullptr;
        return kept;
    }

    gputest::WrittenShapeBody body;
    int reads = 0;
};

swfwriter::Shape characterCacheSquare() {
    swfwriter::Shape shape;
    shape.version = 3;
    swfwriter::FillStyle fill;
    fill.color = swfwriter::Rgba{0, 255, 0, 255};
    shape.styles.fills.push_back(fill);
    shape.path.fill1(1).moveTo(40, 40).lineTo(280, 40).lineTo(280, 280).lineTo(40, 280).lineTo(40, 40);
    return shape;
}

TEST(CharacterGpuCacheOnMesa, ASecondDrawOfACharacterUsesItsCachedGroup) {
    constexpr int kSize = 16;
    gputest::MesaDrawWorld world(kSize, kSize);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    render::GLDrawContext& context = *world.drawContext;
    context.setCoordinateScale(20);
    SCharacter character;
    CharacterCacheDraw draw(characterCacheSquare());
    render::ShapeMeshGroup* drawnFirst = nullptr;
    for (int frame = 0; frame < 2; ++frame) {
        world.gl().glClearColor(0, 0, 0, 1);
        world.gl().glClear(GL_COLOR_BUFFER_BIT);
        render::ShapeMeshGroup* group = draw.groupFor(character, context);
        ASSERT_TRUE(group);
        if (frame == 0) drawnFirst = group;
        EXPECT_EQ(group, drawnFirst);
        ASSERT_TRUE(group->draw(&context, render::DrawState{}, nullptr));
        const std::vector<uint8_t> pixels = world.readPixels(0, 0, kSize, kSize);
        EXPECT_EQ(pixels[size_t((kSize - 1 - 8) * kSize + 8) * 4 + 1], 255) << frame;
        EXPECT_EQ(pixels[size_t((kSize - 1 - 15) * kSize + 15) * 4 + 1], 0) << frame;
    }
    EXPECT_EQ(draw.reads, 1);
    // Releasing the GL resources empties the cache; the character reads its shape again.
    context.releaseGLResources();
    EXPECT_EQ(character.findGpuCacheEntry(0), nullptr);
    ASSERT_TRUE(draw.groupFor(character, context));
    EXPECT_EQ(draw.reads, 2);
}

}  // namespace
