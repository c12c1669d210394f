// The observer of a runtime's objects: it hears of each object the runtime makes and of
// each end, only while attached; objects that end after their player is gone reach no
// observer and touch nothing of the player.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "avm1/core/ScriptObjectObserver.h"
#include "tests/avm1/LegacyRuntimeFixture.h"

namespace avm1 {
namespace {

struct RecordingObserver : ScriptObjectObserver {
    void objectCreated(ScriptObject* object) override { created.push_back(object->debugId()); }
    void objectEnded(uint64_t id, bool displayObject) override { ended.emplace_back(id, displayObject); }
    std::vector<uint64_t> created;
    std::vector<std::pair<uint64_t, bool>> ended;
};

class ScriptObjectObserverTest : public LegacyRuntimeTest {
protected:
    RecordingObserver observer;
};

TEST_F(ScriptObjectObserverTest, NewObjectsAndTheirEndsReachTheAttachedObserverOnce) {
    player->setObjectObserver(&observer);
    ScriptObject* object = player->createObject(0);
    const uint64_t id = object->debugId();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(observer.created, std::vector<uint64_t>{id});
    object->release();
    object->release();
    ASSERT_EQ(observer.ended.size(), 1u) << "the release routine runs once";
    EXPECT_EQ(observer.ended[0], std::make_pair(id, false));
    player->setObjectObserver(nullptr);
}

TEST_F(ScriptObjectObserverTest, ADetachedObserverHearsNothing) {
    player->setObjectObserver(&observer);
    player->setObjectObserver(nullptr);
    EXPECT_EQ(player->objectObserver(), nullptr);
    ScriptObject* object = player->createObject(0);
    object->release();
    EXPECT_TRUE(observer.created.empty());
    EXPECT_TRUE(observer.ended.empty());
}

// Two runtimes observed at once: each end goes to its own runtime's observer only.
TEST_F(ScriptObjectObserverTest, EachEndGoesToItsOwnRuntimesObserver) {
    auto other = std::make_unique<coreplayer::CorePlayer>(gc);
    other->attachCollector(gc);
    RecordingObserver otherObserver;
    player->setObjectObserver(&observer);
    other->setObjectObserver(&otherObserver);
    ScriptObject* mine = player->createObject(0);
    ScriptObject* theirs = other->createObject(0);
    const uint64_t theirId = theirs->debugId();
    theirs->release();
    ASSERT_EQ(otherObserver.ended.size(), 1u);
    EXPECT_EQ(otherObserver.ended[0].first, theirId);
    EXPECT_TRUE(observer.ended.empty());
    mine->release();
    EXPECT_EQ(observer.ended.size(), 1u);
    other.reset();
    player->setObjectObserver(nullptr);
}

// The player goes first while its objects live on in the collector; their ends come
// later and must not reach the player (freed memory) nor its observer.
TEST_F(ScriptObjectObserverTest, ObjectsThatEndAfterTheirPlayerIsGoneReachNothing) {
    player->setObjectObserver(&observer);
    ScriptObject* survivor = player->createObject(4);
    ScriptObject* reaped = player->createObject(4);
    survivor->setMember(name("x"), number(1), 0);
    (void)reaped;
    ASSERT_EQ(observer.created.size(), 2u);
    player.reset();
    survivor->release();
    gc->collect(false, true);
    EXPECT_TRUE(observer.ended.empty());
}

}  // namespace
}  // namespace avm1
