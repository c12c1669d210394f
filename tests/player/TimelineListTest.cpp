#include <gtest/gtest.h>

#include <vector>

#include "display/swf/NewScriptThreadList.h"
#include "display/swf/ScriptThread.h"
#include "display/swf/ScriptThreadList.h"
#include "player/core/CorePlayer.h"

using namespace coreplayer;

TEST(TimelineRegistries, RemovalLeavesNullsAndCompactionWaitsForTheLastWalker) {
    CorePlayer player;
    NewScriptThreadList& list = player.scriptThreads;
    // Level 0, registered by the constructor, leaves, and the walk's end compacts its null
    // away, so the list holds the test's timelines alone.
    player.unregisterScriptThread(player.rootMovie);
    { NewScriptThreadListIterator walk(list); }
    std::vector<ScriptThread*> threads;
    for (int i = 0; i < 10; ++i) threads.push_back(ScriptThread::create(&player));
    ASSERT_EQ(list.length(), 10);
    {
        NewScriptThreadListIterator walk(list);
        EXPECT_EQ(walk.next(), threads[9]);
        player.unregisterScriptThread(threads[8]);
        player.unregisterScriptThread(threads[7]);
        EXPECT_EQ(walk.next(), threads[6]);  // the removed ones are skipped
        player.unregisterScriptThread(threads[6]);
        EXPECT_EQ(list.length(), 10);
    }
    // Three nulls of ten: 30%, so the last walker compacted the list.
    EXPECT_EQ(list.length(), 7);
    EXPECT_EQ(threads[9]->listIndex, 6);
    player.unregisterScriptThread(threads[5]);
    { NewScriptThreadListIterator walk(list); }
    EXPECT_EQ(list.length(), 7);  // one null of seven stays
    EXPECT_EQ(list.liveCount(), 6);
}

TEST(TimelineRegistries, RemovingTheElementAWalkerStandsOnMovesItOn) {
    CorePlayer player;
    ScriptThread &a = *ScriptThread::create(&player), &b = *ScriptThread::create(&player),
                 &c = *ScriptThread::create(&player);
    ScriptThreadList list;
    for (ScriptThread* thread : {&c, &b, &a}) list.add(thread);  // the newest goes in front: a, b, c
    ScriptThreadListIterator walk(list);
    EXPECT_EQ(walk.next(), &a);
    list.remove(&b);
    EXPECT_EQ(walk.next(), &c);
    EXPECT_EQ(walk.next(), nullptr);
    EXPECT_FALSE(list.contains(&b));
}
