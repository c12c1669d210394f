/*
 * Resolves script variable names against a loaded clip tree and checks which object answers. Each
 * test first puts distinct texts under the same names on several objects, so the text that comes
 * back tells where the lookup ended. Reads and writes go through the player with the movie as the
 * starting point, while the outcome of a write is read straight from the members of the object
 * expected to hold it. The content version and the running frame are player state that steers the
 * lookup, so they are set before the calls they are meant to affect.
 */
#include <gtest/gtest.h>

#include <string>

#include "avm1/core/ScriptCallFrame.h"
#include "tests/avm1/ClipTreeFixture.h"

namespace avm1 {
namespace {

class ScriptVariablesTest : public ClipTreeTest {
protected:
    void SetUp() override {
        ClipTreeTest::SetUp();
        load(nestedClips(7));
    }
    ScriptObject* clip(const char* path) {
        return player->scriptObjectOf(player->findTargetClip(root(), path, movie), true);
    }
    std::string get(const char* variable) {
        char* found = player->getVariableText(movie, variable);
        std::string out = found ? found : "<none>";
        Zunder::systemFree(found);
        return out;
    }
    // Looks at one object only, with no path and no scope chain, so the write tests can tell which
    // object took a value.
    std::string member(ScriptObject* object, const char* key) {
        ScriptMember* found = object->findOwnMember(name(key), true);
        return found ? textOf(found->value.get()) : "<none>";
    }
    // A running function frame whose chain is the objects given, innermost first.
    void runFrame(std::initializer_list<ScriptObject*> chain) {
        auto* frame = new (gc, ScriptCallFrame::kAllocFlags) ScriptCallFrame;
        ScopeChainLink* link = nullptr;
        // Walks the list backwards because each link is created on top of the one outside it. For
        // {a, b, c} the link for c comes first and the link for a last, which makes a the head
        // that the frame keeps.
        for (auto it = std::rbegin(chain); it != std::rend(chain); ++it)
            link = ScopeChainLink::create(gc, *it, link);
        frame->scope = link;
        player->setRunningFrame(frame);
    }
};

TEST_F(ScriptVariablesTest, PathsAndSeparatorsPerVersion) {
    clip("outer")->setMember(name("b"), text("outer b"), 0);
    clip("outer/inner")->setMember(name("c"), text("inner c"), 0);
    player->scriptObjectOf(root(), true)->setMember(name("x"), text("root x"), 0);
    // This member has a dot in its own name. It tells whether "outer.b" was split: version 7
    // answers "outer b" from the clip, version 4 answers "dotted name" from the root.
    player->scriptObjectOf(root(), true)->setMember(name("outer.b"), text("dotted name"), 0);
    struct Case {
        int version;
        const char* variable;
        const char* expected;
    };
    for (const Case& c : {Case{7, "outer:b", "outer b"},
                          {7, "outer.b", "outer b"},
                          {7, "/outer/inner:c", "inner c"},
                          {7, "outer.inner.c", "inner c"},
                          {7, "_root.x", "root x"},
                          {7, "_level0:x", "root x"},
                          {7, "_level1.y", "<none>"},
                          {7, "x", "root x"},
                          {7, "X", "<none>"},
                          {6, "X", "root x"},
                          {6, "OUTER.B", "outer b"},
                          {7, "outer:", "<none>"},
                          {7, ":x", "<none>"},
                          {4, "outer.b", "dotted name"},
                          {4, "outer:b", "outer b"}}) {
        // The movie is loaded once and only the version changes from row to row, so "X" misses "x"
        // under 7 and finds it under 6 on the same data.
        runCode(c.version);
        EXPECT_EQ(get(c.variable), c.expected) << c.version << " " << c.variable;
    }
    // A slash path without dot or colon is the clip itself.
    runCode(7);
    ScriptAtom value = ScriptAtom::undefined();
    ASSERT_TRUE(player->getVariable(movie, name("outer/inner"), value, nullptr, 0));
    EXPECT_EQ(player->atomToObject(value), clip("outer/inner"));
    runCode(4);
    EXPECT_EQ(player->findVariableSeparator("tf.scroll"), 2);
    EXPECT_EQ(player->findVariableSeparator("a.b"), -1);
    // The result is the position of the separator. The dot at 3 wins over the colon at 1 here, and
    // in version 4 a dot counts before scroll and maxscroll but not in "a.b".
    EXPECT_EQ(player->findVariableSeparator("a:b.maxscroll"), 3);
}

TEST_F(ScriptVariablesTest, WithObjectsAndActivationsComeFirst) {
    ScriptObject* timeline = player->scriptObjectOf(root(), true);
    ScriptObject* with = player->createObject(0);
    ScriptObject* activation = player->createObject(0);
    with->setMember(name("v"), text("with v"), 0);
    activation->setMember(name("v"), text("local v"), 0);
    activation->setMember(name("w"), text("local w"), 0);
    timeline->setMember(name("w"), text("timeline w"), 0);
    // Both names exist twice in this chain: "v" on the first two objects, "w" on the second and
    // third. The innermost holder has to win each time.
    runFrame({with, activation, timeline, player->getGlobalObject()});
    EXPECT_EQ(get("v"), "with v");
    EXPECT_EQ(get("w"), "local w");
    ScriptObject* owner = nullptr;
    ScriptAtom value = ScriptAtom::undefined();
    ASSERT_TRUE(player->getVariable(movie, name("w"), value, &owner, coreplayer::CorePlayer::kReportOwner));
    EXPECT_EQ(owner, activation);

    // Writes: a variable the activation holds stays there; an undeclared one goes to the
    // timeline (the second-to-last entry), not to the global object.
    player->setVariableText(movie, "w", "changed");
    EXPECT_EQ(member(activation, "w"), "changed");
    EXPECT_EQ(member(timeline, "w"), "timeline w");
    player->setVariableText(movie, "fresh", "new");
    EXPECT_EQ(member(timeline, "fresh"), "new");
    EXPECT_EQ(member(player->getGlobalObject(), "fresh"), "<none>");
    EXPECT_EQ(member(with, "fresh"), "<none>");
    // A chain whose second-to-last entry is another object reads the timeline there.
    ScriptObject* stray = player->createObject(0);
    // The timeline is not in this chain at all, yet it receives the undeclared variable.
    runFrame({activation, with, stray, player->getGlobalObject()});
    player->setVariableText(movie, "other", "1");
    EXPECT_EQ(member(timeline, "other"), "1");
    EXPECT_EQ(member(stray, "other"), "<none>");
    player->setRunningFrame(nullptr);
}

TEST_F(ScriptVariablesTest, SettingThroughPathsAndClipProperties) {
    player->setVariableText(movie, "outer/inner:v", "deep");
    EXPECT_EQ(member(clip("outer/inner"), "v"), "deep");
    player->setVariableText(movie, "outer._x", "15");
    EXPECT_EQ(player->getNumericClipProperty(player->findTargetClip(root(), "outer", movie), 0), 15);
    EXPECT_EQ(member(clip("outer"), "_x"), "<none>") << "a clip property is no member";
    // A path that leads to no clip drops the write, and reading it back finds nothing.
    player->setVariableText(movie, "nowhere:v", "lost");
    EXPECT_EQ(get("nowhere:v"), "<none>");
    // With no name after the colon nothing is stored, not even a member with an empty name.
    player->setVariableText(movie, "outer:", "nothing");
    EXPECT_EQ(member(clip("outer"), ""), "<none>");
}

}  // namespace
}  // namespace avm1
