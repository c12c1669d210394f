// The cache of tessellated shapes: eviction from the oldest end under the byte budget,
// drawing refreshing a group, callbacks on clearing and entries destroyed by their
// owners; and the tolerance that decides when a mesh's vertices are rebuilt.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/MeshCache.h"
#include "render/gpu/tess/MeshMatrices.h"
#include "render/gpu/tess/ShapeMesh.h"

namespace {

using render::MeshCache;
using render::MeshCacheEntry;

// An entry of a chosen size that records its evictions in a shared list.
class CacheTestEntry final : public MeshCacheEntry {
public:
    CacheTestEntry(int id, size_t bytes) : id(id) { addSize(bytes); }
    int id;
};

struct CacheEvictionLog {
    std::vector<int> evicted;
    static void record(void* data, MeshCacheEntry* entry) {
        // A mesh group counts as 0.
        auto* sized = dynamic_cast<CacheTestEntry*>(entry);
        static_cast<CacheEvictionLog*>(data)->evicted.push_back(sized ? sized->id : 0);
    }
};

CacheTestEntry* addCacheEntry(MeshCache& cache, CacheEvictionLog& log, int id, size_t bytes) {
    auto entry = std::make_unique<CacheTestEntry>(id, bytes);
    entry->setEvictionCallback(&CacheEvictionLog::record, &log);
    CacheTestEntry* raw = entry.get();
    cache.add(std::move(entry));
    return raw;
}

TEST(MeshCache, EvictsFromTheOldestEndAndKeepsAnOversizedNewcomerAlone) {
    CacheEvictionLog log;  // outlives the cache, whose end still calls back
    MeshCache cache;
    cache.setLimit(1000);
    addCacheEntry(cache, log, 1, 400);
    addCacheEntry(cache, log, 2, 400);
    EXPECT_EQ(cache.totalSize(), 800u);
    addCacheEntry(cache, log, 3, 400);
    EXPECT_EQ(log.evicted, (std::vector<int>{1}));
    EXPECT_EQ(cache.totalSize(), 800u);
    // One entry over the whole budget evicts every other and stays.
    CacheTestEntry* huge = addCacheEntry(cache, log, 4, 5000);
    EXPECT_EQ(log.evicted, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(cache.newest(), huge);
    EXPECT_EQ(cache.oldest(), huge);
    EXPECT_EQ(cache.totalSize(), 5000u);
}

TEST(MeshCache, DrawingAGroupMovesItToTheNewestEnd) {
    CacheEvictionLog log;  // outlives the cache, whose end still calls back
    MeshCache cache;
    cache.setLimit(1000);
    auto group = std::make_unique<render::ShapeMeshGroup>();
    render::ShapeMeshGroup* drawn = group.get();
    drawn->append(std::make_unique<render::ShapeMesh>());  // empty: draws nothing
    const uint32_t groupSize = drawn->size();
    ASSERT_GT(groupSize, 0u);
    ASSERT_LT(groupSize, 400u);
    drawn->setEvictionCallback(&CacheEvictionLog::record, &log);
    cache.add(std::move(group));
    addCacheEntry(cache, log, 2, 400);
    // Drawing fails without a drawing context, but still counts as a use.
    render::DrawState state;
    drawn->draw(nullptr, state, nullptr);
    EXPECT_EQ(cache.newest(), drawn);
    addCacheEntry(cache, log, 3, 1000 - groupSize - 399);
    EXPECT_EQ(log.evicted, (std::vector<int>{2}));
    EXPECT_EQ(cache.totalSize(), 1000u - 399u);
    EXPECT_EQ(cache.oldest(), drawn);
}

TEST(MeshCache, ClearingCallsEveryCallbackOnceAndOwnersMayDestroyEntries) {
    CacheEvictionLog log;
    {
        MeshCache cache;
        for (int id = 1; id <= 4; ++id) addCacheEntry(cache, log, id, 10);
        // An owner destroying its entry takes it out of the cache without a callback.
        CacheTestEntry* second = static_cast<CacheTestEntry*>(cache.newest());
        ASSERT_EQ(second->id, 4);
        delete second;
        EXPECT_EQ(cache.totalSize(), 30u);
        cache.clear();
        EXPECT_EQ(log.evicted, (std::vector<int>{3, 2, 1}));
        EXPECT_EQ(cache.totalSize(), 0u);
        EXPECT_EQ(cache.newest(), nullptr);
        addCacheEntry(cache, log, 5, 10);
    }
    // The cache's end clears it too.
    EXPECT_EQ(log.evicted, (std::vector<int>{3, 2, 1, 5}));
}

TEST(MeshTolerance, FollowsTheLargerAxisScaleWithAFactorFourHysteresis) {
    // Coordinate scale 20: half a pixel is ten twips, squared 100 at scale 1.
    EXPECT_EQ(render::meshTolerance(1, 0, 0, 1, 20, 1), 100);
    EXPECT_EQ(render::meshTolerance(2, 0, 0, 0.5f, 20, 1), 25);
    EXPECT_EQ(render::meshTolerance(0, 0, 0, 0, 20, 1), render::ShapeMesh::kCoarsestTolerance);
    EXPECT_EQ(render::meshTolerance(1e-6f, 0, 0, 0, 20, 1), render::ShapeMesh::kCoarsestTolerance);
    EXPECT_EQ(render::meshTolerance(1000, 0, 0, 1000, 20, 1), 1) << "the floor";
    struct HysteresisCase {
        float scale;
        bool rebuilds;
    };
    // Vertices built at scale 1 with a coordinate scale of 200 (tolerance 10,000).
    const int32_t cached = render::meshTolerance(1, 0, 0, 1, 200, 1);
    ASSERT_EQ(cached, 10000);
    for (const HysteresisCase& c :
         {HysteresisCase{1.9f, false}, {2.1f, true}, {0.55f, false}, {0.45f, true}}) {
        const int32_t tolerance = render::meshTolerance(c.scale, 0, 0, c.scale, 200, 1);
        EXPECT_EQ(render::meshToleranceMoved(cached, tolerance), c.rebuilds) << c.scale;
    }
    EXPECT_TRUE(render::meshToleranceMoved(-1, 100)) << "nothing built yet";
}

TEST(MeshMatrices, ConversionsAndTheInverse) {
    Zunder::MATRIX fixed;
    fixed._fixed = {0x20000, 0x8000, -0x10000, 0x30000};
    fixed.tx = 100;
    fixed.ty = -40;
    float floats[6];
    render::toFloatMatrix(fixed, floats);
    EXPECT_EQ(std::vector<float>(floats, floats + 6), (std::vector<float>{2, 0.5f, -1, 3, 100, -40}));
    Zunder::MATRIX asFloat;
    asFloat.type = Zunder::MATRIX::kFloatForm;
    asFloat._fp = {1.5f, -0.25f, 1e12f, 0.1f};
    int32_t ints[6];
    render::toFixedMatrix(asFloat, ints);
    EXPECT_EQ(ints[0], 0x18000);
    EXPECT_EQ(ints[1], -0x4000);
    EXPECT_EQ(ints[2], INT32_MAX) << "saturates";
    EXPECT_EQ(ints[3], 6553);  // truncated

    // The inverse composed with the matrix is the identity.
    float inverse[6] = {2, 0.5f, -1, 3, 100, -40};
    render::invertFloatMatrix(inverse);
    const float x = 7, y = -3;
    const float mx = 2 * x - 1 * y + 100, my = 0.5f * x + 3 * y - 40;
    EXPECT_NEAR(inverse[0] * mx + inverse[2] * my + inverse[4], x, 1e-4);
    EXPECT_NEAR(inverse[1] * mx + inverse[3] * my + inverse[5], y, 1e-4);
    float scaleOnly[6] = {4, 0, 0, 0.5f, 8, 8};
    render::invertFloatMatrix(scaleOnly);
    EXPECT_EQ(std::vector<float>(scaleOnly, scaleOnly + 6), (std::vector<float>{0.25f, 0, 0, 2, -2, -16}));
    for (std::vector<float> singular : {std::vector<float>{1, 2, 2, 4, 5, 5}, {0, 0, 0, 3, 5, 5}}) {
        render::invertFloatMatrix(singular.data());
        EXPECT_EQ(singular, (std::vector<float>{1, 0, 0, 1, 0, 0}));
    }
}

}  // namespace
