// Clip events reach the clips of a movie: the blocks of their place records and, from
// SWF 6 on, the script handlers their objects carry, queued on the player's lists in
// order; button-like events move clips to their labelled frames.
#include <gtest/gtest.h>

#include "avm1/actions/ActionList.h"
#include "avm1/core/ClipEventFlags.h"
#include "display/swf/ScriptThread.h"
#include "tests/avm1/ClipTreeFixture.h"

namespace avm1 {

namespace {

using coreplayer::ActionList;
using coreplayer::ActionRecord;
using coreplayer::SObject;

// The first action byte of each block names it.
constexpr uint8_t kLoadBlock = 0x10, kMouseDownBlock = 0x11, kKeyPressBlock = 0x12, kInitializeBlock = 0x14;

class ClipEventDispatchTest : public ClipTreeTest {
protected:
    // Sprite 2 has two frames, the second labelled "_over"; it is placed as "clip" with
    // blocks for load, mouse down and initialize, and from SWF 6 one for key press 13.
    static sw::MovieDescription clipWithActions(int version) {
        sw::MovieDescription description;
        description.version = version;
        sw::Sprite sprite;
        sprite.id = 2;
        sprite.frames.push_back(sw::Frame{});
        sprite.frames.push_back(sw::Frame{std::string("_over"), {}});
        sw::PlaceObject place = placement(2, 1, "clip");
        std::vector<sw::ClipActionRecord> records = {
            {kClipEventLoad, std::nullopt, {kLoadBlock, 0x00}},
            {kClipEventMouseDown, std::nullopt, {kMouseDownBlock, 0x00}},
            {kClipEventInitialize, std::nullopt, {kInitializeBlock, 0x00}},
        };
        if (version >= 6) records.push_back({kClipEventKeyPress, 13, {kKeyPressBlock, 0x00}});
        place.clipActions = records;
        description.frames.push_back(sw::Frame{std::nullopt, {sprite, place}});
        return description;
    }
    SObject* clip() const { return child(root(), "clip"); }

