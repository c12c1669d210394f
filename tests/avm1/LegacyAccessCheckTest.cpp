// Legacy objects belong to the content that made them, and code of one security
// domain does not touch the objects of another: members read as absent, writes do
// nothing, paths to the other's clips and handles of them give null, until the other
// content grants access with allowDomain. Contents of one domain reach each other;
// objects of no content (the global object, accessors on shared prototypes, objects
// made while no content ran) are every content's.
#include <gtest/gtest.h>

#include <string>

#include "avm1/core/ScriptObjectHandle.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "player/core/RunningSecurityContextScope.h"
#include "tests/avm1/ClipTreeFixture.h"

namespace avm1 {

namespace {

using coreplayer::RunningSecurityContextScope;
using coreplayer::ScriptPlayer;
using coreplayer::ScriptThread;
using coreplayer::SecurityContext;
using coreplayer::SObject;

class LegacyAccessCheckTest : public ClipTreeTest {
protected:
    // A movie of the standard clip tree loaded from `url` into the level.
    ScriptPlayer* loadLevel(int32_t level, const std::string& url, int version = 8) {
        ScriptPlayer* loaded = player->getOrCreateLevel(player->displayList, level, false, false);
        EXPECT_NE(loaded, nullptr);
        loaded->url = url;
        const std::vector<uint8_t> file = sw::writeMovie(nestedClips(version));
        loaded->onStreamData(file.data(), int32_t(file.size()));
        loaded->onStreamComplete();
        loaded->seekFrame(0, false);
        EXPECT_NE(loaded->rootObject, nullptr) << url;
        EXPECT_NE(loaded->securityContext, nullptr) << url;
        return loaded;
    }
    SObject* clipOf(ScriptPlayer* loaded, const std::string& name) { return child(loaded->rootObject, name); }

    // A plain object of the content with one member `x` = 1, kept by the global object.
    ScriptObject* makeObject(SecurityContext* content, const char* keptAs) {
        RunningSecurityContextScope as(player.get(), content);
        ScriptObject* made = player->createObject(0);
        EXPECT_TRUE(made->setMember(name("x"), ScriptAtom::fromInt(gc, 1), 0));
        EXPECT_TRUE(player->getGlobalObject()->setMember(name(keptAs), made->atom(), 0));
        return made;
    }

