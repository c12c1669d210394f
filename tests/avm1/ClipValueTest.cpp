// Movie-clip values: a clip's script object is made once and reached through its own
// handle; a handle whose clip went finds a clip of the same path again; clip values
// compare by clip and then by dotted path; slots count objects, never clip handles.
#include <gtest/gtest.h>

#include "avm1/core/ScriptObjectHandle.h"
#include "display/swf/ScriptThread.h"
#include "tests/avm1/ClipTreeFixture.h"

namespace avm1 {

namespace {

using coreplayer::CorePlayer;
using coreplayer::SObject;

class ClipValueTest : public ClipTreeTest {
protected:
    // The standard tree whose second frame replaces "outer" by a new clip of the same
    // name and removes "Other" for good.
    static sw::MovieDescription replacingMovie() {
        sw::MovieDescription description = nestedClips(7);
        description.frames.push_back(
            sw::Frame{std::nullopt,
                      {sw::RemoveObject{1, std::nullopt}, sw::RemoveObject{2, std::nullopt},
                       placement(2, 1, "outer")}});
        return description;
    }
};

}  // namespace

TEST_F(ClipValueTest, AClipGetsOneScriptObjectReachedThroughItsOwnHandle) {
    load(nestedClips(7));
    ScriptAtom first, second;
    first.setMovieClip(*player, outer()->timeline);
    second.setMovieClip(*player, outer()->timeline);
    EXPECT_EQ(first.tag(), kMovieClipTag);
    EXPECT_EQ(first.word, second.word);
    EXPECT_EQ(first.getSObject(*player), outer()->timeline);
    ScriptObject* object = player->scriptObjectOf(outer(), false);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getSObject(), outer()->timeline);
    EXPECT_STREQ(first.movieClipHandle()->path(), "_level0.outer");

    // An object that represents a clip is stored as the clip's value.
    ScriptAtom stored;
    stored.setObject(*player, object);
    EXPECT_EQ(stored.word, first.word);
    ScriptObject* plain = player->createObject(0);
    stored.setObject(*player, plain);
    EXPECT_EQ(stored.tag(), kObjectTag);
    EXPECT_EQ(stored.getSObject(*player), nullptr);
    stored.setObject(*player, nullptr);
    EXPECT_TRUE(stored.isUndefined());

    for (ScriptAtom other : {number(3), text("outer"), ScriptAtom::null()})
        EXPECT_EQ(other.getSObject(*player), nullptr);

    ScriptAtom made;
    made.setNewArray(*player);
    ASSERT_NE(objectOf(made), nullptr);
    EXPECT_EQ(objectOf(made)->kind, kArrayObjectKind);
    made.setNewObject(*player);
    EXPECT_EQ(objectOf(made)->kind, kPlainObjectKind);
}