    // The records of a list as "target:block<first byte>", "target:handler<event
    // index>" or "target:construct" (the construct action of a new sprite), taken off
    // the list.
    static std::string drain(ActionList& list) {
        std::string trace;
        while (ActionRecord* record = list.takeFirst()) {
            SObject* target = record->target ? record->target->rootObject : nullptr;
            trace += target && !target->name.empty() ? target->name : std::string("root");
            if (record->code)
                trace += ":block" + std::to_string(record->code.bytes()[0]);
            else if (record->eventIndex >= 0)
                trace += ":handler" + std::to_string(record->eventIndex);
            else
                trace += ":construct";
            trace += " ";
        }
        return trace;
    }
    void drainAll() {
        drain(*player->frameActionList);
        drain(*player->constructList);
        drain(*player->priorityActionList);
    }
};

}  // namespace

TEST_F(ClipEventDispatchTest, PlacementQueuesInitializeAndLoadWorkPerVersion) {
    struct Case {
        int version;
        std::string frameList, constructList;
    } cases[] = {
        {5, "clip:block16 ", "clip:block20 "},
        {6, "clip:block16 clip:handler0 root:handler0 ", "clip:block20 clip:construct "},
    };
    for (const Case& c : cases) {
        restart();
        load(clipWithActions(c.version));
        EXPECT_EQ(drain(*player->frameActionList), c.frameList) << c.version;
        EXPECT_EQ(drain(*player->constructList), c.constructList) << c.version;
    }
}

TEST_F(ClipEventDispatchTest, BroadcastEventsQueueBlocksAndScriptHandlersByVersionAndMask) {
    struct Case {
        int version;
        bool withHandler;
        std::string queued;
    } cases[] = {
        {5, false, "clip:block17 "},
        {5, true, "clip:block17 "},  // no script handlers before SWF 6
        {6, false, "clip:block17 "},
        {6, true, "clip:block17 clip:handler4 "},
    };
    for (const Case& c : cases) {
        restart();
        load(clipWithActions(c.version));
        runCode(c.version);
        drainAll();
        if (c.withHandler) {
            ASSERT_TRUE(scriptOf(clip())->setMember(name("onMouseDown"), nativeFunction(nullptr)->atom(), 0));
        }
        EXPECT_TRUE(player->broadcastClipEvent(kClipEventMouseDown, 0)) << c.version;
        EXPECT_EQ(drain(*player->frameActionList), c.queued) << c.version << " " << c.withHandler;
        // Mouse events are delivered every time they happen.
        player->broadcastClipEvent(kClipEventMouseDown, 0);
        EXPECT_EQ(drain(*player->frameActionList), c.queued) << c.version << " " << c.withHandler;
        // A restricted player sends no input to content outside the application's domain.
        player->restrictedInput = true;
        EXPECT_FALSE(player->broadcastClipEvent(kClipEventMouseDown, 0));
        EXPECT_EQ(drain(*player->frameActionList), "");
    }
}

TEST_F(ClipEventDispatchTest, KeyPressBlocksMatchTheirOwnKeyCode) {
    load(clipWithActions(6));
    drainAll();
    struct Case {
        uint8_t key;
        bool queued;
    } cases[] = {{13, true}, {14, false}, {0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(clip()->timeline->dispatchClipEvent(kClipEventKeyPress, c.key), c.queued) << int(c.key);
        EXPECT_EQ(drain(*player->frameActionList), c.queued ? "clip:block18 " : "") << int(c.key);
    }
}

TEST_F(ClipEventDispatchTest, LoadIsDeliveredOncePerFrame) {
    load(clipWithActions(6));
    drainAll();
    EXPECT_FALSE(clip()->timeline->dispatchClipEvent(kClipEventLoad));
    EXPECT_EQ(drain(*player->frameActionList), "");
    // A new frame begins with enter frame.
    clip()->timeline->dispatchClipEvent(kClipEventEnterFrame);
    EXPECT_TRUE(clip()->timeline->dispatchClipEvent(kClipEventLoad));
    EXPECT_EQ(drain(*player->frameActionList), "clip:block16 clip:handler0 ");
}

TEST_F(ClipEventDispatchTest, RollOverMovesAClipToItsOverFrameFromSwf6On) {
    struct Case {
        int version;
        int32_t frameAfter;
    } cases[] = {{5, 0}, {6, 1}};
    for (const Case& c : cases) {
        restart();
        load(clipWithActions(c.version));
        ASSERT_EQ(clip()->timeline->currentFrame, 0);
        clip()->timeline->dispatchClipEvent(kClipEventRollOver);
        EXPECT_EQ(clip()->timeline->currentFrame, c.frameAfter) << c.version;
    }
}

TEST_F(ClipEventDispatchTest, HandlerMasksGatherPrototypesAndNeedSwf6Movies) {
    struct Case {
        int version;
        uint32_t mask;
    } cases[] = {{5, 0}, {6, kClipEventLoad | kClipEventEnterFrame}};
    for (const Case& c : cases) {
        restart();
        load(clipWithActions(c.version));
        runCode(c.version);
        ScriptObject* prototype = player->createObject(0);
        ASSERT_TRUE(prototype->setMember(name("onEnterFrame"), nativeFunction(nullptr)->atom(), 0));
        ScriptObject* object = scriptOf(clip());
        ASSERT_TRUE(object->setMember(name("onLoad"), nativeFunction(nullptr)->atom(), 0));
        ASSERT_TRUE(object->setMember(player->interned().proto, prototype->atom(), 0));
        EXPECT_EQ(clip()->timeline->getClipEventMask(), c.mask) << c.version;
    }
}

TEST_F(ClipEventDispatchTest, KeyHandlersRunOnlyOnTheKeyEventTarget) {
    load(clipWithActions(6));
    runCode(6);
    ASSERT_TRUE(scriptOf(clip())->setMember(name("onKeyDown"), nativeFunction(nullptr)->atom(), 0));
    drainAll();
    struct Case {
        bool clipIsTarget;
        std::string queued;
    } cases[] = {{false, ""}, {true, "clip:handler6 "}};
    for (const Case& c : cases) {
        player->keyEventTarget = c.clipIsTarget ? clip() : nullptr;
        EXPECT_EQ(clip()->timeline->dispatchClipEvent(kClipEventKeyDown), c.clipIsTarget);
        EXPECT_EQ(drain(*player->frameActionList), c.queued);
    }
}

}  // namespace avm1