    // What code of `content` reads as the member: its integer, -1 when absent, -2 for a
    // value of another kind.
    int readAs(SecurityContext* content, ScriptObject* object, const char* member) {
        RunningSecurityContextScope as(player.get(), content);
        ScriptAtom out = ScriptAtom::fromInt(gc, 99);
        if (!player->getMember(object, name(member), out, 0) || out.isUndefined()) return -1;
        return out.kind() == kIntegerKind ? out.intValue() : -2;
    }
    bool writeAs(SecurityContext* content, ScriptObject* object, const char* member, int value) {
        RunningSecurityContextScope as(player.get(), content);
        return object->setMember(name(member), ScriptAtom::fromInt(gc, value), 0);
    }
    std::string resolveAs(SecurityContext* content, SObject* from, const char* path) {
        RunningSecurityContextScope as(player.get(), content);
        ScriptObject* found = player->resolveTargetPath(scriptOf(from), path, 0, nullptr);
        if (!found) return "null";
        SObject* clip = coreplayer::CorePlayer::displayObjectOf(found);
        return clip ? player->getTargetPath(clip, '.') : "object";
    }
    void allowDomain(SecurityContext* content, const char* domain) {
        ScriptAtom argument = text(domain);
        NativeCallInfo call{};
        call.player = player.get();
        call.argc = 1;
        call.args = &argument;
        call.result = ScriptAtom::undefined();
        call.thisValue = ScriptAtom::undefined();
        call.nativeData = 0;  // allowDomain
        RunningSecurityContextScope as(player.get(), content);
        securityNativeHandler(call);
    }
};

}  // namespace

TEST_F(LegacyAccessCheckTest, ObjectsAndClipsOfAnotherDomainAreClosedToItsCode) {
    ScriptPlayer* first = loadLevel(0, "http://one.example/first.swf");
    ScriptPlayer* second = loadLevel(1, "http://two.example/second.swf");
    SecurityContext* one = first->securityContext;
    SecurityContext* two = second->securityContext;
    ASSERT_NE(one, two);
    ScriptObject* secret = makeObject(one, "secret");
    EXPECT_EQ(secret->securityContext(), one);

    // Reads see nothing, writes change nothing and add nothing, strict or lenient.
    EXPECT_EQ(readAs(two, secret, "x"), -1);
    EXPECT_FALSE(writeAs(two, secret, "x", 2));
    EXPECT_FALSE(writeAs(two, secret, "y", 3));
    {
        RunningSecurityContextScope as(player.get(), two);
        EXPECT_EQ(secret->findOwnMember(name("x"), true), nullptr);
        EXPECT_FALSE(player->canAccessObject(secret, false));
        EXPECT_FALSE(player->canAccessObject(secret, true));
        ScriptAtom wrapped;
        wrapped.setObject(*player, secret);
        EXPECT_TRUE(wrapped.isUndefined());
    }
    EXPECT_EQ(readAs(one, secret, "x"), 1);
    EXPECT_EQ(readAs(one, secret, "y"), -1);
    // The player's own code, run for no content, reaches it.
    EXPECT_EQ(readAs(nullptr, secret, "x"), 1);

    // The other's clips: members, target paths and handles.
    SObject* outer = clipOf(first, "outer");
    ASSERT_TRUE(writeAs(one, scriptOf(outer), "score", 5));
    EXPECT_EQ(readAs(two, scriptOf(outer), "score"), -1);
    EXPECT_FALSE(writeAs(two, scriptOf(outer), "score", 6));
    EXPECT_EQ(readAs(one, scriptOf(outer), "score"), 5);
    EXPECT_EQ(readAs(one, scriptOf(outer), "_parent"), -2);  // a clip
    EXPECT_EQ(readAs(two, scriptOf(outer), "_parent"), -1);
    // `_parent` of a clip whose script object is not made yet, as a scope reads it.
    ScriptThread* untouched = clipOf(first, "Other")->timeline;
    ASSERT_EQ(untouched->clipObject, nullptr);
    for (auto [content, reaches] : {std::pair{two, false}, {one, true}}) {
        RunningSecurityContextScope as(player.get(), content);
        EXPECT_EQ(player->timelineReference(untouched, 1).kind() == kMovieClipKind, reaches);
    }
    const char* paths[] = {"_level0.outer", "_level0/outer/inner", "_level0"};
    for (const char* path : paths) {
        EXPECT_EQ(resolveAs(two, second->rootObject, path), "null") << path;
        EXPECT_NE(resolveAs(one, second->rootObject, path), "null") << path;
    }
    EXPECT_EQ(resolveAs(two, second->rootObject, "_level1.outer"), "_level1.outer");
    {
        RunningSecurityContextScope as(player.get(), two);
        EXPECT_EQ(player->findTargetClip(second->rootObject, "_level0.outer", nullptr), nullptr);
        EXPECT_EQ(player->findTargetClipChecked(second->rootObject, "_level0.outer", nullptr), nullptr);
        ScriptObjectHandle* handle = scriptOf(outer)->getHandle();
        EXPECT_EQ(handle->getObject(false), nullptr);
        EXPECT_EQ(handle->getObject(true), scriptOf(outer));
    }
}

TEST_F(LegacyAccessCheckTest, AllowDomainOpensTheGrantingContentsObjects) {
    for (int version : {6, 8}) {
        SCOPED_TRACE(version);
        restart();
        ScriptPlayer* first = loadLevel(0, "http://one.example/first.swf", version);
        ScriptPlayer* second = loadLevel(1, "http://two.example/second.swf", version);
        SecurityContext* one = first->securityContext;
        SecurityContext* two = second->securityContext;
        ScriptObject* secret = makeObject(one, "secret");
        ASSERT_EQ(readAs(two, secret, "x"), -1);
        allowDomain(one, "two.example");
        EXPECT_EQ(readAs(two, secret, "x"), 1);
        EXPECT_TRUE(writeAs(two, secret, "x", 2));
        EXPECT_EQ(readAs(one, secret, "x"), 2);
        EXPECT_EQ(resolveAs(two, second->rootObject, "_level0.outer"), "_level0.outer");
        // The grant is one way.
        ScriptObject* other = makeObject(two, "other");
        EXPECT_EQ(readAs(one, other, "x"), -1);
    }
}

TEST_F(LegacyAccessCheckTest, ContentsOfOneDomainReachEachOther) {
    ScriptPlayer* first = loadLevel(0, "https://games.example/a/first.swf", 8);
    ScriptPlayer* second = loadLevel(1, "https://games.example/b/second.swf", 7);
    SecurityContext* one = first->securityContext;
    SecurityContext* two = second->securityContext;
    ASSERT_NE(one, two);  // two versions: two contexts of one domain
    ScriptObject* shared = makeObject(one, "shared");
    EXPECT_EQ(readAs(two, shared, "x"), 1);
    EXPECT_TRUE(writeAs(two, shared, "x", 4));
    EXPECT_EQ(readAs(one, shared, "x"), 4);
    EXPECT_EQ(resolveAs(two, second->rootObject, "_level0.outer.inner"), "_level0.outer.inner");
    // The same host over plain http is another domain.
    ScriptPlayer* plain = loadLevel(2, "http://games.example/c/third.swf", 8);
    EXPECT_EQ(readAs(plain->securityContext, shared, "x"), -1);
}

TEST_F(LegacyAccessCheckTest, ObjectsOfNoContentStayReachableFromEveryContent) {
    ScriptPlayer* first = loadLevel(0, "http://one.example/first.swf");
    ScriptPlayer* second = loadLevel(1, "http://two.example/second.swf");
    SecurityContext* one = first->securityContext;
    SecurityContext* two = second->securityContext;

    // The global object, built when the first content's code asks for it, is no one's.
    ScriptObject* global = nullptr;
    {
        RunningSecurityContextScope as(player.get(), one);
        global = player->getGlobalObject();
    }
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->securityContext(), nullptr);
    ScriptObject* objectClass = avm1::objectOf(global->findOwnMemberByName("Object")->value.get());
    ASSERT_NE(objectClass, nullptr);
    EXPECT_EQ(objectClass->securityContext(), nullptr);
    EXPECT_EQ(readAs(two, global, "NaN"), -2);  // found: a number, not an integer
    EXPECT_TRUE(writeAs(two, global, "fromTwo", 2));
    EXPECT_EQ(readAs(one, global, "fromTwo"), 2);

