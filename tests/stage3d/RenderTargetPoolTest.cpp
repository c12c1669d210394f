// The render-target pool: objects reused by configuration, unchanged attachments
// reported as such, detached textures marked as rendered, purges only after a present,
// the sixteenth entry reconfigured, the back buffer's own object, and a texture released
// while attached kept until it is detached.

#include <gtest/gtest.h>

#include "tests/stage3d/Context3DTestSupport.h"

using namespace stage3dtest;

namespace {

struct PoolScene {
    PoolScene() { context.configureBackBuffer(64, 64, 0, false, {}); }
    Texture2DCore* texture(uint32_t size) {
        Texture2DCore* t = context.createTexture(size, size, kFormatBgra, false, 0);
        made.push_back(t);
        return t;
    }
    ~PoolScene() {
        context.setRenderToTexture(nullptr, false, 0, 0, 0);
        bool changed;
        context.bindRenderTargets(&changed);
        for (Texture2DCore* t : made) t->release();
    }
    RecordingContext3D context;
    std::vector<Texture2DCore*> made;
};

TEST(RenderTargetPool, UnchangedAttachmentsReuseTheObjectAndReportNoChange) {
    PoolScene scene;
    Texture2DCore* first = scene.texture(16);
    scene.context.setRenderToTexture(first, false, 0, 0, 0);
    bool changed = false;
    auto* target = static_cast<RecordingRenderTarget*>(scene.context.bindRenderTargets(&changed));
    ASSERT_TRUE(target);
    EXPECT_TRUE(changed);
    EXPECT_EQ(target->attached[0], first);
    EXPECT_EQ(first->pendingUses, 1u);
    EXPECT_EQ(scene.context.bindRenderTargets(&changed), target);
    EXPECT_FALSE(changed);
    // A re-upload renews the id: the attachment is made again.
    first->renewId();
    EXPECT_EQ(scene.context.bindRenderTargets(&changed), target);
    EXPECT_TRUE(changed);
    EXPECT_EQ(first->pendingUses, 1u);
}

TEST(RenderTargetPool, ADetachedTextureIsMarkedRenderedAndTheBackBufferHasItsOwnObject) {
    PoolScene scene;
    Texture2DCore* first = scene.texture(16);
    scene.context.setRenderToTexture(first, false, 0, 0, 0);
    bool changed;
    scene.context.bindRenderTargets(&changed);
    scene.context.setRenderToTexture(nullptr, false, 0, 0, 0);
    auto* backBuffer = static_cast<RecordingRenderTarget*>(scene.context.bindRenderTargets(&changed));
    ASSERT_TRUE(backBuffer);
    EXPECT_TRUE(first->renderedInto);
    EXPECT_EQ(first->pendingUses, 0u);
    EXPECT_EQ(backBuffer->config.width, 64u);
    EXPECT_EQ(scene.context.backBufferTargetsMade, 1);
    scene.context.configureBackBuffer(128, 64, 0, false, {});
    EXPECT_EQ(scene.context.bindRenderTargets(&changed), backBuffer);
    EXPECT_EQ(backBuffer->config.width, 128u);
    EXPECT_EQ(scene.context.backBufferTargetsMade, 1);
}

TEST(RenderTargetPool, EntriesUnusedSinceAPresentArePurgedAndTheSixteenthIsReconfigured) {
    PoolScene scene;
    bool changed;
    for (uint32_t size = 1; size <= 17; ++size) {
        scene.context.setRenderToTexture(scene.texture(size), false, 0, 0, 0);
        ASSERT_TRUE(scene.context.bindRenderTargets(&changed)) << size;
    }
    EXPECT_EQ(scene.context.renderTargetPoolCount(), Context3DCore::kRenderTargetPoolSize);
    EXPECT_EQ(scene.context.poolTargetsMade, 16);
    // A change of attachments after a present deletes the entries not used since the
    // purge before it: first none (all were used), then all but the one used since.
    struct Round {
        size_t texture, entries;
    };
    for (auto [texture, entries] : {Round{3, 16}, Round{4, 2}}) {
        scene.context.present(false, nullptr, nullptr);
        scene.context.setRenderToTexture(scene.made[texture], false, 0, 0, 0);
        scene.context.bindRenderTargets(&changed);
        EXPECT_EQ(scene.context.renderTargetPoolCount(), entries) << texture;
    }
    EXPECT_EQ(scene.context.aliveTargets, 2);
    EXPECT_EQ(scene.context.poolTargetsMade, 17);
}

TEST(RenderTargetPool, ATextureReleasedWhileAttachedWaitsUntilItIsDetached) {
    RecordingContext3D context;
    context.configureBackBuffer(64, 64, 0, false, {});
    Texture2DCore* texture = context.createTexture(16, 16, kFormatBgra, false, 0);
    context.setRenderToTexture(texture, false, 0, 0, 0);
    bool changed;
    context.bindRenderTargets(&changed);
    texture->release();
    // The present unbinds the slot: the last reference goes while the object holds it.
    context.present(false, nullptr, nullptr);
    EXPECT_EQ(context.deferredCount(), 1u);
    context.bindRenderTargets(&changed);
    context.collectDeferred(false);
    EXPECT_EQ(context.deferredCount(), 0u);
    EXPECT_EQ(context.registeredCount(), 0u);
}

}  // namespace