TEST_F(ClipValueTest, AHandleWhoseClipWentFindsAClipOfTheSamePathAgain) {
    load(replacingMovie());
    runCode(7);
    const ScriptAtom oldOuter = clipValue(outer());
    const ScriptAtom oldOther = clipValue(child(root(), "Other"));
    const ScriptAtom oldInner = clipValue(inner());
    coreplayer::ScriptThread* replacedTimeline = outer()->timeline;
    movie->advance();
    ASSERT_NE(outer(), nullptr);
    ASSERT_NE(outer()->timeline, replacedTimeline);
    EXPECT_EQ(child(root(), "Other"), nullptr);

    EXPECT_EQ(oldOuter.getSObject(*player), outer()->timeline);
    EXPECT_EQ(oldInner.getSObject(*player), inner()->timeline);
    EXPECT_EQ(oldOther.getSObject(*player), nullptr);

    struct Case {
        ScriptAtom a, b;
        bool equal;
    } cases[] = {
        {oldOuter, clipValue(outer()), true},  // the same path
        {oldInner, clipValue(inner()), true},
        {oldOuter, clipValue(inner()), false},
        {oldOther, oldOther, true},   // the same word
        {oldOther, oldInner, false},  // a gone clip equals no live one
        {oldOuter, text("_level0.outer"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(player->abstractEquals(c.a, c.b), c.equal);
        EXPECT_EQ(player->abstractEquals(c.b, c.a), c.equal);
    }
}

TEST_F(ClipValueTest, TwoGoneClipsAreEqual) {
    load(replacingMovie());
    const ScriptAtom other = clipValue(child(root(), "Other"));
    const ScriptAtom otherInner = clipValue(child(child(root(), "Other"), "inner"));
    movie->advance();
    EXPECT_TRUE(player->abstractEquals(other, otherInner));
}

TEST_F(ClipValueTest, SlotsCountObjectsButNotClipHandles) {
    load(nestedClips(7));
    ScriptObject* clipObject = scriptOf(outer());
    const uint32_t clipCount = clipObject->refCount();
    ScriptObject* plain = player->createObject(0);
    {
        RCScriptAtom slot;
        slot.setObject(*player, plain);
        EXPECT_EQ(plain->refCount(), 1u);
        slot.setObjectWithBarrier(*player, clipObject);
        EXPECT_EQ(slot.get().tag(), kMovieClipTag);
        EXPECT_EQ(plain->refCount(), 0u);
        EXPECT_EQ(clipObject->refCount(), clipCount);
        slot.setNewObject(*player);
        EXPECT_EQ(objectOf(slot.get())->refCount(), 1u);
    }
    // The timeline holds its script object's one counted reference, until it dies.
    EXPECT_EQ(clipCount, 1u);
    coreplayer::SObject* top = root();
    player->removeObjectAtDepth(top, 1);
    EXPECT_TRUE(clipObject->isReleased());
    EXPECT_EQ(clipObject->refCount(), 0u);
}

// The collector keeps a clip's script object, its members and its handle while the
// timeline lives, whatever is collected meanwhile.
TEST_F(ClipValueTest, ClipObjectsSurviveCollectionsWhileTheirTimelineLives) {
    load(nestedClips(7));
    runCode(7);
    ScriptObject* object = scriptOf(outer());
    ASSERT_TRUE(object->setMember(name("score"), text("1200"), 0));
    clipValue(outer());  // makes the handle; nothing on the stack keeps it
    object = nullptr;
    Zunder::clobberStack();
    gc->collect(false, true);
    gc->zct().reap(true);
    ScriptAtom again;
    again.setMovieClip(*player, outer()->timeline);
    ScriptAtom score;
    ASSERT_TRUE(player->getMember(player->atomToObject(again), name("score"), score, 0));
    EXPECT_EQ(textOf(score), "1200");
}

// A clip's timeline and its script object name each other: a collection that scans no
// stack keeps both while the clip is on the stage, and frees both once it was removed.
TEST_F(ClipValueTest, AClipObjectGoesWithItsTimelineOnceTheClipIsRemoved) {
    workOnlyWhenAsked();
    load(nestedClips(7));
    enum Watched { kKeptTimeline, kKeptObject, kRemovedTimeline, kRemovedObject, kCount };
    Zunder::GCWeakRef* refs[kCount] = {};
    Zunder::GCRoot holdRefs(gc, refs, sizeof refs);
    coreplayer::SObject* other = child(root(), "Other");
    const void* const watched[] = {outer()->timeline.get(), scriptOf(outer()), other->timeline.get(),
                                   scriptOf(other)};
    for (int i = 0; i < kCount; ++i) refs[i] = gc->getWeakRef(watched[i]);
    ASSERT_TRUE(player->removeObjectAtDepth(root(), 2));
    other = nullptr;
    Zunder::clobberStack();
    gc->collect(false, true);
    gc->zct().reap(true);
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(refs[i]->peek() != nullptr, i < kRemovedTimeline) << i;
    ScriptObject* object = player->scriptObjectOf(outer(), false);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getSObject(), outer()->timeline);
}

}  // namespace avm1