    // Made while no content ran.
    ScriptObject* startUp = makeObject(nullptr, "startUp");
    EXPECT_EQ(startUp->securityContext(), nullptr);
    for (SecurityContext* content : {one, two}) {
        EXPECT_EQ(readAs(content, startUp, "x"), 1);
        EXPECT_TRUE(writeAs(content, startUp, "x", 1));
    }

    // Native accessors belong to the prototype they are installed on, whoever asks.
    const NativeHandler handler = [](NativeCallInfo&) {};
    ScriptObject* sharedPrototype = makeObject(nullptr, "sharedPrototype");
    ScriptObject* ownPrototype = makeObject(one, "ownPrototype");
    for (auto [prototype, expected] :
         {std::pair{sharedPrototype, (SecurityContext*)nullptr}, {ownPrototype, one}}) {
        ScriptObject* instance = makeObject(one, "instance");
        RunningSecurityContextScope as(player.get(), one);
        ASSERT_TRUE(instance->setMember(player->interned().proto, prototype->atom(), 0));
        ScriptObject::addNativeAccessors(instance, "width\0", handler, 0);
        ScriptAccessor* accessor = prototype->getAccessor(name("width"));
        ASSERT_NE(accessor, nullptr);
        EXPECT_EQ(avm1::objectOf(accessor->getter.get())->securityContext(), expected);
        EXPECT_EQ(avm1::objectOf(accessor->setter.get())->securityContext(), expected);
    }
}

TEST_F(LegacyAccessCheckTest, AClipsObjectBelongsToItsMovieWhoeverMadeIt) {
    ScriptPlayer* first = loadLevel(0, "http://one.example/first.swf");
    ScriptPlayer* second = loadLevel(1, "http://two.example/second.swf");
    SObject* outer = clipOf(first, "outer");
    ASSERT_EQ(outer->timeline->clipObject, nullptr);
    {
        RunningSecurityContextScope as(player.get(), second->securityContext);
        EXPECT_EQ(scriptOf(outer)->securityContext(), first->securityContext);
    }
    // A path that makes the object on its way does so too.
    SObject* inner = clipOf(first, "Other");
    ASSERT_EQ(inner->timeline->clipObject, nullptr);
    EXPECT_EQ(resolveAs(second->securityContext, second->rootObject, "_level0.Other"), "null");
    ASSERT_NE(inner->timeline->clipObject, nullptr);
    EXPECT_EQ(inner->timeline->clipObject->securityContext(), first->securityContext);
}

TEST_F(LegacyAccessCheckTest, ReleaseForgetsTheContentAndTheCreationTarget) {
    ScriptPlayer* first = loadLevel(0, "http://one.example/first.swf");
    player->currentTarget = clipOf(first, "outer");
    ScriptObject* made = makeObject(first->securityContext, "made");
    player->currentTarget = nullptr;
    EXPECT_EQ(made->securityContext(), first->securityContext);
    EXPECT_EQ(made->creationTarget(), clipOf(first, "outer"));
    made->release();
    EXPECT_EQ(made->securityContext(), nullptr);
    EXPECT_EQ(made->creationTarget(), nullptr);
}

}  // namespace avm1
